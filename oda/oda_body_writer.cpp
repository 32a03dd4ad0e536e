/*
 * Writes the front part of a tiled ODA body: constant template bytes with the image's size,
 * density and lengths patched in, then one index entry per tile. The document preamble goes out
 * first, then the raster preamble and the index, with no seek between them. Nothing here fills in
 * the raster element's length; its four bytes are the last ones before the position handed back in
 * preambleEnd.
 */
#include "oda/oda_body_writer.h"

#include <cstring>

#include "host/byte_order.h"
#include "host/working_memory.h"
#include "oda/oda_body_template.h"

namespace {

// The tile index of the largest image whose index length still fits the 32-bit fields.
constexpr int64_t largestTileIndexBytes = INT32_MAX - odaRasterSetFixedLength;

// A short write counts as a failure, just like an error return.
bool writeAll(cals::ByteStream& out, const uint8_t* bytes, std::size_t count) {
    int32_t wanted = static_cast<int32_t>(count);
    return out.write(bytes, wanted) == wanted;
}

void buildDocumentPreamble(const Bitmap& bitmap, uint8_t* preamble) {
    std::memcpy(preamble, odaDocumentPreamble, odaDocumentPreambleSize);
    for (std::size_t at : odaDocumentWidthAt) storeBig32(preamble + at, bitmap.width);
    for (std::size_t at : odaDocumentHeightAt) storeBig32(preamble + at, bitmap.height);
    preamble[odaDocumentDensityAt] = odaDensityCode(bitmap.resolution);
}

void buildRasterPreamble(const Bitmap& bitmap, uint32_t indexBytes, uint8_t* preamble) {
    std::memcpy(preamble, odaRasterPreamble, odaRasterPreambleSize);
    storeBig32(preamble + odaRasterWidthAt, bitmap.width);
    storeBig32(preamble + odaRasterHeightAt, bitmap.height);
    storeBig32(preamble + odaTileIndexLengthAt, indexBytes);
    // Both enclosing lengths grow with the index: four tiles take 12 index bytes, which makes this
    // length 49 and the SET length 68.
    storeBig32(preamble + odaRasterAttributesLengthAt, indexBytes + odaRasterAttributesFixedLength);
    storeBig32(preamble + odaRasterSetLengthAt, indexBytes + odaRasterSetFixedLength);
}

// The raster preamble and the tile index behind it; the index lives only for this write.
ResultCode writeRasterPreambleAndIndex(cals::ByteStream& out, const Bitmap& bitmap) {
    int64_t indexBytes =
        countTiles(bitmap.width, bitmap.height) * static_cast<int64_t>(odaTileIndexEntrySize);
    // A size whose index the 32-bit lengths cannot describe gets no index memory either.
    if (indexBytes < 0 || indexBytes > largestTileIndexBytes) return resultNoMemory;
    std::size_t size = static_cast<std::size_t>(indexBytes);
    auto* index = static_cast<uint8_t*>(obtainWorkingMemory(size));
    if (!index) return resultNoMemory;
    // The size is a multiple of the entry size, so the last copy ends exactly at the end of the
    // memory.
    for (std::size_t at = 0; at < size; at += odaTileIndexEntrySize) {
        std::memcpy(index + at, odaTileIndexEntry, odaTileIndexEntrySize);
    }
    uint8_t preamble[odaRasterPreambleSize];
    buildRasterPreamble(bitmap, static_cast<uint32_t>(indexBytes), preamble);
    ResultCode result = resultSuccess;
    if (!writeAll(out, preamble, odaRasterPreambleSize) || !writeAll(out, index, size)) {
        result = resultWriteFailed;
    }
    // Both write outcomes come through here, so the index is given back on failure as well.
    releaseWorkingMemory(index);
    return result;
}

}  // namespace

ResultCode writeOdaBodyPreambles(cals::ByteStream& out, const SaveRequest* request,
                                 int32_t* preambleEnd) {
    const Bitmap& bitmap = *request->bitmap;
    uint8_t preamble[odaDocumentPreambleSize];
    buildDocumentPreamble(bitmap, preamble);
    if (!writeAll(out, preamble, odaDocumentPreambleSize)) return resultWriteFailed;
    // Has to be asked before the raster preamble moves the position on.
    if (preambleEnd) *preambleEnd = out.seek(0, seekFromCurrent);
    return writeRasterPreambleAndIndex(out, bitmap);
}
