// Hand-written Group 4 streams for the codec tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oracle {

// Packs a string of '0' and '1' (other characters ignored) into bytes, zero-padded.
inline std::vector<uint8_t> packBits(const std::string& text) {
    std::vector<uint8_t> bytes;
    int used = 0;
    for (char c : text) {
        if (c != '0' && c != '1') continue;
        if (used % 8 == 0) bytes.push_back(0);
        if (c == '1') bytes.back() |= static_cast<uint8_t>(0x80u >> (used % 8));
        ++used;
    }
    return bytes;
}

}  // namespace oracle
