// Reads a byte buffer most significant bit first. Past the end it supplies zero bits and
// remembers that it did, so that the decoder can tell a short stream from a corrupt one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/byte_order.h"
#include "codec/codec_assert.h"

namespace g4 {

class BitReader {
  public:
    BitReader(const uint8_t* data, std::size_t size) : next_(data), end_(data + size) {}

    // Guarantees at least 56 bits in the window.
    void refill() {
        if (end_ - next_ >= 8) {
            // Loads whole bytes behind the valid bits. The part of a byte that does not fit
            // lands where that byte goes, so loading it again later changes nothing.
            window_ |= loadBigEndian64(next_) >> count_;
            // Whole bytes taken in: the window then holds 56 to 63 bits, which is the count
            // with the bits of 56 set.
            next_ += (63 - count_) >> 3;
            count_ |= 56;
            return;
        }
        refillNearEnd();
    }
    // Guarantees at least `n` (up to 56) bits in the window, refilling only when it must.
    void ensure(int n) {
        G4_ASSERT(n <= 56);
        if (count_ < n) refill();
    }
    // The next `n` bits (1..32), right-aligned; needs a refill beforehand.
    uint32_t peek(int n) const {
        G4_ASSERT(n >= 1 && n <= 32 && n <= count_);
        return static_cast<uint32_t>(window_ >> (64 - n));
    }
    // The next bit; refills if the window is empty.
    bool nextBit() {
        ensure(1);
        return (window_ >> 63) != 0;
    }
    // The whole window, the next bit at the top.
    uint64_t window() const { return window_; }
    // The number of bits in the window: at most 63, and at least 56 after a refill.
    int available() const { return count_; }
    void skip(int n) {
        G4_ASSERT(n >= 0 && n <= count_);
        window_ <<= n;
        count_ -= n;
    }
    // The bits consumed since the start of `data`, not counting those supplied past its end.
    std::size_t bitsConsumed(const uint8_t* data) const {
        const std::size_t loaded = static_cast<std::size_t>(next_ - data) * 8 + phantomBits_;
        const std::size_t consumed = loaded - static_cast<std::size_t>(count_);
        const std::size_t real = static_cast<std::size_t>(end_ - data) * 8;
        return consumed < real ? consumed : real;
    }
    // True once a consumed bit lay beyond the end of the data.
    bool overrun() const { return phantomBits_ > static_cast<std::size_t>(count_); }
    // True if the next `n` bits reach beyond the end of the data.
    bool wouldOverrun(int n) const {
        return phantomBits_ + static_cast<std::size_t>(n) > static_cast<std::size_t>(count_);
    }

  private:
    void refillNearEnd() {
        while (count_ < 56) {
            uint64_t byte = 0;
            if (next_ != end_) {
                byte = *next_++;
            } else {
                phantomBits_ += 8;
            }
            window_ |= byte << (56 - count_);
            count_ += 8;
        }
    }

    const uint8_t* next_;
    const uint8_t* end_;
    uint64_t window_ = 0;
    int count_ = 0;
    std::size_t phantomBits_ = 0;
};

}  // namespace g4
