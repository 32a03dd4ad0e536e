// The modified Huffman run-length codes of ITU-T T.4, shared by the Group 4 encoder and decoder.
#pragma once

#include <cstdint>

namespace g4 {

struct Code {
    uint16_t bits;   // the code, right-aligned
    uint8_t length;  // its length in bits
};

enum Colour : int { white = 0, black = 1 };

// Terminating codes for runs 0..63, indexed by run length.
extern const Code terminatingCodes[2][64];
// Make-up codes for runs 64..1728 in steps of 64, index = run / 64 - 1.
extern const Code makeupCodes[2][27];
// Extended make-up codes shared by both colours, runs 1792..2560, index = (run - 1792) / 64.
extern const Code extendedMakeupCodes[13];

constexpr int longestMakeup = 2560;

// Two-dimensional mode codes.
constexpr Code passCode{0x1, 4};        // 0001
constexpr Code horizontalCode{0x1, 3};  // 001
// Vertical codes indexed by a1 - b1 + 3 (VL3 .. VR3).
constexpr Code verticalCodes[7] = {
    {0x02, 7}, {0x02, 6}, {0x2, 3}, {0x1, 1}, {0x3, 3}, {0x03, 6}, {0x03, 7},
};
constexpr Code endOfLine{0x001, 12};  // 000000000001; two of them make the EOFB

}  // namespace g4
