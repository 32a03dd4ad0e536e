// Lookup tables that turn the next bits of a Group 4 stream into a mode or a run length.
#pragma once

#include <cstdint>

namespace g4 {

enum class Mode : uint8_t {
    pass,
    horizontal,
    vertical,   // with an offset a1 - b1
    extension,  // 0000001xxx
    zeros,      // 0000000: an end-of-line code or no code at all
};

struct ModeEntry {
    Mode mode;
    int8_t offset;  // a1 - b1 for vertical modes
    uint8_t length;
};

constexpr int modeLookupBits = 7;

struct RunEntry {
    int16_t run;  // run length, or one of the values below
    uint8_t length;
};

constexpr int16_t runInvalid = -1;
constexpr int16_t runEndOfLine = -2;

constexpr int whiteLookupBits = 12;
constexpr int blackLookupBits = 13;

// Indexed by the next modeLookupBits bits.
const ModeEntry* modeTable();
// Indexed by the next whiteLookupBits / blackLookupBits bits.
const RunEntry* runTable(int colour);
inline int runLookupBits(int colour) {
    return colour == 0 ? whiteLookupBits : blackLookupBits;
}

}  // namespace g4
