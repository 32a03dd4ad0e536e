#include <memory>
#include <new>
#include <utility>

#include "codec/bit_writer.h"
#include "codec/changing_elements.h"
#include "codec/g4codec.h"
#include "codec/run_codes.h"

namespace g4 {
namespace {

void putRun(BitWriter& writer, int colour, int32_t run) {
    while (run >= longestMakeup) {
        writer.put(extendedMakeupCodes[12]);
        run -= longestMakeup;
    }
    if (run >= 64) {
        const int makeup = run >> 6;  // 1..39
        writer.put(makeup <= 27 ? makeupCodes[colour][makeup - 1]
                                : extendedMakeupCodes[makeup - 28]);
    }
    writer.put(terminatingCodes[colour][run & 63]);
}

// Codes one row against its reference row. Both lists end in sentinels equal to `width`.
void encodeRow(BitWriter& writer, const int32_t* coding, const int32_t* reference, int32_t width) {
    int32_t a0 = -1;
    int colour = white;
    int c = 0;  // index of a1 in the coding line
    int r = 0;  // index of b1 in the reference line
    while (a0 < width) {
        while (coding[c] <= a0) ++c;
        const int32_t a1 = coding[c];
        if (r > 0) --r;
        while (reference[r] <= a0) ++r;
        if ((r & 1) != colour) ++r;
        const int32_t b1 = reference[r];
        const int32_t b2 = reference[r + 1];
        if (b2 < a1) {
            writer.put(passCode);
            a0 = b2;
        } else if (a1 - b1 <= 3 && b1 - a1 <= 3) {
            writer.put(verticalCodes[a1 - b1 + 3]);
            a0 = a1;
            colour ^= 1;
        } else {
            const int32_t a2 = coding[c + 1];
            writer.put(horizontalCode);
            putRun(writer, colour, a1 - (a0 < 0 ? 0 : a0));
            putRun(writer, colour ^ 1, a2 - a1);
            a0 = a2;
        }
    }
}

}  // namespace

Status encode(const uint8_t* pixels, std::size_t stride, int32_t width, int32_t height,
              std::vector<uint8_t>& out) {
    if (pixels == nullptr || width <= 0 || height <= 0 ||
        stride < static_cast<std::size_t>((width + 7) / 8)) {
        return statusBadArguments;
    }
    const int capacity = changeListCapacity(width);
    std::unique_ptr<int32_t[]> lists(new (std::nothrow) int32_t[2 * std::size_t(capacity)]);
    if (!lists) return statusBadArguments;
    int32_t* reference = lists.get();
    int32_t* coding = reference + capacity;
    for (int i = 0; i < sentinelCount; ++i) reference[i] = width;

    BitWriter writer(out);
    for (int32_t y = 0; y < height; ++y) {
        const int count = findChanges(pixels + std::size_t(y) * stride, width, coding);
        for (int i = 0; i < sentinelCount; ++i) coding[count + i] = width;
        encodeRow(writer, coding, reference, width);
        std::swap(coding, reference);
    }
    writer.put(endOfLine);
    writer.put(endOfLine);
    writer.flush();
    return statusOk;
}

}  // namespace g4
