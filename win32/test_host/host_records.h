// The host records as a host lays them out: plain bytes at fixed offsets, 32-bit little-endian
// integers and 32-bit pointers. Built without the filter's own headers on purpose, so that a
// drift of the filter's layout shows up as a failed check here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

static_assert(sizeof(void*) == 4, "the test host is a 32-bit program");

namespace infoRequestField {
constexpr std::size_t size = 12, file = 4, info = 8;
}
namespace fileInfoField {
constexpr std::size_t size = 96, format = 0, width = 20, height = 24, bitsPerPixel = 28,
                      imageBytes = 36, name = 40, nameSize = 20, viewPerspective = 60,
                      zeroAt64 = 64, xResolution = 76, yResolution = 80;
}
namespace loadRequestField {
constexpr std::size_t size = 100, fileName = 0, bitmap = 4, loadParam1 = 8, loadParam2 = 12,
                      info = 92;
}
namespace saveRequestField {
constexpr std::size_t size = 32, fileName = 0, bitmap = 4, bitsPerPixel = 8, format = 12,
                      saveParam1 = 16, saveParam2 = 20, saveParam3 = 24;
}
namespace bitmapField {
// Bytes 20 to 31 hold our platform's row stride and pixel pointer.
constexpr std::size_t size = 96, width = 8, height = 12, bitmapParam = 16, stride = 20, pixels = 24,
                      platformEnd = 32, viewPerspective = 44, resolution = 68;
}  // namespace bitmapField

// Bytes the host fills its records with, so that stray writes can be recognised.
constexpr uint8_t hostFillByte = 0xA5;

struct ByteRange {
    std::size_t begin, end;
};

class HostRecord {
  public:
    explicit HostRecord(std::size_t size, uint8_t fill = hostFillByte) : bytes_(size, fill) {}

    void put32(std::size_t offset, uint32_t value);
    uint32_t get32(std::size_t offset) const;
    int32_t getSigned32(std::size_t offset) const { return static_cast<int32_t>(get32(offset)); }
    void putPointer(std::size_t offset, const void* pointer);
    void* getPointer(std::size_t offset) const;
    const char* text(std::size_t offset) const;

    void* address() { return bytes_.data(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // True when every byte outside the given ranges equals the byte of `before`.
    bool sameOutside(const HostRecord& before, std::initializer_list<ByteRange> written) const;

  private:
    std::vector<uint8_t> bytes_;
};

// A bitmap record ready for a load: pixel slot and platform fields zero, host bytes filled.
HostRecord makeEmptyBitmap();
