/*
 * Builds the body front to back: document preamble, raster preamble, tile index, then the tile
 * sequence with its tiles. An element's length stands before its contents, so the sizes are summed
 * first and patched into copies of the templates before anything is appended.
 */
#include "check/oda_body_compose.h"

#include <cstring>

#include "host/byte_order.h"
#include "oda/oda_body_template.h"

namespace {

void append(std::vector<uint8_t>& body, const uint8_t* bytes, std::size_t count) {
    body.insert(body.end(), bytes, bytes + count);
}

// The length is always written in four bytes, high byte first: 300 becomes 00 00 01 2C. The header
// thus has a fixed size, which the sums in composeOdaBody rely on.
void appendElementHeader(std::vector<uint8_t>& body, uint8_t tag, uint32_t length) {
    uint8_t header[odaElementHeaderSize] = {tag, odaFourLengthBytes};
    storeBig32(header + 2, length);
    append(body, header, sizeof header);
}

}  // namespace

std::vector<uint8_t> composeOdaBody(int32_t width, int32_t height, int32_t resolution,
                                    const std::vector<std::vector<uint8_t>>& tiles) {
    const uint32_t indexBytes = static_cast<uint32_t>(tiles.size() * odaTileIndexEntrySize);
    // Tiles of 10 and 20 bytes count as 30 bytes and two element headers. The sum has 32 bits, so
    // the tiles with their headers must stay below 4 GiB.
    uint32_t tileBytes = 0;
    for (const std::vector<uint8_t>& tile : tiles)
        tileBytes += static_cast<uint32_t>(odaElementHeaderSize + tile.size());

    uint8_t document[odaDocumentPreambleSize];
    std::memcpy(document, odaDocumentPreamble, sizeof document);
    for (std::size_t at : odaDocumentWidthAt) storeBig32(document + at, width);
    for (std::size_t at : odaDocumentHeightAt) storeBig32(document + at, height);
    document[odaDocumentDensityAt] = odaDensityCode(resolution);
    // Covers all that is appended behind the document preamble, including the header of the tile
    // sequence.
    const uint32_t rasterLength = static_cast<uint32_t>(odaRasterPreambleSize) + indexBytes +
                                  static_cast<uint32_t>(odaElementHeaderSize) + tileBytes;
    storeBig32(document + odaRasterElementLengthAt, rasterLength);

    uint8_t raster[odaRasterPreambleSize];
    std::memcpy(raster, odaRasterPreamble, sizeof raster);
    storeBig32(raster + odaRasterWidthAt, width);
    storeBig32(raster + odaRasterHeightAt, height);
    storeBig32(raster + odaTileIndexLengthAt, indexBytes);
    // The attributes and the SET both enclose the tile index, so their lengths grow with it.
    storeBig32(raster + odaRasterAttributesLengthAt, indexBytes + odaRasterAttributesFixedLength);
    storeBig32(raster + odaRasterSetLengthAt, indexBytes + odaRasterSetFixedLength);

    std::vector<uint8_t> body;
    append(body, document, sizeof document);
    append(body, raster, sizeof raster);
    // The entries are all alike; a tile's place follows from its order in `tiles` alone.
    for (std::size_t tile = 0; tile < tiles.size(); ++tile)
        append(body, odaTileIndexEntry, odaTileIndexEntrySize);
    appendElementHeader(body, odaTileSequenceTag, tileBytes);
    for (const std::vector<uint8_t>& tile : tiles) {
        appendElementHeader(body, odaTileTag, static_cast<uint32_t>(tile.size()));
        append(body, tile.data(), tile.size());
    }
    return body;
}
