// The decoder's reading loop, for the files that compile its builds (decode_variants.h). It
// lies in an unnamed namespace on purpose: every build compiles a copy of its own with the
// flags of its file, so that no build's code is shared with another compiled for other
// processor features. (The codec's other headers hold no code that counts leading zeros, which
// is all that -mlzcnt changes; keep it so, or put such code in here.)
#pragma once

#include <cstring>

#include "codec/bit_reader.h"
#include "codec/changing_elements.h"
#include "codec/codec_assert.h"
#include "codec/decode_tables.h"
#include "codec/g4codec.h"
#include "codec/run_codes.h"
#include "codec/vertical_string_check.h"

namespace g4 {
namespace {

// Bits ensured before each code: enough for any mode code and, after a horizontal code, the
// lookup of both runs.
constexpr int stepBits = 16;
static_assert(horizontalCode.length + pairLookupBits <= stepBits, "a run pair lookup fits");

constexpr uint32_t uncompressedModeCode = 0x0F;  // 0000001111
constexpr int uncompressedModeLength = 10;

// Reports a code that could not be read: it is corrupt, unless it reaches past the data.
Status unreadable(const BitReader& reader, int length) {
    return reader.wouldOverrun(length) ? statusDataEndedEarly : statusInvalidCode;
}

struct Tables {
    const ModeEntry* modes = modeTable();
    const RunEntry* shortRuns[2] = {shortRunTable(0), shortRunTable(1)};
    const RunEntry* fullRuns[2] = {fullRunTable(0), fullRunTable(1)};
    const RunPairEntry* runPairs[2] = {runPairTable(0), runPairTable(1)};
    const VerticalStringEntry* verticalStrings = verticalStringTable();
    const WholeRunEntry* wholeWhiteRuns = wholeWhiteRunTable();
};

// Reads one run of `colour`: make-up codes, then a terminating code. Runs longer than the
// line are refused as soon as they are, so the loop is bounded by the width. A white run most
// often takes one lookup, whatever its length; the loop reads what that leaves.
inline Status readRun(BitReader& reader, const Tables& tables, int colour, int32_t limit,
                      int32_t& run) {
    run = 0;
    if (colour == white) {
        reader.ensure(wholeWhiteLookupBits);
        const WholeRunEntry whole = tables.wholeWhiteRuns[reader.peek(wholeWhiteLookupBits)];
        // A run past the line end is read code by code below, so that it is refused at the
        // code that takes it there, as in any other run.
        if (whole.length() != 0 && whole.run() <= limit) {
            reader.skip(whole.length());
            run = whole.run();
            if (!whole.partial()) return statusOk;
        }
    }
    for (;;) {
        reader.ensure(blackLookupBits);
        RunEntry entry = tables.shortRuns[colour][reader.peek(shortLookupBits)];
        if (entry.length() == 0) {
            const int bits = fullLookupBits(colour);
            entry = tables.fullRuns[colour][reader.peek(bits)];
            if (entry.length() == 0) return unreadable(reader, bits);
        }
        reader.skip(entry.length());
        run += entry.run();
        if (run > limit) return statusRunPastLineEnd;
        if (entry.run() < 64) return statusOk;
    }
}

// Reads the two runs of a horizontal code one at a time, the first of `firstColour`.
template <int firstColour>
inline Status readRunPair(BitReader& reader, const Tables& tables, int32_t limit, int32_t& first,
                          int32_t& second) {
    const Status status = readRun(reader, tables, firstColour, limit, first);
    if (status != statusOk) return status;
    return readRun(reader, tables, firstColour ^ 1, limit - first, second);
}

// Appends a changing element; one at the position of the last cancels it (a run of length
// zero), which keeps the list strictly ascending and so never longer than the row.
inline void addChange(int32_t* changes, int& count, int32_t position, int32_t width) {
    if (position >= width) return;
    G4_ASSERT(count == 0 || position >= changes[count - 1]);
    if (count > 0 && changes[count - 1] == position) {
        --count;
    } else {
        changes[count++] = position;
    }
}

// Reads a code that begins with seven zero bits: an EOFB at the start of a row ends the image
// early; anything else there is corrupt. The EOFB is longer than the bits each step ensures:
// without more, a window short of it would take a corrupt code for the data's end.
Status readZeros(BitReader& reader, bool atRowStart) {
    constexpr int eofbLength = 2 * endOfLine.length;
    constexpr uint32_t eofb = (endOfLine.bits << endOfLine.length) | endOfLine.bits;
    reader.ensure(eofbLength);
    if (atRowStart && reader.peek(eofbLength) == eofb) return statusDataEndedEarly;
    return unreadable(reader, atRowStart ? eofbLength : endOfLine.length);
}

// The length in bits of the first `codes` codes of a vertical string.
inline int verticalStringLength(const VerticalStringEntry& string, int codes) {
    // One bit for a V0 code, three for VR1 and VL1, six or seven for the one longer code.
    uint32_t threeBitCodes = string.threeBitCodes & ((1u << codes) - 1);
    threeBitCodes -= (threeBitCodes >> 1) & 0x55;
    threeBitCodes = (threeBitCodes & 0x33) + ((threeBitCodes >> 2) & 0x33);
    threeBitCodes = (threeBitCodes + (threeBitCodes >> 4)) & 0x0F;
    const int longCode = string.longCode & 15;  // its index + 1
    const int longExtra = longCode != 0 && longCode <= codes ? (string.longCode >> 4) : 0;
    return codes + 2 * static_cast<int>(threeBitCodes) + longExtra;
}

// Ends the row at code `codes` of a vertical string, which sets a1 at the line end, the codes
// before it applied; returns the bits of all of them.
inline int endRow(const VerticalStringEntry& string, int codes, int32_t width, int32_t& a0,
                  int& count) {
    count += codes;
    a0 = width;
    return verticalStringLength(string, codes + 1);
}

// What the check of a string takes for granted (badCodesOneByOne): no code whose a1 is stored
// behind `count` lies left of the reference element before its b1. (Past the list's elements
// every b1 is the line end, the sentinels, whatever lies before it.)
inline bool codesStayRightOfElementBeforeB1(const int32_t* reference, int referenceCount, int r,
                                            const int32_t* changes, int count, int codes) {
    for (int i = 0; i < codes && r + i - 1 < referenceCount; ++i) {
        if (changes[count + i] < reference[r + i - 1]) return false;
    }
    return true;
}

// Applies a string of vertical codes at once, as far as each code moves b1 to the next element
// of the reference list, the usual case: then code i sets a1 to reference[r + i] plus its
// offset. Returns the bits of the codes applied. The code that stops the string is then read on
// its own (0 is returned when that is the first), unless it sets a1 at the line end, which ends
// the row here, or on the element after its b1, which is applied here too.
template <bool byVectors>
inline int applyVerticalString(const VerticalStringEntry& string, const int32_t* reference,
                               int referenceCount, int32_t width, int& r, int32_t& a0,
                               int32_t* changes, int& count) {
    // The vector check writes eight entries whatever the string's length.
    G4_ASSERT(static_cast<std::size_t>(count) + verticalStringMax <= ChangeLists::capacity(width));
    const int badCodes = byVectors ? badCodesByVectors(string, reference, r, a0, changes, count)
                                   : badCodesOneByOne(string, reference, r, a0, changes, count);
    G4_ASSERT(codesStayRightOfElementBeforeB1(
        reference, referenceCount, r, changes, count,
        badCodes == 0 ? string.count : __builtin_ctz(static_cast<unsigned>(badCodes))));
    int good = string.count;
    int length = string.length;
    // A string that reaches past the elements of the reference most often ends the row. The
    // counts tell that long before the check is done, so such strings are taken apart first:
    // a wrong guess about the row's end is then found early. Their codes are applied as any
    // others, so the first path repeats the last lines on purpose.
    if (r + good > referenceCount || badCodes != 0) {
        if (badCodes == 0) {
            count += good;
            r += good;
            a0 = changes[count - 1];
            return length;
        }
        good = __builtin_ctz(static_cast<unsigned>(badCodes));
        const int32_t a1 = changes[count + good];
        if (a1 == width) return endRow(string, good, width, a0, count);
        // A code that sets a1 on the element after b1, the end of a short run, moves b1 on
        // three: in rows of rotated text the commonest code that stops a string. That a1 lies
        // right of a0, as b1 does.
        if (a1 == reference[r + good + 1]) {
            count += good + 1;
            r += good + 3;
            a0 = a1;
            return verticalStringLength(string, good + 1);
        }
        if (good == 0) return 0;
        length = verticalStringLength(string, good);
    }
    count += good;
    r += good;
    a0 = changes[count - 1];
    return length;
}

// Reads a string of V0 codes (one bit each), which copies as many elements of the reference
// list: each sets a1 = b1, and the next b1 is the next element there. Returns true if the
// string ends the row.
inline bool copyV0String(BitReader& reader, const int32_t* reference, int referenceCount,
                         int32_t width, int& r, int32_t& a0, int32_t* changes, int& count) {
    // Counted within the bits loaded: the stop bit lies just behind them.
    const uint64_t stop = uint64_t{1} << (63 - reader.available());
    const int ones = __builtin_clzll(~reader.window() | stop);
    // Past the elements left the list holds `width`: the first code past them sets a1 at the
    // line end, which ends the row.
    const int left = r < referenceCount ? referenceCount - r : 0;
    const int copied = ones <= left ? ones : left;
    // One block holds most strings; the block is copied whatever their length, so that the
    // copy costs no branch.
    int i = 0;
    do {
        std::memcpy(changes + count + i, reference + r + i,
                    ChangeLists::copyMargin * sizeof(int32_t));
        i += ChangeLists::copyMargin;
    } while (i < copied);
    // The blocks overshoot into the margin behind each list, never past it.
    G4_ASSERT(r + i <= referenceCount + ChangeLists::trailingSentinels + ChangeLists::copyMargin);
    G4_ASSERT(static_cast<std::size_t>(count) + i <= ChangeLists::capacity(width));
    count += copied;
    if (ones > left) {
        reader.skip(copied + 1);
        return true;
    }
    r += ones;
    reader.skip(ones);
    a0 = reference[r - 1];
    return false;
}

// Decodes one row against its reference row of `referenceCount` elements. Throughout, `r`
// indexes b1 in the reference list: the first element right of a0 whose parity is the colour of
// the run at a0.
template <bool byVectors>
inline Status decodeRow(BitReader& reader, const Tables& tables, const int32_t* reference,
                        int referenceCount, int32_t width, int32_t* changes, int& count) {
    // The loop reads around b1 without bounds checks: the sentinels bound it.
    G4_ASSERT(referenceCount <= width &&
              ChangeLists::hasSentinels(reference, referenceCount, width));
    int32_t a0 = -1;
    int r = 0;
    count = 0;
    while (a0 < width) {
        G4_ASSERT(r >= 0 && r < referenceCount + ChangeLists::trailingSentinels);
        G4_ASSERT(count <= width);
        reader.ensure(stepBits);
        const uint64_t window = reader.window();
        if (window >= uint64_t{1} << 62) {
            // A V0 code (1) or VR1 or VL1 (01x), most often with more of them behind.
            const VerticalStringEntry& string =
                tables.verticalStrings[window >> (64 - verticalStringLookupBits)];
            const int length = string.count == 0 ? 0
                                                 : applyVerticalString<byVectors>(
                                                       string, reference, referenceCount, width, r,
                                                       a0, changes, count);
            if (length != 0) {
                reader.skip(length);
                continue;
            }
            if (window >> 63) {
                if (copyV0String(reader, reference, referenceCount, width, r, a0, changes, count)) {
                    return statusOk;
                }
                continue;
            }
        }
        const ModeEntry entry = tables.modes[window >> (64 - modeLookupBits)];
        const int32_t start = a0 < 0 ? 0 : a0;
        // Horizontal and pass codes are told from the bits, and skipped by their one length:
        // neither waits for the mode entry, which only the other codes need, so the bits
        // behind are looked up and a wrong guess about the mode is found sooner.
        if ((window >> (64 - horizontalCode.length)) == horizontalCode.bits) {
            reader.skip(horizontalCode.length);
            int32_t first = 0;
            int32_t second = 0;
            const RunPairEntry pair = tables.runPairs[r & 1][reader.peek(pairLookupBits)];
            // Runs past the line end are read one at a time, which refuses them at the code
            // that takes them there.
            if (pair.length() != 0 && pair.first() + pair.second() <= width - start) {
                reader.skip(pair.length());
                first = pair.first();
                second = pair.second();
            } else {
                // One branch on the colours, so that each run is read by code for its colour.
                const Status status =
                    (r & 1) == white
                        ? readRunPair<white>(reader, tables, width - start, first, second)
                        : readRunPair<black>(reader, tables, width - start, first, second);
                if (status != statusOk) return status;
            }
            addChange(changes, count, start + first, width);
            addChange(changes, count, start + first + second, width);
            a0 = start + first + second;
            if (a0 < width) {
                // Most pairs end before b1 or before the next element of its colour; the first
                // step is taken without a branch.
                r += reference[r] <= a0 ? 2 : 0;
                while (reference[r] <= a0) r += 2;
            }
        } else if ((window >> (64 - passCode.length)) == passCode.bits) {
            reader.skip(passCode.length);
            a0 = reference[r + 1];
            r += 2;
        } else if (entry.mode == Mode::vertical) {
            reader.skip(entry.length);
            const int32_t a1 = reference[r] + entry.offset;
            if (a1 < start || a1 >= width) {
                return a1 == width ? statusOk : statusRunPastLineEnd;
            }
            // The next b1 is the element before b1 if a1 moved left of it, else the next of
            // its colour right of a1: most often one behind b1, at times three. Both are
            // chosen from elements loaded at once, so that no load waits on another.
            const int32_t* b = reference + r;
            r += b[-1] > a1 ? -1 : (b[1] <= a1 ? 3 : 1);
            // Further only if the element three behind b1 lies at or left of a1 too.
            if (b[3] <= a1) {
                while (reference[r] <= a1) r += 2;
            }
            addChange(changes, count, a1, width);
            a0 = a1;
        } else if (entry.mode == Mode::extension) {
            if (reader.peek(uncompressedModeLength) == uncompressedModeCode) {
                return reader.wouldOverrun(uncompressedModeLength) ? statusDataEndedEarly
                                                                   : statusUncompressedMode;
            }
            return unreadable(reader, uncompressedModeLength);
        } else {
            return readZeros(reader, a0 < 0 && count == 0);
        }
    }
    return statusOk;
}

void clearRows(uint8_t* pixels, std::size_t stride, int32_t width, int32_t from, int32_t to) {
    for (int32_t y = from; y < to; ++y) {
        std::memset(pixels + std::size_t(y) * stride, 0, static_cast<std::size_t>((width + 7) / 8));
    }
}

// Says how far a decode got, where the caller asked; only ever at the end of a decode.
void reportProgress(DecodeProgress* progress, int32_t rows, const BitReader& reader,
                    const uint8_t* data) {
    if (progress == nullptr) return;
    progress->rows = rows;
    progress->bitsRead = data ? reader.bitsConsumed(data) : 0;
}

// Decodes every row into `pixels` + y * `stride`; a stride of 0 paints every row over the
// first, which checks a stream with one row of memory (the reference line lives in the lists).
template <bool byVectors>
inline Status decodeRows(const uint8_t* data, std::size_t size, int32_t width, int32_t height,
                         uint8_t* pixels, std::size_t stride, DecodeProgress* progress) {
    if (progress) *progress = DecodeProgress{};
    ChangeLists lists;
    if (!lists.allocate(width)) {
        clearRows(pixels, stride, width, 0, height);
        return statusNoMemory;
    }

    BitReader reader(data, size);
    const Tables tables;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + std::size_t(y) * stride;
        // A white row below a white row, the commonest row of text pages, is one V0 code:
        // the reference list stays empty. (A one bit is never one supplied past the end.)
        if (lists.referenceCount() == 0 && reader.nextBit()) {
            reader.skip(1);
            std::memset(row, 0, static_cast<std::size_t>((width + 7) / 8));
            continue;
        }
        int count = 0;
        Status status = decodeRow<byVectors>(reader, tables, lists.reference(),
                                             lists.referenceCount(), width, lists.coding(), count);
        // Whatever went wrong after the data ran out is the data's end.
        if (reader.overrun()) status = statusDataEndedEarly;
        if (status != statusOk) {
            clearRows(pixels, stride, width, y, height);
            reportProgress(progress, y, reader, data);
            return status;
        }
        paintRow(lists.coding(), count, width, row);
        lists.close(count);
        lists.swap();
    }
    reportProgress(progress, height, reader, data);
    return statusOk;
}

template <bool byVectors>
inline Status decodeImage(const uint8_t* data, std::size_t size, int32_t width, int32_t height,
                          uint8_t* pixels, std::size_t stride, DecodeProgress* progress) {
    if (progress) *progress = DecodeProgress{};
    if (pixels == nullptr || (data == nullptr && size != 0) || width <= 0 || width > largestWidth ||
        height <= 0 || stride < (static_cast<std::size_t>(width) + 7) / 8) {
        return statusBadArguments;
    }
    return decodeRows<byVectors>(data, size, width, height, pixels, stride, progress);
}

}  // namespace

}  // namespace g4
