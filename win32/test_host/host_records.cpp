/*
 * Integers and pointers both go through put32 and get32, which handle a value byte by byte, so a
 * field may sit at any offset and one past the end throws from at() instead of touching other
 * memory.
 */
#include "host_records.h"

void HostRecord::put32(std::size_t offset, uint32_t value) {
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t HostRecord::get32(std::size_t offset) const {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes_.at(offset + i)) << (8 * i);
    return value;
}

void HostRecord::putPointer(std::size_t offset, const void* pointer) {
    put32(offset, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)));
}

void* HostRecord::getPointer(std::size_t offset) const {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(get32(offset)));
}

const char* HostRecord::text(std::size_t offset) const {
    return reinterpret_cast<const char*>(bytes_.data() + offset);
}

bool HostRecord::sameOutside(const HostRecord& before,
                             std::initializer_list<ByteRange> written) const {
    if (before.bytes_.size() != bytes_.size()) return false;
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        bool inWritten = false;
        // Ranges are half-open and may overlap: {20, 24} exempts bytes 20 to 23.
        for (const ByteRange& range : written) inWritten |= i >= range.begin && i < range.end;
        if (!inWritten && bytes_[i] != before.bytes_[i]) return false;
    }
    return true;
}

HostRecord makeEmptyBitmap() {
    HostRecord bitmap(bitmapField::size);
    // Clears bytes 8 to 31 in steps of four; bytes 0 to 7 keep the fill, so a stray write there
    // can still be noticed.
    for (std::size_t offset = bitmapField::width; offset < bitmapField::platformEnd; offset += 4) {
        bitmap.put32(offset, 0);
    }
    bitmap.put32(bitmapField::viewPerspective, 0);
    bitmap.put32(bitmapField::resolution, 0);
    return bitmap;
}
