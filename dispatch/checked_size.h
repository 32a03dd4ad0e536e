// Sizes computed from values that come from outside (a file's header, a caller's arguments):
// each step says whether its result fits, so that no size wraps around to a small one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cals {

// The most bytes one buffer can span: no object is larger than the signed difference of two
// pointers can say, and no 64-bit machine maps more than 2^56 bytes of user addresses.
constexpr std::size_t largestBuffer =
    sizeof(void*) >= 8 ? std::size_t{1} << 56 : static_cast<std::size_t>(PTRDIFF_MAX);

// `a` x `b` in `product`; false where it does not fit in the type.
template <typename T>
inline bool multiplyFits(T a, T b, T& product) {
    return !__builtin_mul_overflow(a, b, &product);
}

// `a` + `b` in `sum`; false where it does not fit in the type.
template <typename T>
inline bool addFits(T a, T b, T& sum) {
    return !__builtin_add_overflow(a, b, &sum);
}

// Bytes in a row of `width` pixels at one bit each; 0 for a width that is not positive.
inline std::size_t packedRowBytes(int64_t width) {
    return width > 0 ? static_cast<std::size_t>((static_cast<uint64_t>(width) + 7) / 8) : 0;
}

// The bytes that `rows` rows `stride` bytes apart cover when each row uses `rowBytes` of its
// stride: false where that is no buffer's size (it wraps, or is larger than any buffer).
inline bool rowsSpan(std::size_t stride, std::size_t rows, std::size_t rowBytes,
                     std::size_t& span) {
    if (rows == 0) {
        span = 0;
        return true;
    }
    std::size_t before = 0;
    return stride >= rowBytes && multiplyFits(stride, rows - 1, before) &&
           addFits(before, rowBytes, span) && span <= largestBuffer;
}

// Whether `span` bytes from `start` stay within the addresses a pointer can hold.
inline bool fitsFrom(const void* start, std::size_t span) {
    return reinterpret_cast<uintptr_t>(start) <= UINTPTR_MAX - span;
}

// Rows of `width` pixels, `stride` bytes apart from `pixels`: true where all `rows` can be
// addressed from there.
inline bool rowsAddressable(const void* pixels, std::size_t stride, int64_t width, int64_t rows) {
    std::size_t span = 0;
    return width > 0 && rows > 0 &&
           rowsSpan(stride, static_cast<std::size_t>(rows), packedRowBytes(width), span) &&
           fitsFrom(pixels, span);
}

}  // namespace cals
