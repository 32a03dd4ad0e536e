/*
 * Checks a caller's coded image in two stages before it is saved. givenPieces tests the header
 * values and the shape of the piece list and fills `pieces`; verifyPieces then runs the codec's
 * check over them, as one whole page for type 1 and otherwise tile by tile on several threads. The
 * second stage relies on the first: it takes the front of the list without testing for an empty
 * one.
 */
#include "api/coded_pieces.h"

#include <atomic>

#include "codec/g4codec.h"
#include "coding/codec_results.h"
#include "coding/parallel_tiles.h"
#include "coding/tile_pixels.h"
#include "host/records.h"

namespace cals {

namespace {

constexpr int32_t largestViewPerspective = 8;

int checkHeader(const cals_coded_image& image) {
    if (image.width <= 0 || image.height <= 0) return CALS_E_INVALID_ARGUMENT;
    if (image.view_perspective < 0 || image.view_perspective > largestViewPerspective)
        return CALS_E_INVALID_ARGUMENT;
    // Zero is let through, provided that both directions give it.
    if (image.x_dpi < 0 || image.y_dpi < 0) return CALS_E_INVALID_ARGUMENT;
    // The formats hold one resolution for both directions.
    if (image.x_dpi != image.y_dpi) return CALS_E_NOT_SUPPORTED;
    if (image.pieces == nullptr || image.piece_count == 0) return CALS_E_INVALID_ARGUMENT;
    return CALS_OK;
}

// Runs on the tile threads, so it lets no exception out.
int32_t checkPiece(const CodedBytes& piece, int32_t width, int32_t height) {
    // Uncompressed tiles hold no code to check, and an empty tile is white, so neither reaches the
    // codec.
    if (piece.uncompressed || piece.size == 0) return codecSuccess;
    try {
        g4::Status status = g4::check(piece.data, piece.size, width, height);
        return status == g4::statusOk ? codecSuccess : status;
    } catch (...) {
        return codecNoMemory;
    }
}

}  // namespace

int givenPieces(const cals_coded_image& image, int32_t format, std::vector<CodedBytes>& pieces) {
    int result = checkHeader(image);
    if (result != CALS_OK) return result;
    const bool tiled = format != CALS_FORMAT_TYPE1;
    const std::size_t expected =
        tiled ? static_cast<std::size_t>(countTiles(image.width, image.height)) : 1;
    if (image.piece_count != expected) return CALS_E_INVALID_ARGUMENT;
    pieces.clear();
    // A refusal partway leaves the pieces before the bad one in the vector, so its content counts
    // only after CALS_OK.
    for (std::size_t i = 0; i < image.piece_count; ++i) {
        const cals_coded_piece& piece = image.pieces[i];
        if (piece.data == nullptr && piece.length > 0) return CALS_E_INVALID_ARGUMENT;
        const bool uncompressed = piece.uncompressed != 0;
        // Raw pixels are accepted only for a tile and only at its exact size; checkPiece later
        // passes them without looking, so this is where their length is tested.
        if (uncompressed && (!tiled || piece.length != tileBytes)) return CALS_E_INVALID_ARGUMENT;
        // A whole page is never empty code; a tile of length 0 is white.
        if (!tiled && piece.length == 0) return CALS_E_DATA_ENDED_EARLY;
        pieces.push_back(
            CodedBytes{static_cast<const uint8_t*>(piece.data), piece.length, uncompressed});
    }
    return CALS_OK;
}

int verifyPieces(const cals_coded_image& image, int32_t format,
                 const std::vector<CodedBytes>& pieces, unsigned threads) {
    if (format == CALS_FORMAT_TYPE1) {
        int32_t result = checkPiece(pieces.front(), image.width, image.height);
        return result == codecSuccess ? CALS_OK : result;
    }
    // Sized before the threads start, and each index writes only its own element, so the threads
    // need no lock.
    std::vector<int32_t> results(pieces.size(), codecSuccess);
    runOnThreads(pieces.size(), threads,
                 [&](std::size_t i) { results[i] = checkPiece(pieces[i], tileSize, tileSize); });
    // The first failure in tile order, whatever the number of threads.
    for (int32_t result : results) {
        if (result != codecSuccess) return result;
    }
    return CALS_OK;
}

}  // namespace cals
