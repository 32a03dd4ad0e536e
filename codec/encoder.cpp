#include <cstring>

#include "codec/bit_writer.h"
#include "codec/changing_elements.h"
#include "codec/g4codec.h"
#include "codec/run_codes.h"

namespace g4 {
namespace {

void putRun(BitWriter& writer, int colour, int32_t run) {
    if (run >= 64) {
        while (run >= longestMakeup) {
            writer.put(extendedMakeupCodes[12]);
            run -= longestMakeup;
        }
        if (run >= 64) {
            const int makeup = run >> 6;  // 1..39
            writer.put(makeup <= 27 ? makeupCodes[colour][makeup - 1]
                                    : extendedMakeupCodes[makeup - 28]);
        }
    }
    writer.put(terminatingCodes[colour][run & 63]);
}

// Writes a horizontal code with its runs, at once for the short runs that most are.
inline void putHorizontal(BitWriter& writer, int colour, int32_t first, int32_t second) {
    if ((first | second) < 64) {
        const Code a = terminatingCodes[colour][first];
        const Code b = terminatingCodes[colour ^ 1][second];
        // The horizontal code is 001: a one before the first run's code.
        const uint32_t bits = ((uint32_t{1} << a.length | a.bits) << b.length) | b.bits;
        writer.put(bits, horizontalCode.length + a.length + b.length);
        return;
    }
    writer.put(horizontalCode);
    putRun(writer, colour, first);
    putRun(writer, colour ^ 1, second);
}

// Writes `count` V0 codes, one bit each.
void putV0Codes(BitWriter& writer, int count) {
    constexpr int chunk = 24;
    for (; count > chunk; count -= chunk) writer.put((1u << chunk) - 1, chunk);
    writer.put((1u << count) - 1, count);
}

// Codes one row against its reference row. Throughout, `c` indexes a1 in the coding list and
// `r` indexes b1 in the reference list; the parity of both is the colour of the run at a0.
void encodeRow(BitWriter& writer, const int32_t* coding, const int32_t* reference, int32_t width) {
    int32_t a0 = -1;
    int c = 0;
    int r = 0;
    while (a0 < width) {
        // Elements the two rows share are V0 codes, one bit each.
        const int shared = c;
        while (coding[c] == reference[r] && coding[c] < width) {
            ++c;
            ++r;
        }
        if (c != shared) {
            putV0Codes(writer, c - shared);
            a0 = coding[c - 1];
        }
        const int32_t a1 = coding[c];
        const int32_t b1 = reference[r];
        const int32_t b2 = reference[r + 1];
        if (b2 < a1) {
            writer.put(passCode);
            a0 = b2;
            r += 2;
            continue;
        }
        const int32_t offset = a1 - b1;
        if (offset >= -3 && offset <= 3) {
            writer.put(verticalCodes[offset + 3]);
            a0 = a1;
            ++c;
            if (a1 >= width) break;
            if (offset < 0) {
                r += reference[r - 1] > a1 ? -1 : 1;
            } else {
                for (++r; reference[r] <= a1;) r += 2;
            }
            continue;
        }
        const int32_t a2 = coding[c + 1];
        putHorizontal(writer, c & 1, a1 - (a0 < 0 ? 0 : a0), a2 - a1);
        a0 = a2;
        c += 2;
        if (a0 >= width) break;
        while (reference[r] <= a0) r += 2;
    }
}

}  // namespace

Status encode(const uint8_t* pixels, std::size_t stride, int32_t width, int32_t height,
              std::vector<uint8_t>& out) {
    if (pixels == nullptr || width <= 0 || width > largestWidth || height <= 0 ||
        stride < static_cast<std::size_t>((width + 7) / 8)) {
        return statusBadArguments;
    }
    ChangeLists lists;
    if (!lists.allocate(width)) return statusNoMemory;

    BitWriter writer(out);
    const std::size_t rowBytes = static_cast<std::size_t>((width + 7) / 8);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + std::size_t(y) * stride;
        // A row like the one above (blank space, most often) is a V0 code for each of its
        // changes and one for the end of the line, and stays the reference.
        if (y > 0 && std::memcmp(row, row - stride, rowBytes) == 0) {
            putV0Codes(writer, lists.referenceCount() + 1);
            continue;
        }
        const int count = findChanges(row, width, lists.coding());
        lists.close(count);
        encodeRow(writer, lists.coding(), lists.reference(), width);
        lists.swap();
    }
    writer.put(endOfLine);
    writer.put(endOfLine);
    writer.flush();
    return statusOk;
}

}  // namespace g4
