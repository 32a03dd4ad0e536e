// Appends codes most significant bit first to a byte vector.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/run_codes.h"

namespace g4 {

class BitWriter {
  public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

    // Codes are at most 24 bits long.
    void put(uint32_t bits, int length) {
        pending_ = (pending_ << length) | bits;
        count_ += length;
        if (count_ >= 32) {
            count_ -= 32;
            const uint32_t word = static_cast<uint32_t>(pending_ >> count_);
            out_.push_back(static_cast<uint8_t>(word >> 24));
            out_.push_back(static_cast<uint8_t>(word >> 16));
            out_.push_back(static_cast<uint8_t>(word >> 8));
            out_.push_back(static_cast<uint8_t>(word));
        }
    }
    void put(Code code) { put(code.bits, code.length); }

    // Writes the bits still pending, padded with zero bits to the byte boundary.
    void flush() {
        while (count_ > 0) {
            const int shift = count_ - 8;
            out_.push_back(
                static_cast<uint8_t>(shift >= 0 ? pending_ >> shift : pending_ << -shift));
            count_ = shift > 0 ? shift : 0;
        }
        pending_ = 0;
    }

  private:
    std::vector<uint8_t>& out_;
    uint64_t pending_ = 0;
    int count_ = 0;
};

}  // namespace g4
