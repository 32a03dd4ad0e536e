#include "codec/changing_elements.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "codec/byte_order.h"

namespace g4 {
namespace {}  // namespace

bool ChangeLists::allocate(int32_t width) {
    const std::size_t size = 1 + capacity(width);
    storage_.reset(new (std::nothrow) int32_t[2 * size]);
    if (!storage_) return false;
    std::memset(storage_.get(), 0, 2 * size * sizeof(int32_t));
    width_ = width;
    coding_ = storage_.get() + 1;
    reference_ = coding_ + size;
    coding_[-1] = -1;
    reference_[-1] = -1;
    for (int i = 0; i < trailingSentinels; ++i) reference_[i] = width;
    codingCount_ = 0;
    referenceCount_ = 0;
    return true;
}

namespace {

// The number of set bits, without relying on a population count instruction.
inline int bitCount(uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((bits * 0x0101010101010101u) >> 56);
}

// Appends the positions of the set bits of `differences` (the top bit is pixel `base`),
// left to right, and returns the new count. Takes four bits per step whatever the count, so
// that the loop ends after a predictable number of steps; the entries written past the count
// (three at most) are scratch.
inline int appendChanges(uint64_t differences, int32_t base, int32_t* changes, int count) {
    const int total = count + bitCount(differences);
    int32_t* out = changes + count;
    do {
        for (int i = 0; i < 4; ++i) {
            // `| 1` keeps the count defined once every bit is taken.
            const int offset = __builtin_clzll(differences | 1);
            out[i] = base + offset;
            differences ^= (uint64_t{1} << 63) >> offset;
        }
        out += 4;
    } while (out < changes + total);
    return total;
}

// The last `pixels` (1..63) pixels of a row of `rowBytes` bytes, from the top bit.
inline uint64_t loadTail(const uint8_t* row, int32_t rowBytes, int pixels) {
    const int bytes = (pixels + 7) >> 3;
    if (rowBytes >= 8) {
        // The eight bytes that end the row, shifted so that the tail comes first.
        return loadBigEndian64(row + rowBytes - 8) << (8 * (8 - bytes));
    }
    uint64_t word = 0;
    for (int i = 0; i < bytes; ++i) word |= uint64_t{row[i]} << (56 - 8 * i);
    return word;
}

}  // namespace

int findChanges(const uint8_t* row, int32_t width, int32_t* changes) {
    const int32_t fullWords = width >> 6;
    int count = 0;
    uint64_t carry = 0;       // the last pixel so far, in the top bit
    uint64_t background = 0;  // a word of the colour of the last pixel so far
    for (int32_t index = 0; index < fullWords; ++index) {
        uint64_t raw;
        std::memcpy(&raw, row + index * 8, 8);
        // A word of one colour, the colour before it, holds no change.
        if (raw == background) continue;
        const uint64_t word = inStoredOrder(raw);
        count = appendChanges(word ^ ((word >> 1) | carry), index << 6, changes, count);
        carry = word << 63;
        background = 0 - (word & 1);
    }
    const int tailPixels = width & 63;
    if (tailPixels != 0) {
        const int32_t base = fullWords << 6;
        const uint64_t word = loadTail(row, (width + 7) >> 3, tailPixels);
        const uint64_t valid = ~uint64_t{0} << (64 - tailPixels);
        count = appendChanges((word ^ ((word >> 1) | carry)) & valid, base, changes, count);
    }
    return count;
}

namespace {

// Dense rows, many changes to a word: the row is assembled a word at a time. Every change
// flips the colour of the pixels from it to the end of the word, so a word is the exclusive or
// of one mask per change in it, and a word with no change in it repeats the colour the previous
// word ends with.
class RowPainter {
  public:
    RowPainter(uint8_t* row, int32_t rowBytes) : row_(row), rowBytes_(rowBytes) {}

    void change(int32_t position) {
        const int32_t index = position >> 6;
        if (index != current_) moveTo(index);
        word_ ^= ~uint64_t{0} >> (position & 63);
    }
    // Two changes, most often a black run within one word. The changes ascend, so the first
    // lies in the word being assembled if the second does.
    void changePair(int32_t first, int32_t second) {
        if ((second >> 6) == current_) {
            word_ ^= (~uint64_t{0} >> (first & 63)) ^ (~uint64_t{0} >> (second & 63));
            return;
        }
        change(first);
        change(second);
    }
    // Four changes, with one test when all lie in the word being assembled.
    void changeFour(const int32_t* four) {
        if ((four[3] >> 6) == current_) {
            word_ ^= (~uint64_t{0} >> (four[0] & 63)) ^ (~uint64_t{0} >> (four[1] & 63)) ^
                     (~uint64_t{0} >> (four[2] & 63)) ^ (~uint64_t{0} >> (four[3] & 63));
            return;
        }
        changePair(four[0], four[1]);
        changePair(four[2], four[3]);
    }
    // Stores the word being assembled and the rest of the row, up to `words` words.
    void finish(int32_t words) {
        if (current_ >= words) return;
        const int32_t offset = current_ * 8;
        const uint64_t stored = inStoredOrder(word_);
        std::memcpy(row_ + offset, &stored, std::min<std::size_t>(8, rowBytes_ - offset));
        if (offset + 8 < rowBytes_) {
            std::memset(row_ + offset + 8, static_cast<int>(0 - (word_ & 1)) & 0xFF,
                        static_cast<std::size_t>(rowBytes_ - offset - 8));
        }
    }

  private:
    // Every word left behind lies before the one holding the last pixel, or is that one in a
    // row that fills its last word: all of them are whole.
    void moveTo(int32_t index) {
        storeWord(current_, inStoredOrder(word_));
        const uint64_t colour = 0 - (word_ & 1);
        if (index - current_ > 5) {
            std::memset(row_ + (current_ + 1) * 8, static_cast<int>(colour & 0xFF),
                        static_cast<std::size_t>(index - current_ - 1) * 8);
        } else {
            for (int32_t i = current_ + 1; i < index; ++i) storeWord(i, colour);
        }
        current_ = index;
        word_ = colour;
    }
    void storeWord(int32_t index, uint64_t word) { std::memcpy(row_ + index * 8, &word, 8); }

    uint8_t* row_;
    int32_t rowBytes_;
    int32_t current_ = 0;  // the index of the word being assembled
    uint64_t word_ = 0;    // its pixels, the first in the top bit
};

void paintDense(const int32_t* changes, int count, int32_t width, uint8_t* row) {
    RowPainter painter(row, (width + 7) >> 3);
    int i = 0;
    for (; i + 3 < count; i += 4) painter.changeFour(changes + i);
    for (; i + 1 < count; i += 2) painter.changePair(changes[i], changes[i + 1]);
    if (i < count) painter.change(changes[i]);
    // A row that ends black turns white at its end, which keeps the unused bits white.
    if (count & 1) painter.change(width);
    painter.finish((width + 63) >> 6);
}

// The pixels from `position` to the end of its word, the first pixel of the word in the top bit.
inline uint64_t fromPixel(int32_t position) {
    return ~uint64_t{0} >> (position & 63);
}

inline void storeWord(uint8_t* row, int32_t index, uint64_t pixels) {
    storeBigEndian64(row + std::size_t(index) * 8, pixels);
}

inline void addToWord(uint8_t* row, int32_t index, uint64_t pixels) {
    uint64_t bytes;
    std::memcpy(&bytes, row + std::size_t(index) * 8, 8);
    bytes |= inStoredOrder(pixels);
    std::memcpy(row + std::size_t(index) * 8, &bytes, 8);
}

// Sets the pixels from `black` up to `white` in a row whose words up to `white` are whole.
void setRun(uint8_t* row, int32_t black, int32_t white) {
    if (black >= white) return;
    const int32_t first = black >> 6;
    const int32_t last = white >> 6;
    if (first == last) {
        addToWord(row, first, fromPixel(black) ^ fromPixel(white));
        return;
    }
    addToWord(row, first, fromPixel(black));
    std::memset(row + std::size_t(first + 1) * 8, 0xFF, std::size_t(last - first - 1) * 8);
    if ((white & 63) != 0) addToWord(row, last, ~fromPixel(white));
}

// The pixels from `first` to the end of a word, as the row stores that word: the first pixel
// in the top bit of the first byte.
constexpr uint64_t storedPixelsFrom(int first) {
    return inStoredOrder(~uint64_t{0} >> first);
}

// storedPixelsFrom for every position in a word, looked up so that painting a run needs no
// shift and no word is swapped on its way out.
constexpr std::array<uint64_t, 64> storedPixelTable() {
    std::array<uint64_t, 64> table{};
    for (int i = 0; i < 64; ++i) table[static_cast<std::size_t>(i)] = storedPixelsFrom(i);
    return table;
}

constexpr std::array<uint64_t, 64> storedFrom = storedPixelTable();

// Stores a word of pixels already in the row's byte order.
inline void storeStoredWord(uint8_t* row, int32_t index, uint64_t stored) {
    std::memcpy(row + std::size_t(index) * 8, &stored, 8);
}

// Sparse rows, a few changes to a word: the row is cleared, then each black run is stored.
// The word that the last run ended in stays in a register, so that no run reads the row back;
// the one test on the data, whether a run crosses into another word, rarely passes in text.
void paintRuns(const int32_t* changes, int count, int32_t width, uint8_t* row) {
    const int32_t rowBytes = (width + 7) >> 3;
    std::memset(row, 0, static_cast<std::size_t>(rowBytes));
    const int32_t wholeWords = rowBytes >> 3;
    const int32_t wholeEnd = wholeWords << 6;
    // The runs that end within the whole words come first.
    int wholeRuns = count & ~1;
    while (wholeRuns > 0 && changes[wholeRuns - 1] >= wholeEnd) wholeRuns -= 2;

    uint64_t word = 0;
    int32_t wordIndex = -1;
    for (int i = 0; i < wholeRuns; i += 2) {
        const int32_t black = changes[i];
        const int32_t white = changes[i + 1];
        const int32_t first = black >> 6;
        const int32_t last = white >> 6;
        const uint64_t kept = first == wordIndex ? word : 0;
        const uint64_t fromBlack = storedFrom[static_cast<std::size_t>(black & 63)];
        const uint64_t fromWhite = storedFrom[static_cast<std::size_t>(white & 63)];
        if (first == last) {
            word = kept | (fromBlack ^ fromWhite);
            storeStoredWord(row, first, word);
            wordIndex = first;
            continue;
        }
        storeStoredWord(row, first, kept | fromBlack);
        for (int32_t k = first + 1; k < last; ++k) storeWord(row, k, ~uint64_t{0});
        word = ~fromWhite;
        storeStoredWord(row, last, word);
        wordIndex = last;
    }

    // The rest reach the bytes after the whole words, or the row's end when it ends black.
    uint64_t partial = 0;  // the pixels of those bytes
    for (int i = wholeRuns; i < count; i += 2) {
        const int32_t black = changes[i];
        const int32_t white = i + 1 < count ? changes[i + 1] : width;
        setRun(row, black, std::min(white, wholeEnd));
        const int32_t from = std::max(black, wholeEnd);
        if (from < white) partial |= fromPixel(from) ^ fromPixel(white);
    }
    if (partial == 0) return;
    for (int32_t i = 0; i < (rowBytes & 7); ++i) {
        row[std::size_t(wholeWords) * 8 + i] = static_cast<uint8_t>(partial >> (56 - 8 * i));
    }
}

// Above this many changes per word a row is painted a word at a time.
constexpr int denseChangesPerWord = 8;

}  // namespace

void paintRow(const int32_t* changes, int count, int32_t width, uint8_t* row) {
    if (count == 0) {
        std::memset(row, 0, static_cast<std::size_t>((width + 7) >> 3));
    } else if (count > denseChangesPerWord * ((width + 63) >> 6)) {
        paintDense(changes, count, width, row);
    } else {
        paintRuns(changes, count, width, row);
    }
}

}  // namespace g4
