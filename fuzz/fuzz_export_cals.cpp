// libFuzzer entry for the exports from CALS input, through their C API: the bytes are one
// page (a CALS Type 1 or Type 2 file, an ODA document or a Group 4 tile file), written as each
// output format. Whatever they hold, every call ends with a result, a failure hands out no
// bytes, and what a write gives is as large as it says.
#include <calsfilter/calsfilter.h>
#include <calsfilter/calsfilter_export.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t pixelLimit = 4000000;

constexpr int32_t outputs[] = {CALS_EXPORT_TIFF,  CALS_EXPORT_PDF,   CALS_EXPORT_PNG,
                               CALS_FORMAT_TYPE1, CALS_FORMAT_TYPE2, CALS_FORMAT_G4TILE};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the options; the rest is the file.
    const uint8_t choice = data[0];
    cals_export_options options{};
    options.no_verify = choice & 1;
    options.upright = (choice >> 1) & 1;
    options.pdfa = (choice >> 2) & 1;
    options.threads = 1 + ((choice >> 3) & 1);
    options.max_pixels = pixelLimit;
    cals_export* document = nullptr;
    if (cals_export_new(&options, &document) != CALS_OK) return 0;
    if (cals_export_add_memory(document, data + 1, size - 1, (choice >> 4) & 1 ? 0 : -1) ==
        CALS_OK) {
        cals_info info{};
        if (cals_export_page_info(document, 0, &info, nullptr) != CALS_OK) __builtin_trap();
        for (int32_t format : outputs) {
            void* bytes = nullptr;
            size_t written = 0;
            cals_export_report report{};
            const int result =
                cals_export_write_memory(document, format, &bytes, &written, &report);
            if (result != CALS_OK && bytes != nullptr) __builtin_trap();
            if (result == CALS_OK && written > 0)
                (void)*static_cast<volatile uint8_t*>(static_cast<uint8_t*>(bytes) + written - 1);
            if (std::memchr(report.message, '\0', sizeof report.message) == nullptr)
                __builtin_trap();
            cals_free(bytes);
        }
        const uint64_t pixels =
            static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height);
        if (pixels <= pixelLimit) {
            const std::size_t stride = (static_cast<std::size_t>(info.width) + 7) / 8;
            std::vector<uint8_t> pixelsOut(stride * static_cast<std::size_t>(info.height));
            cals_export_page_pixels(document, 0, pixelsOut.data(), stride);
        }
    }
    cals_export_free(document);
    return 0;
}
