// Locating a file's coded pieces without decoding them.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/c_records.h"
#include "api/call_guard.h"
#include "api/lenient_reading.h"
#include "api/lenient_warning.h"
#include "api/sources.h"
#include "cals/cals_header_records.h"
#include "coding/codec_results.h"
#include "dispatch/formats.h"

namespace cals {

namespace {

// Every piece lies within the file, as a load demands before decoding it. A tile without
// data may name any place; it is given the file's start, so that no offset points outside.
int checkPieces(std::vector<CodedPiece>& pieces, int64_t fileSize) {
    // In a 5000-byte file a piece at 4096 with 904 bytes ends at 5000 and passes; with 905 it is a
    // short read. The sum is formed in 64 bits, since the offset is an int64_t.
    for (CodedPiece& piece : pieces) {
        if (piece.length == 0 && (piece.offset < 0 || piece.offset > fileSize)) piece.offset = 0;
        if (piece.offset < 0 || piece.offset + piece.length > fileSize) return CALS_E_SHORT_READ;
    }
    return CALS_OK;
}

// The array comes from calloc because cals_layout_free hands it to std::free. The layout is
// touched only once the array is filled; without pieces it keeps its null pointer and zero count.
int copyPiecesOut(const std::vector<CodedPiece>& pieces, cals_layout* layout) {
    if (pieces.empty()) return CALS_OK;
    auto* out = static_cast<cals_piece*>(std::calloc(pieces.size(), sizeof(cals_piece)));
    if (out == nullptr) return CALS_E_CODEC_NO_MEMORY;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        out[i].offset = static_cast<uint64_t>(pieces[i].offset);
        out[i].length = pieces[i].length;
        out[i].uncompressed = pieces[i].uncompressed ? 1 : 0;
    }
    layout->pieces = out;
    layout->piece_count = pieces.size();
    return CALS_OK;
}

// Offsets and sizes here are those of `in`, which on a second run is the mended stream;
// placeInFile translates them afterwards. An error can leave the layout partly filled, and the
// lambda in locateFrom then frees it.
int describeLayout(ByteStream& in, const CodedLayout& located, cals_layout* layout) {
    const FileInfo& info = located.info;
    layout->info = {info.format,      info.width,       info.height,
                    info.xResolution, info.yResolution, info.viewPerspective};
    const int32_t fileSize = in.seek(0, seekFromEnd);
    if (fileSize < 0) return CALS_E_READ_FAILED;
    std::vector<CodedPiece> pieces;
    if (located.tiled) {
        pieces = located.pieces;
        layout->tiled = 1;
        layout->tiles_across = countTilesAcross(info.width);
        layout->tiles_down = countTilesDown(info.height);
        // The pieces must fill the grid exactly: 3 across and 2 down need six. The product is
        // taken in 64 bits so that large counts do not wrap.
        if (static_cast<int64_t>(layout->tiles_across) * layout->tiles_down !=
            static_cast<int64_t>(pieces.size()))
            return CALS_E_BAD_ARGUMENTS;
    } else {
        // Untiled code is one piece up to the end of the file: data at 2048 in a 10000-byte file
        // gives 7952 bytes, and data at the very end gives an empty piece.
        const int64_t streamOffset = located.descriptor.dataOffset;
        if (streamOffset > fileSize) return CALS_E_SHORT_READ;
        pieces.push_back({streamOffset, static_cast<uint32_t>(fileSize - streamOffset), false});
    }
    int result = checkPieces(pieces, fileSize);
    if (result != CALS_OK) return result;
    std::vector<TextRecord> records;
    if (located.textHeader) {
        result = readTextRecords(in, &records);
        if (result != CALS_OK) return result;
    }
    result = copyPiecesOut(pieces, layout);
    if (result != CALS_OK) return result;
    return copyRecordsOut(records, &layout->records, &layout->record_count);
}

// The pieces of a file read through a mended header lie where the file holds them.
void placeInFile(const MendedHeaderStream& mended, cals_layout* layout) {
    for (std::size_t i = 0; i < layout->piece_count; ++i) {
        cals_piece& piece = layout->pieces[i];
        // An empty tile that checkPieces put at 0 must stay there. With a 2048-byte header and the
        // body at file offset 1900, 2048 becomes 1900, but 0 would become -148 and, unsigned, a
        // huge offset.
        if (piece.offset >= static_cast<uint64_t>(calsHeaderSize))
            piece.offset =
                static_cast<uint64_t>(mended.fileOffsetOf(static_cast<int64_t>(piece.offset)));
    }
}

// Identifies the file once and locates its code; nothing is decoded.
int locateFrom(cals_layout* layout, Source& source) {
    clearLenientWarning();
    if (layout == nullptr) return CALS_E_INVALID_ARGUMENT;
    // Cleared before the source is checked, so that a failed open leaves an empty layout.
    std::memset(layout, 0, sizeof *layout);
    if (source.result() != CALS_OK) return source.result();
    // Null during the strict run; readLeniently sets it for the second run only, so strict offsets
    // stay as found.
    const MendedHeaderStream* mended = nullptr;
    int result = readLeniently(
        source.stream(),
        [&](ByteStream& in) {
            CodedLayout located;
            int found = locateFile(in, &located);
            // A file that fltInfo cannot describe is refused as it refuses it, wherever its
            // code lies.
            if (located.description != resultSuccess) found = located.description;
            if (found >= CALS_OK) found = describeLayout(in, located, layout);
            // The lambda may run twice on one layout: what a failed first run allocated must go
            // before the second fills it.
            if (found != CALS_OK) cals_layout_free(layout);
            if (found == CALS_OK && mended) placeInFile(*mended, layout);
            return found;
        },
        &mended);
    if (result != CALS_OK) cals_layout_free(layout);
    return result;
}

}  // namespace

}  // namespace cals

extern "C" {

int cals_locate_file(const char* path, cals_layout* layout) {
    return cals::guardCall([&]() -> int {
        cals::Source source(path);
        return cals::locateFrom(layout, source);
    });
}

int cals_locate_memory(const void* data, size_t size, cals_layout* layout) {
    return cals::guardCall([&]() -> int {
        cals::Source source(data, size);
        return cals::locateFrom(layout, source);
    });
}

// Zeroing the layout after the release makes a second call find nothing to free.
void cals_layout_free(cals_layout* layout) {
    if (layout == nullptr) return;
    std::free(layout->pieces);
    cals::releaseRecords(layout->records, layout->record_count);
    std::memset(layout, 0, sizeof *layout);
}
}
