/*
 * Serves reads and seeks from a memory block, keeping the position in the caller's numbering and
 * adding the shift only to reach a byte.
 */
#include "check/shifted_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "host/seek_origins.h"

int32_t ShiftedReader::read(void* buffer, int32_t count) {
    if (count < 0 || (buffer == nullptr && count != 0)) return -1;
    const int64_t at = position_ + shift_;
    if (at < 0) return -1;
    // Zero at or behind the end, so a read there returns 0, not -1.
    const int64_t available = std::max<int64_t>(0, size_ - at);
    const int32_t moved = static_cast<int32_t>(std::min<int64_t>(count, available));
    if (moved > 0) std::memcpy(buffer, data_ + at, static_cast<std::size_t>(moved));
    position_ += moved;
    return moved;
}

int32_t ShiftedReader::seek(int32_t offset, int32_t origin) {
    int64_t base = 0;
    if (origin == seekFromCurrent) {
        base = position_;
    } else if (origin == seekFromEnd) {
        // The end in the caller's numbering: 5000 bytes with a shift of -48 end at 5048.
        base = size_ - shift_;
    } else if (origin != seekFromStart) {
        return -1;
    }
    const int64_t target = base + offset;
    // A target behind the end is allowed; the upper bound keeps the returned position within 32
    // bits.
    if (target < 0 || target + shift_ < 0 || target > INT32_MAX) return -1;
    position_ = target;
    return static_cast<int32_t>(target);
}
