/*
 * Finds the orientation in an EXIF block by walking the first directory of the TIFF inside it.
 * TiffBytes fixes the byte order in readOrder, which must succeed before number is used on
 * anything else. number checks no bounds itself, so holds comes before each read beyond the
 * header.
 */
#include "tools/exif_orientation.h"

#include <cstring>

namespace {

constexpr uint8_t exifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t orientationTag = 274;
constexpr uint16_t shortType = 3;
constexpr std::size_t entrySize = 12;

// The bytes after the signature, read in the byte order their header names.
class TiffBytes {
  public:
    TiffBytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool readOrder() {
        if (size_ < 8) return false;
        if (data_[0] == 'I' && data_[1] == 'I') {
            little_ = true;
        } else if (data_[0] != 'M' || data_[1] != 'M') {
            return false;
        }
        return number(2, 2) == 42;
    }
    // Subtracting from size_ after the first test cannot wrap, whereas at + bytes could.
    bool holds(uint64_t at, uint64_t bytes) const { return at <= size_ && bytes <= size_ - at; }
    uint32_t number(std::size_t at, int bytes) const {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            // Takes the most significant byte first: for little-endian 2A 00 it reads 00 and then
            // 2A, giving 42.
            const uint8_t byte = data_[at + static_cast<std::size_t>(little_ ? bytes - 1 - i : i)];
            value = value << 8 | byte;
        }
        return value;
    }

  private:
    const uint8_t* data_;
    std::size_t size_;
    bool little_ = false;
};

}  // namespace

int32_t exifOrientation(const uint8_t* data, std::size_t size) {
    if (data == nullptr || size < sizeof exifSignature ||
        std::memcmp(data, exifSignature, sizeof exifSignature) != 0)
        return 0;
    TiffBytes tiff(data + sizeof exifSignature, size - sizeof exifSignature);
    if (!tiff.readOrder()) return 0;
    const uint32_t directory = tiff.number(4, 4);
    if (!tiff.holds(directory, 2)) return 0;
    const uint32_t entries = tiff.number(directory, 2);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t at = directory + 2 + static_cast<uint64_t>(i) * entrySize;
        if (!tiff.holds(at, entrySize)) return 0;
        const auto entry = static_cast<std::size_t>(at);
        if (tiff.number(entry, 2) != orientationTag) continue;
        // The first entry with the tag decides; a wrong type or count ends the search.
        if (tiff.number(entry + 2, 2) != shortType || tiff.number(entry + 4, 4) != 1) return 0;
        const uint32_t value = tiff.number(entry + 8, 2);  // a SHORT lies first in its field
        return value >= 1 && value <= 8 ? static_cast<int32_t>(value) : 0;
    }
    return 0;
}
