// libFuzzer entry for saves of coded data as it stands (cals_save_coded_memory and _file):
// the input gives the page's size, its records and its pieces. Whatever they hold, a save
// ends with a result, and a save that verified its pieces gives a file that loads.
#include <calsfilter/calsfilter.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint64_t pixelLimit = 4000000;

// Reads the input front to back; past its end every value is 0.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t word() { return byte() << 8 | byte(); }
    const uint8_t* take(std::size_t& count) {
        count = std::min(count, size_ - std::min(at_, size_));
        const uint8_t* start = data_ + std::min(at_, size_);
        at_ += count;
        return start;
    }
    std::string text() {
        std::size_t count = byte() % 24;
        const uint8_t* start = take(count);
        return std::string(reinterpret_cast<const char*>(start), count);
    }
    bool done() const { return at_ >= size_; }

  private:
    const uint8_t* data_;
    size_t size_;
    std::size_t at_ = 0;
};

constexpr int32_t formats[] = {CALS_FORMAT_TYPE1, CALS_FORMAT_TYPE2, CALS_FORMAT_G4TILE, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input(data, size);
    const uint32_t choice = input.byte();
    const int32_t format = formats[choice & 3];
    cals_coded_image image{};
    image.width = static_cast<int32_t>(input.word() % 2100) - 2;
    image.height = static_cast<int32_t>(input.word() % 2100) - 2;
    image.x_dpi = static_cast<int32_t>(input.word());
    image.y_dpi = (choice & 4) != 0 ? image.x_dpi + 1 : image.x_dpi;
    image.view_perspective = static_cast<int32_t>(input.byte() % 11) - 1;
    image.no_verify = (choice & 8) != 0;
    std::string keyword = input.text(), value = input.text();
    cals_record record{keyword.data(), value.data()};
    if ((choice & 16) != 0) {
        image.records = &record;
        image.record_count = 1;
    }
    std::vector<cals_coded_piece> pieces;
    while (!input.done() && pieces.size() < 64) {
        const uint32_t flags = input.byte();
        std::size_t length = input.word();
        const uint8_t* start = input.take(length);
        pieces.push_back({(flags & 2) != 0 ? nullptr : start, static_cast<uint32_t>(length),
                          static_cast<int32_t>(flags & 1)});
    }
    image.pieces = pieces.data();
    image.piece_count = (choice & 32) != 0 ? pieces.size() + 1 : pieces.size();
    if (image.piece_count > pieces.size()) image.pieces = nullptr;

    void* saved = nullptr;
    size_t savedSize = 0;
    const int result = cals_save_coded_memory(&image, format, nullptr, &saved, &savedSize);
    if (result != CALS_OK && saved != nullptr) __builtin_trap();  // a failure hands out nothing
    if (result == CALS_OK && !image.no_verify) {
        // Verified pieces make a file that our own load reads back at the size given.
        cals_load_options options{pixelLimit, 1};
        cals_image loaded{};
        const int load = cals_load_memory(saved, savedSize, &options, &loaded);
        // A tile file records its width in whole bytes: the last one's columns come back white,
        // and count against the load's pixel limit.
        const int32_t widest =
            format == CALS_FORMAT_G4TILE ? (image.width + 7) / 8 * 8 : image.width;
        const uint64_t pixels = static_cast<uint64_t>(widest) * static_cast<uint64_t>(image.height);
        if (pixels <= pixelLimit && (load != CALS_OK || loaded.width < image.width ||
                                     loaded.width > widest || loaded.height != image.height))
            __builtin_trap();
        cals_image_free(&loaded);
    }
    cals_free(saved);
    if ((choice & 64) != 0) {
        // The file call writes the same bytes, or nothing, beside a temporary name.
        char path[] = "/tmp/fuzz-save-coded-XXXXXX";
        const int descriptor = mkstemp(path);
        if (descriptor < 0) return 0;
        close(descriptor);
        cals_save_coded_file(path, &image, format, nullptr);
        unlink(path);
    }
    return 0;
}
