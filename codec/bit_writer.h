// Appends codes most significant bit first to a byte vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/byte_order.h"
#include "codec/run_codes.h"

namespace g4 {

class BitWriter {
  public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out), start_(out.size()) {
        used_ = start_;
    }

    // Codes are at most 32 bits long.
    void put(uint32_t bits, int length) {
        pending_ = (pending_ << length) | bits;
        count_ += length;
        if (count_ >= 32) {
            count_ -= 32;
            if (used_ + 4 > out_.size()) grow();
            storeBigEndian32(out_.data() + used_, static_cast<uint32_t>(pending_ >> count_));
            used_ += 4;
        }
    }
    void put(Code code) { put(code.bits, code.length); }

    // Writes the bits still pending, padded with zero bits to the byte boundary, and trims
    // the vector to what was written.
    void flush() {
        out_.resize(used_);
        while (count_ > 0) {
            const int shift = count_ - 8;
            out_.push_back(
                static_cast<uint8_t>(shift >= 0 ? pending_ >> shift : pending_ << -shift));
            count_ = shift > 0 ? shift : 0;
        }
        pending_ = 0;
        used_ = out_.size();
    }

  private:
    void grow() { out_.resize(out_.size() + (out_.size() - start_) + 4096); }

    std::vector<uint8_t>& out_;
    std::size_t start_;
    std::size_t used_;
    uint64_t pending_ = 0;
    int count_ = 0;
};

}  // namespace g4
