#include "codec/decode_tables.h"

#include <array>

#include "codec/run_codes.h"

namespace g4 {
namespace {

// Stores `entry` at every index of a table of `lookupBits` bits that begins with the code
// `bits` of `length` bits; a code longer than the lookup is left out.
template <typename Entry, std::size_t N>
constexpr void fillCode(std::array<Entry, N>& table, int lookupBits, uint32_t bits, int length,
                        Entry entry) {
    const int spare = lookupBits - length;
    if (spare < 0) return;
    const uint32_t first = bits << spare;
    for (uint32_t i = 0; i < (1u << spare); ++i) table[first + i] = entry;
}

template <std::size_t N>
constexpr void addRunCode(std::array<RunEntry, N>& table, int lookupBits, Code code, int run) {
    fillCode(table, lookupBits, code.bits, code.length,
             RunEntry{static_cast<uint16_t>(run << 4 | code.length)});
}

template <std::size_t N>
constexpr std::array<RunEntry, N> buildRunTable(int colour, int lookupBits) {
    std::array<RunEntry, N> table{};
    for (int run = 0; run < 64; ++run) {
        addRunCode(table, lookupBits, terminatingCodes[colour][run], run);
    }
    for (int i = 0; i < 27; ++i) {
        addRunCode(table, lookupBits, makeupCodes[colour][i], 64 * (i + 1));
    }
    for (int i = 0; i < 13; ++i) {
        addRunCode(table, lookupBits, extendedMakeupCodes[i], 1792 + 64 * i);
    }
    return table;
}

using PairTable = std::array<RunPairEntry, 1 << pairLookupBits>;

constexpr PairTable buildPairTable(int firstColour) {
    PairTable table{};
    const int secondColour = firstColour ^ 1;
    for (int first = 0; first < 64; ++first) {
        const Code a = terminatingCodes[firstColour][first];
        for (int second = 0; second < 64; ++second) {
            const Code b = terminatingCodes[secondColour][second];
            const int length = a.length + b.length;
            fillCode(table, pairLookupBits, uint32_t{a.bits} << b.length | b.bits, length,
                     RunPairEntry{static_cast<uint16_t>(first << 10 | second << 4 | length)});
        }
    }
    return table;
}

using WholeRunTable = std::array<WholeRunEntry, 1 << wholeWhiteLookupBits>;

constexpr void addWholeRun(WholeRunTable& table, uint32_t bits, int length, int run, bool partial) {
    fillCode(table, wholeWhiteLookupBits, bits, length,
             WholeRunEntry{static_cast<uint16_t>(run << 5 | (partial ? 16 : 0) | length)});
}

// Make-up codes alone first, so that make-up and terminating codes together overwrite them.
constexpr WholeRunTable buildWholeWhiteRunTable() {
    WholeRunTable table{};
    for (int i = 0; i < 27; ++i) {
        const Code makeup = makeupCodes[white][i];
        addWholeRun(table, makeup.bits, makeup.length, 64 * (i + 1), true);
        for (int run = 0; run < 64; ++run) {
            const Code end = terminatingCodes[white][run];
            addWholeRun(table, uint32_t{makeup.bits} << end.length | end.bits,
                        makeup.length + end.length, 64 * (i + 1) + run, false);
        }
    }
    for (int run = 0; run < 64; ++run) {
        const Code end = terminatingCodes[white][run];
        addWholeRun(table, end.bits, end.length, run, false);
    }
    return table;
}

constexpr void addModeCode(std::array<ModeEntry, 1 << modeLookupBits>& table, Code code,
                           ModeEntry entry) {
    fillCode(table, modeLookupBits, code.bits, code.length, entry);
}

constexpr std::array<ModeEntry, 1 << modeLookupBits> buildModeTable() {
    std::array<ModeEntry, 1 << modeLookupBits> table{};
    for (ModeEntry& entry : table) entry = ModeEntry{Mode::zeros, 0, modeLookupBits};
    addModeCode(table, passCode, ModeEntry{Mode::pass, 0, passCode.length});
    addModeCode(table, horizontalCode, ModeEntry{Mode::horizontal, 0, horizontalCode.length});
    for (int offset = -3; offset <= 3; ++offset) {
        const Code code = verticalCodes[offset + 3];
        addModeCode(table, code,
                    ModeEntry{Mode::vertical, static_cast<int8_t>(offset), code.length});
    }
    addModeCode(table, Code{0x01, 7}, ModeEntry{Mode::extension, 0, 7});
    return table;
}

using VerticalStringTable = std::array<VerticalStringEntry, 1 << verticalStringLookupBits>;

// The vertical code at the top of `rest` (bits long, top-aligned), as an index into
// verticalCodes, or -1 if it begins with none.
constexpr int verticalCodeAt(uint32_t rest, int bits) {
    for (int index = 0; index < 7; ++index) {
        const Code code = verticalCodes[index];
        if (code.length <= bits && (rest >> (bits - code.length)) == code.bits) return index;
    }
    return -1;
}

// Appends a vertical code of `length` bits that sets a1 at b1 + `offset`.
constexpr void addToString(VerticalStringEntry& entry, int offset, int length) {
    const int code = entry.count;
    entry.offsets |= (static_cast<uint32_t>(offset) & 15) << VerticalStringEntry::offsetShift(code);
    if (length == 3) entry.threeBitCodes |= static_cast<uint8_t>(1u << code);
    if (length > 3) entry.longCode = static_cast<uint8_t>((code + 1) | (length - 1) << 4);
    entry.length = static_cast<uint8_t>(entry.length + length);
    ++entry.count;
}

// Splits the bits into whole vertical codes for as long as they last, the first a V0, VR1 or
// VL1. Strings of V0 codes alone, as long as the table holds, are left to the caller (count 0).
constexpr VerticalStringTable buildVerticalStringTable() {
    VerticalStringTable table{};
    constexpr int bits = verticalStringLookupBits;
    for (uint32_t index = 0; index < table.size(); ++index) {
        VerticalStringEntry entry{0, 0, 0, 0, 0};
        bool onlyV0 = true;
        while (entry.count < verticalStringMax && entry.length < bits) {
            const int left = bits - entry.length;
            const uint32_t rest = index & ((1u << left) - 1);
            const int code = verticalCodeAt(rest, left);
            if (code < 0) break;
            const int length = verticalCodes[code].length;
            // The decoder relies on a string holding at most one code longer than three bits,
            // and not beginning with one.
            if (length > 3 && (entry.count == 0 || entry.longCode != 0)) break;
            addToString(entry, code - 3, length);
            onlyV0 = onlyV0 && code == 3;
        }
        if (onlyV0 && entry.count == verticalStringMax) entry = VerticalStringEntry{0, 0, 0, 0, 0};
        table[index] = entry;
    }
    return table;
}

// Every table is a constant expression, built by the compiler from the code tables: no
// decoder waits for them, and none is built twice by threads that decode at once.
constexpr auto modes = buildModeTable();
constexpr auto whiteShortRuns = buildRunTable<1 << shortLookupBits>(white, shortLookupBits);
constexpr auto blackShortRuns = buildRunTable<1 << shortLookupBits>(black, shortLookupBits);
constexpr auto whiteFullRuns = buildRunTable<1 << whiteLookupBits>(white, whiteLookupBits);
constexpr auto blackFullRuns = buildRunTable<1 << blackLookupBits>(black, blackLookupBits);
constexpr auto whiteFirstPairs = buildPairTable(white);
constexpr auto blackFirstPairs = buildPairTable(black);
constexpr auto verticalStrings = buildVerticalStringTable();
constexpr auto wholeWhiteRuns = buildWholeWhiteRunTable();

// The decoder relies on every vertical string holding at most one code longer than three bits,
// and on none beginning with one (see applyVerticalString).
constexpr bool stringsHoldOneLongCodeAtMost() {
    for (const VerticalStringEntry& entry : verticalStrings) {
        int longCodes = 0;
        for (int code = 0; code < entry.count; ++code) {
            const int offset = entry.offset(code);
            if (offset < -1 || offset > 1) ++longCodes;
        }
        if (longCodes > 1) return false;
        if (entry.count > 0 && (entry.longCode & 15) == 1) return false;
        if (longCodes != ((entry.longCode & 15) != 0 ? 1 : 0)) return false;
    }
    return true;
}
static_assert(stringsHoldOneLongCodeAtMost(), "a vertical string holds one long code at most");

}  // namespace

const VerticalStringEntry* verticalStringTable() {
    return verticalStrings.data();
}

const WholeRunEntry* wholeWhiteRunTable() {
    return wholeWhiteRuns.data();
}

const ModeEntry* modeTable() {
    return modes.data();
}

const RunEntry* shortRunTable(int colour) {
    return colour == white ? whiteShortRuns.data() : blackShortRuns.data();
}

const RunEntry* fullRunTable(int colour) {
    return colour == white ? whiteFullRuns.data() : blackFullRuns.data();
}

const RunPairEntry* runPairTable(int firstColour) {
    return firstColour == white ? whiteFirstPairs.data() : blackFirstPairs.data();
}

}  // namespace g4
