#include "codec/decode_tables.h"

#include <array>

#include "codec/run_codes.h"

namespace g4 {
namespace {

template <std::size_t N>
void addRunCode(std::array<RunEntry, N>& table, int lookupBits, Code code, int run) {
    const int spare = lookupBits - code.length;
    if (spare < 0) return;
    const uint32_t first = uint32_t{code.bits} << spare;
    const RunEntry entry{static_cast<uint16_t>(run << 4 | code.length)};
    for (uint32_t i = 0; i < (1u << spare); ++i) table[first + i] = entry;
}

template <std::size_t N>
std::array<RunEntry, N> buildRunTable(int colour, int lookupBits) {
    std::array<RunEntry, N> table;
    table.fill(RunEntry{0});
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

PairTable buildPairTable(int firstColour) {
    PairTable table;
    table.fill(RunPairEntry{0});
    const int secondColour = firstColour ^ 1;
    for (int first = 0; first < 64; ++first) {
        const Code a = terminatingCodes[firstColour][first];
        for (int second = 0; second < 64; ++second) {
            const Code b = terminatingCodes[secondColour][second];
            const int length = a.length + b.length;
            if (length > pairLookupBits) continue;
            const int spare = pairLookupBits - length;
            const uint32_t bits = (uint32_t{a.bits} << b.length | b.bits) << spare;
            const RunPairEntry entry{static_cast<uint16_t>(first << 10 | second << 4 | length)};
            for (uint32_t i = 0; i < (1u << spare); ++i) table[bits + i] = entry;
        }
    }
    return table;
}

void addModeCode(std::array<ModeEntry, 1 << modeLookupBits>& table, Code code, ModeEntry entry) {
    const int spare = modeLookupBits - code.length;
    const uint32_t first = uint32_t{code.bits} << spare;
    for (uint32_t i = 0; i < (1u << spare); ++i) table[first + i] = entry;
}

std::array<ModeEntry, 1 << modeLookupBits> buildModeTable() {
    std::array<ModeEntry, 1 << modeLookupBits> table;
    table.fill(ModeEntry{Mode::zeros, 0, modeLookupBits});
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

// Splits the bits into whole codes VR1 (011), VL1 (010) and V0 (1) for as long as they last.
// Strings of V0 codes alone, as long as the table holds, are left to the caller (count 0).
VerticalStringTable buildVerticalStringTable() {
    VerticalStringTable table;
    constexpr int bits = verticalStringLookupBits;
    for (uint32_t index = 0; index < table.size(); ++index) {
        VerticalStringEntry entry{0, 0, 0, 0};
        bool onlyV0 = true;
        while (entry.count < verticalStringMax && entry.length < bits) {
            const uint32_t rest = (index << entry.length) & ((1u << bits) - 1);  // top-aligned
            const uint8_t bit = static_cast<uint8_t>(1u << entry.count);
            if (rest >> (bits - 1)) {
                entry.length += 1;
            } else if (bits - entry.length >= 3 && (rest >> (bits - 2)) == 1) {
                if ((rest >> (bits - 3)) & 1) {
                    entry.right |= bit;
                } else {
                    entry.left |= bit;
                }
                entry.length += 3;
                onlyV0 = false;
            } else {
                break;
            }
            ++entry.count;
        }
        if (onlyV0 && entry.count == verticalStringMax) entry = VerticalStringEntry{0, 0, 0, 0};
        table[index] = entry;
    }
    return table;
}

}  // namespace

const VerticalStringEntry* verticalStringTable() {
    static const auto table = buildVerticalStringTable();
    return table.data();
}

const ModeEntry* modeTable() {
    static const auto table = buildModeTable();
    return table.data();
}

const RunEntry* shortRunTable(int colour) {
    static const auto white = buildRunTable<1 << shortLookupBits>(0, shortLookupBits);
    static const auto black = buildRunTable<1 << shortLookupBits>(1, shortLookupBits);
    return colour == 0 ? white.data() : black.data();
}

const RunEntry* fullRunTable(int colour) {
    static const auto white = buildRunTable<1 << whiteLookupBits>(0, whiteLookupBits);
    static const auto black = buildRunTable<1 << blackLookupBits>(1, blackLookupBits);
    return colour == 0 ? white.data() : black.data();
}

const RunPairEntry* runPairTable(int firstColour) {
    static const auto whiteFirst = buildPairTable(0);
    static const auto blackFirst = buildPairTable(1);
    return firstColour == 0 ? whiteFirst.data() : blackFirst.data();
}

}  // namespace g4
