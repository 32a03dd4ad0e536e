// libFuzzer entry for the exports' readers of outside files: TIFF pages (the tags through
// libtiff, the Group 4 data through our codec, other compressions through libtiff, each also
// salvaged) and PDFs (each image also salvaged). Whatever the bytes, a read either
// fails with a result or gives pages whose code checks and decodes within their sizes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/page_coding.h"
#include "export/pdf_reader.h"
#include "export/tiff_reader.h"

namespace {

// Small limits keep each input quick: at most a few pages of at most 4 million pixels.
constexpr uint64_t pixelLimit = 4000000;
constexpr int32_t pageLimit = 4;

void exercise(cals::exports::Page& page) {
    if (static_cast<uint64_t>(page.width) * static_cast<uint64_t>(page.height) > pixelLimit) return;
    if (cals::exports::checkCodedPage(page, 1) != 1) return;
    if (cals::exports::decodePage(page, 1) != 1) __builtin_trap();  // checked code must decode
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + size);
    std::string message;
    if (cals::exports::looksLikeTiff(data, size)) {
        int32_t pages = 0;
        if (cals::exports::countTiffPages(*bytes, pages, message) != 1) return 0;
        for (int32_t index = 0; index < pages && index < pageLimit; ++index) {
            // Read as it stands, then salvaged: every strip or tile that breaks searched for
            // the rows it still decodes.
            for (bool salvage : {false, true}) {
                cals::exports::Page page;
                if (cals::exports::readTiffPage(bytes, index, pixelLimit, page, message, salvage) ==
                    1) {
                    exercise(page);
                }
            }
        }
    } else if (cals::exports::looksLikePdf(data, size)) {
        for (bool salvage : {false, true}) {
            std::vector<cals::exports::Page> pages;
            cals::exports::PdfReading reading;
            reading.maxPixels = pixelLimit;
            reading.salvage = salvage;
            if (cals::exports::readPdfPages(bytes, reading, pages, message) != 1) continue;
            for (cals::exports::Page& page : pages) exercise(page);
        }
    }
    return 0;
}
