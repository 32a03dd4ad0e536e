/*
 * Builds test documents by running the real preamble writer on the in-memory file, then adding the
 * tile sequence and filling in the raster element's length by hand. The doubles are shared by all
 * tests, and both writtenFile and putOnly reset the file double. A document must therefore be
 * built before putOnly stores it, because building one afterwards would discard the stored file.
 */
#include "tests/oda/oda_written_fixtures.h"

#include <algorithm>
#include <stdexcept>

#include "host/file_service.h"
#include "host/records.h"
#include "oda/oda_body_writer.h"
#include "tests/doubles/counting_memory.h"
#include "tests/doubles/memory_files.h"
#include "tests/doubles/scripted_codec.h"
#include "tests/support/handle_calls.h"

namespace odafixtures {

Bytes writtenFile(int32_t width, int32_t height, int32_t resolution,
                  const std::vector<uint32_t>& tileLengths) {
    doubles::files().reset();
    doubles::files().put("written", Bytes(2048, ' '));
    int32_t file = doubles::files().open("written", fileFlagBinary | fileFlagReadWrite, 0);
    fileSeek(file, 2048, seekFromStart);
    Bitmap bitmap{};
    bitmap.width = width;
    bitmap.height = height;
    bitmap.resolution = resolution;
    SaveRequest request{};
    request.bitmap = &bitmap;
    int32_t preambleEnd = 0;
    // Throws instead of returning a partial document, which would make the reader under test look
    // wrong.
    if (writeOdaBodyPreambles(file, &request, &preambleEnd) != 1) {
        throw std::logic_error("the preamble writer failed");
    }
    Bytes bytes = doubles::files().contentsOf(file);
    doubles::files().close(file);
    Bytes tiles;
    for (std::size_t j = 0; j < tileLengths.size(); ++j) {
        // The remainder keeps the fill between 0xC0 and 0xFF: tile 64 starts again at 0xC0 instead
        // of overflowing to 0.
        Bytes data(tileLengths[j], static_cast<uint8_t>(0xC0 + j % 64));
        append(tiles, element(0x04, data, Form::long4));
    }
    append(bytes, element(0x30, tiles, Form::long4));
    // The length runs to the end of the file, so it can be computed only after the tiles are
    // appended. Its four bytes are the last ones before preambleEnd.
    Bytes rasterLength =
        bigEndian32(static_cast<uint32_t>(bytes.size()) - static_cast<uint32_t>(preambleEnd));
    std::copy(rasterLength.begin(), rasterLength.end(), bytes.begin() + preambleEnd - 4);
    return bytes;
}

Bytes writtenDocument(int32_t width, int32_t height, int32_t resolution,
                      const std::vector<uint32_t>& tileLengths) {
    Bytes file = writtenFile(width, height, resolution, tileLengths);
    return Bytes(file.begin() + 2048, file.end());
}

void putOnly(const std::string& name, const Bytes& bytes) {
    doubles::files().reset();
    doubles::codec().reset();
    doubles::memory().reset();
    doubles::files().put(name, bytes);
}

}  // namespace odafixtures
