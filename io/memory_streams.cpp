/*
 * Serves reads, writes and seeks from memory, with two shared helpers doing the bounds work for
 * both a borrowed block and a growing vector. Each stream keeps a 64-bit position, which reads and
 * writes move on and seeks set. Results are 32-bit with -1 for failure, so sizes and positions are
 * held to INT32_MAX.
 */
#include "io/memory_streams.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "host/seek_origins.h"

namespace cals {

namespace {

// The position that a seek asks for, or -1 when it lies before the start or beyond 31 bits.
int64_t seekTarget(int64_t position, int64_t size, int32_t offset, int32_t origin) {
    int64_t base = 0;
    switch (origin) {
        case seekFromStart:
            base = 0;
            break;
        case seekFromCurrent:
            base = position;
            break;
        case seekFromEnd:
            base = size;
            break;
        default:
            return -1;
    }
    // The 64-bit sum cannot overflow before the range check: with size 10, offset -3 from the end
    // gives 7, while offset -11 gives -1 and is refused.
    int64_t target = base + offset;
    return target < 0 || target > INT32_MAX ? -1 : target;
}

int32_t readFrom(const uint8_t* data, int64_t size, int64_t& position, void* buffer,
                 int32_t count) {
    if (count < 0 || (buffer == nullptr && count != 0)) return -1;
    // A seek may leave the position past the end. With size 10 and position 12 the difference -2
    // becomes 0, so the read returns 0 and copies nothing.
    int64_t available = std::max<int64_t>(0, size - position);
    int32_t moved = static_cast<int32_t>(std::min<int64_t>(count, available));
    if (moved > 0) std::memcpy(buffer, data + position, static_cast<std::size_t>(moved));
    position += moved;
    return moved;
}

}  // namespace

MemoryReader::MemoryReader(const void* data, std::size_t size)
    : data_(static_cast<const uint8_t*>(data)),
      size_(static_cast<int64_t>(std::min<std::size_t>(size, INT32_MAX))) {}

int32_t MemoryReader::read(void* buffer, int32_t count) {
    return readFrom(data_, size_, position_, buffer, count);
}

int32_t MemoryReader::write(const void*, int32_t) {
    return -1;
}

int32_t MemoryReader::seek(int32_t offset, int32_t origin) {
    int64_t target = seekTarget(position_, size_, offset, origin);
    if (target >= 0) position_ = target;
    return static_cast<int32_t>(target);
}

int32_t MemoryWriter::read(void* buffer, int32_t count) {
    return readFrom(bytes_.data(), static_cast<int64_t>(bytes_.size()), position_, buffer, count);
}

int32_t MemoryWriter::write(const void* buffer, int32_t count) {
    if (count < 0 || (buffer == nullptr && count != 0)) return -1;
    int64_t end = position_ + count;
    if (end > INT32_MAX) return -1;
    try {
        // Writing over existing bytes never shrinks the block. After a seek past the end, resize
        // fills the gap with zeros: 4 bytes, position 6 and count 2 give 8 bytes, with bytes 4 and
        // 5 zero.
        if (static_cast<std::size_t>(end) > bytes_.size())
            bytes_.resize(static_cast<std::size_t>(end));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (count > 0) std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

int32_t MemoryWriter::seek(int32_t offset, int32_t origin) {
    int64_t target = seekTarget(position_, static_cast<int64_t>(bytes_.size()), offset, origin);
    if (target >= 0) position_ = target;
    return static_cast<int32_t>(target);
}

}  // namespace cals
