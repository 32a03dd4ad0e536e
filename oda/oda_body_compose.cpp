/*
 * Builds an ODA body in memory from tiles that are already coded. The lengths are worked out
 * first, then written into copies of the two preamble templates, and the parts are appended in
 * file order: document preamble, raster preamble, tile index, tile sequence header and the tiles.
 */
#include "oda/oda_body_compose.h"

#include <cstring>

#include "oda/big_endian.h"
#include "oda/oda_body_template.h"

namespace {

void append(std::vector<uint8_t>& body, const uint8_t* bytes, std::size_t count) {
    body.insert(body.end(), bytes, bytes + count);
}

// The length takes four bytes however small it is, so a header's size is known before its
// contents.
void appendElementHeader(std::vector<uint8_t>& body, uint8_t tag, uint32_t length) {
    uint8_t header[odaElementHeaderSize] = {tag, odaFourLengthBytes};
    putBigEndian32(header + 2, length);
    append(body, header, sizeof header);
}

}  // namespace

std::vector<uint8_t> composeOdaBody(int32_t width, int32_t height, int32_t resolution,
                                    const std::vector<std::vector<uint8_t>>& tiles) {
    const uint32_t indexBytes = static_cast<uint32_t>(tiles.size() * odaTileIndexEntrySize);
    // Counts each tile with its own header: tiles of 10 and 20 bytes with six-byte headers give 16
    // + 26 = 42.
    uint32_t tileBytes = 0;
    for (const std::vector<uint8_t>& tile : tiles)
        tileBytes += static_cast<uint32_t>(odaElementHeaderSize + tile.size());

    uint8_t document[odaDocumentPreambleSize];
    std::memcpy(document, odaDocumentPreamble, sizeof document);
    for (std::size_t at : odaDocumentWidthAt) putBigEndian32(document + at, width);
    for (std::size_t at : odaDocumentHeightAt) putBigEndian32(document + at, height);
    document[odaDocumentDensityAt] = odaDensityCode(resolution);
    // Covers what follows the document preamble, including the tile sequence's own header, which
    // tileBytes leaves out.
    const uint32_t rasterLength = static_cast<uint32_t>(odaRasterPreambleSize) + indexBytes +
                                  static_cast<uint32_t>(odaElementHeaderSize) + tileBytes;
    putBigEndian32(document + odaRasterElementLengthAt, rasterLength);

    uint8_t raster[odaRasterPreambleSize];
    std::memcpy(raster, odaRasterPreamble, sizeof raster);
    putBigEndian32(raster + odaRasterWidthAt, width);
    putBigEndian32(raster + odaRasterHeightAt, height);
    putBigEndian32(raster + odaTileIndexLengthAt, indexBytes);
    // This length and the next enclose the index, so both grow with it on top of a fixed part.
    putBigEndian32(raster + odaRasterAttributesLengthAt,
                   indexBytes + odaRasterAttributesFixedLength);
    putBigEndian32(raster + odaRasterSetLengthAt, indexBytes + odaRasterSetFixedLength);

    std::vector<uint8_t> body;
    append(body, document, sizeof document);
    append(body, raster, sizeof raster);
    // Each tile gets the same constant entry, so the index tells the number of tiles but not where
    // they lie.
    for (std::size_t tile = 0; tile < tiles.size(); ++tile)
        append(body, odaTileIndexEntry, odaTileIndexEntrySize);
    appendElementHeader(body, odaTileSequenceTag, tileBytes);
    for (const std::vector<uint8_t>& tile : tiles) {
        appendElementHeader(body, odaTileTag, static_cast<uint32_t>(tile.size()));
        append(body, tile.data(), tile.size());
    }
    return body;
}
