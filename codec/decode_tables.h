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

// Four bytes, so that an entry's address is one scaled index.
struct alignas(4) ModeEntry {
    Mode mode;
    int8_t offset;  // a1 - b1 for vertical modes
    uint8_t length;
};

constexpr int modeLookupBits = 7;

// A run code: its run length and its length in bits, packed in 16 bits. Length 0 means that
// the table holds no code for these bits.
struct RunEntry {
    uint16_t packed;
    int32_t run() const { return packed >> 4; }
    int length() const { return packed & 15; }
};

// Codes of at most shortLookupBits bits are found in the short tables, the others (rare in
// real pages) in the full ones.
constexpr int shortLookupBits = 8;
constexpr int whiteLookupBits = 12;
constexpr int blackLookupBits = 13;

// Both runs of a horizontal code in one lookup, when both are terminating codes (runs below 64)
// that together fit in pairLookupBits bits: most pairs in text do. Packed as the first run
// (6 bits), the second run (6 bits) and their length in bits (4 bits); length 0 means that the
// runs must be read one at a time.
struct RunPairEntry {
    uint16_t packed;
    int32_t first() const { return packed >> 10; }
    int32_t second() const { return (packed >> 4) & 63; }
    int length() const { return packed & 15; }
};

constexpr int pairLookupBits = 12;

// A white run of 64 pixels or more, a make-up code and a terminating code, read at once where
// both fit in wholeWhiteLookupBits bits: the long white runs of text lines mostly do. Packed as
// the run (11 bits), a bit set when the terminating code did not fit and is still to be read, and
// the length in bits (4 bits); length 0 means that the bits begin with neither a terminating nor
// a make-up code of white (an extended make-up code, say), which are then read one at a time.
struct WholeRunEntry {
    uint16_t packed;
    int32_t run() const { return packed >> 5; }
    bool partial() const { return (packed & 16) != 0; }
    int length() const { return packed & 15; }
};

constexpr int wholeWhiteLookupBits = 13;

// A string of vertical codes read at once: rows of text are mostly such strings. It begins with
// a V0, VR1 or VL1 code, and holds at most one code longer than three bits (VR2, VL2, VR3 or
// VL3), which the decoder relies on. Indexed by the next verticalStringLookupBits bits; holds the
// longest such string of whole codes within those bits, up to verticalStringMax codes, or none
// (count 0) where those bits begin with no such code or with verticalStringMax V0 codes.
struct VerticalStringEntry {
    uint8_t count;          // the codes in the string, 0..verticalStringMax
    uint8_t length;         // their length in bits
    uint8_t threeBitCodes;  // bit i set: code i is VR1 or VL1
    uint8_t longCode;       // the code of six or seven bits: its index + 1 in the low four bits
                            // and its length - 1 in the high four; 0 if there is none
    // a1 - b1 of every code, four bits each in two's complement: code i (i < 4) in the high half
    // of byte i, code i + 4 in its low half, as the vector check unpacks them.
    uint32_t offsets;
    static constexpr int offsetShift(int code) { return code < 4 ? 8 * code + 4 : 8 * (code - 4); }
    constexpr int offset(int code) const {
        const int nibble = static_cast<int>((offsets >> offsetShift(code)) & 15);
        return nibble < 8 ? nibble : nibble - 16;
    }
};

constexpr int verticalStringLookupBits = 11;
constexpr int verticalStringMax = 8;

// Indexed by the next modeLookupBits bits.
const ModeEntry* modeTable();
// Indexed by the next shortLookupBits bits.
const RunEntry* shortRunTable(int colour);
// Indexed by the next fullLookupBits(colour) bits.
const RunEntry* fullRunTable(int colour);
// Indexed by the next pairLookupBits bits; `firstColour` is the colour of the first run.
const RunPairEntry* runPairTable(int firstColour);
// Indexed by the next verticalStringLookupBits bits.
const VerticalStringEntry* verticalStringTable();
// Indexed by the next wholeWhiteLookupBits bits.
const WholeRunEntry* wholeWhiteRunTable();
inline int fullLookupBits(int colour) {
    return colour == 0 ? whiteLookupBits : blackLookupBits;
}

}  // namespace g4
