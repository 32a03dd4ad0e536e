// The reference decoder. It reads a stream as T.6 describes it and keeps no state beyond what
// T.6 names: the changing elements of the reference line, the pixels of the coding line, a0 and
// the colour of the run at a0. Its code tables are its own, written as T.4 and T.6 print them.
//
// On damaged data it follows three rules, the fast decoder's:
// - A code is taken (its bits count as read) when it is carried out. A code that leads outside
//   the line is taken, then refused; bits that begin no code, or a code that may not stand there,
//   are not taken.
// - Bits that begin no code are blamed on the end of the data when it ends within the longest
//   code they could begin; otherwise they are an invalid code.
// - A code that reaches past the end of the data ends the decoding there: the data ended early,
//   whatever the code would have done.
#include "codec/reference_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace g4 {
namespace reference {
namespace {

constexpr int white = 0;
constexpr int black = 1;

// ---- The codes ----

// Run lengths (T.4): terminating codes for runs 0 to 63, indexed by the run.
const char* const whiteTerminatingCodes[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};
const char* const blackTerminatingCodes[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};
// Make-up codes for runs of 64 to 1728 in steps of 64: code i stands for 64 * (i + 1).
const char* const whiteMakeupCodes[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};
const char* const blackMakeupCodes[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
};
// Make-up codes of both colours for runs of 1792 to 2560: code i stands for 1792 + 64 * i.
const char* const extendedMakeupCodes[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};

// The coding modes (T.6), each with its code.
enum class Mode {
    pass,
    horizontal,
    vertical,      // a1 = b1 + offset
    uncompressed,  // the extension code that enters uncompressed mode
    extension,     // the other extension codes, which no mode is assigned to
    endOfLine,     // EOL: in this stream only twice over, as EOFB
};

struct ModeCode {
    const char* bits;
    Mode mode;
    int offset;
};

const ModeCode modeCodes[] = {
    {"0001", Mode::pass, 0},
    {"001", Mode::horizontal, 0},
    {"1", Mode::vertical, 0},
    {"011", Mode::vertical, 1},
    {"000011", Mode::vertical, 2},
    {"0000011", Mode::vertical, 3},
    {"010", Mode::vertical, -1},
    {"000010", Mode::vertical, -2},
    {"0000010", Mode::vertical, -3},
    {"0000001000", Mode::extension, 0},
    {"0000001001", Mode::extension, 0},
    {"0000001010", Mode::extension, 0},
    {"0000001011", Mode::extension, 0},
    {"0000001100", Mode::extension, 0},
    {"0000001101", Mode::extension, 0},
    {"0000001110", Mode::extension, 0},
    {"0000001111", Mode::uncompressed, 0},
    {"000000000001", Mode::endOfLine, 0},
};

const char* const endOfFacsimileBlock = "000000000001000000000001";  // EOFB: two EOLs
constexpr int endOfLineLength = 12;
constexpr int endOfFacsimileBlockLength = 24;

// ---- Reading codes ----

// The bits of the stream, most significant bit of each byte first; past its end, zero bits.
class BitSource {
  public:
    BitSource(const uint8_t* data, std::size_t size) : data_(data), end_(uint64_t{size} * 8) {}

    // The bit `ahead` places after the next one.
    int peek(uint64_t ahead) const {
        const uint64_t at = position_ + ahead;
        if (at >= end_) return 0;
        return (data_[at / 8] >> (7 - at % 8)) & 1;
    }
    bool beginsWith(const char* bits) const {
        for (uint64_t i = 0; bits[i] != '\0'; ++i) {
            if (peek(i) != bits[i] - '0') return false;
        }
        return true;
    }
    void take(int bits) { position_ += static_cast<uint64_t>(bits); }
    // True once a bit taken lay beyond the end of the data.
    bool pastEnd() const { return position_ > end_; }
    // True if the next `bits` bits reach beyond the end of the data.
    bool endsWithin(int bits) const { return position_ + static_cast<uint64_t>(bits) > end_; }
    // The bits taken, those beyond the end of the data not counted.
    std::size_t bitsRead() const {
        return static_cast<std::size_t>(position_ < end_ ? position_ : end_);
    }

  private:
    const uint8_t* data_;
    uint64_t end_;
    uint64_t position_ = 0;
};

// A binary tree of codes. A code is read by following the tree from its root, one bit at a
// time, until a leaf, which holds the code's value; bits that lead off the tree begin no code.
class CodeTree {
  public:
    CodeTree() : nodes_(1) {}

    void add(const char* bits, int value) {
        int node = 0;
        int length = 0;
        for (; bits[length] != '\0'; ++length) {
            const int bit = bits[length] - '0';
            if (nodes_[node].next[bit] < 0) {
                nodes_[node].next[bit] = static_cast<int>(nodes_.size());
                nodes_.push_back(Node{});
            }
            node = nodes_[node].next[bit];
        }
        nodes_[node].value = value;
        if (length > longest_) longest_ = length;
    }

    struct Match {
        int value;
        int length;  // 0: the bits begin no code
    };
    // The code that the next bits begin with; they are not taken.
    Match find(const BitSource& bits) const {
        int node = 0;
        for (int length = 1;; ++length) {
            node = nodes_[node].next[bits.peek(static_cast<uint64_t>(length - 1))];
            if (node < 0) return Match{0, 0};
            if (nodes_[node].value >= 0) return Match{nodes_[node].value, length};
        }
    }
    // The length of the longest code in the tree.
    int longest() const { return longest_; }

  private:
    struct Node {
        int next[2] = {-1, -1};
        int value = -1;  // set at leaves only
    };
    std::vector<Node> nodes_;
    int longest_ = 0;
};

struct CodeTrees {
    CodeTree modes;    // values: indexes into modeCodes
    CodeTree runs[2];  // by colour; values: run lengths
};

CodeTrees buildCodeTrees() {
    CodeTrees trees;
    for (std::size_t i = 0; i < sizeof(modeCodes) / sizeof(modeCodes[0]); ++i) {
        trees.modes.add(modeCodes[i].bits, static_cast<int>(i));
    }
    for (int run = 0; run < 64; ++run) {
        trees.runs[white].add(whiteTerminatingCodes[run], run);
        trees.runs[black].add(blackTerminatingCodes[run], run);
    }
    for (int i = 0; i < 27; ++i) {
        trees.runs[white].add(whiteMakeupCodes[i], 64 * (i + 1));
        trees.runs[black].add(blackMakeupCodes[i], 64 * (i + 1));
    }
    for (int i = 0; i < 13; ++i) {
        trees.runs[white].add(extendedMakeupCodes[i], 1792 + 64 * i);
        trees.runs[black].add(extendedMakeupCodes[i], 1792 + 64 * i);
    }
    return trees;
}

const CodeTrees& codeTrees() {
    static const CodeTrees trees = buildCodeTrees();
    return trees;
}

// ---- Decoding ----

// The changing elements of the reference line: the pixels whose colour differs from the one
// before, the first pixel being compared with an imaginary white one. Element i is the first
// pixel of a black run when i is even, of a white run when it is odd.
class ReferenceLine {
  public:
    ReferenceLine(const std::vector<int32_t>& changes, int32_t width)
        : changes_(changes), width_(width) {}

    struct Elements {
        int32_t b1;
        int32_t b2;
    };
    // b1: the first changing element right of a0 whose colour is the opposite of a0's colour;
    // b2: the next changing element right of b1. Where the line holds none, the imaginary one
    // just past its end. a0 never moves left, so the search goes on from where it last stopped.
    Elements below(int32_t a0, int colour) {
        while (next_ < changes_.size() && changes_[next_] <= a0) ++next_;
        std::size_t b1 = next_;
        if (colourAt(b1) == colour) ++b1;
        return Elements{element(b1), element(b1 + 1)};
    }

  private:
    static int colourAt(std::size_t index) { return index % 2 == 0 ? black : white; }
    int32_t element(std::size_t index) const {
        return index < changes_.size() ? changes_[index] : width_;
    }

    const std::vector<int32_t>& changes_;
    int32_t width_;
    std::size_t next_ = 0;  // the first element right of the last a0
};

// Decodes one coding line: the colour of each of its pixels into `line`.
class CodingLine {
  public:
    CodingLine(BitSource& bits, const CodeTrees& trees, const std::vector<int32_t>& above,
               int32_t width, std::vector<uint8_t>& line)
        : bits_(bits), trees_(trees), reference_(above, width), width_(width), line_(line) {}

    Status decode() {
        while (a0_ < width_) {
            const Status status = decodeMode();
            if (status != statusOk) return status;
        }
        return statusOk;
    }

  private:
    // a0 lies on the imaginary white element before the line until the first code is done.
    bool atLineStart() const { return a0_ < 0; }
    // The first pixel of the run at a0.
    int32_t runStart() const { return atLineStart() ? 0 : a0_; }

    Status decodeMode() {
        // An EOFB where a line begins ends the data before the last line.
        if (atLineStart() && bits_.beginsWith(endOfFacsimileBlock)) return statusDataEndedEarly;
        const CodeTree::Match code = trees_.modes.find(bits_);
        if (code.length == 0 || modeCodes[code.value].mode == Mode::endOfLine) {
            // Seven zero bits begin an EOL, which may stand only as the first half of an EOFB
            // where a line begins.
            return notACode(atLineStart() ? endOfFacsimileBlockLength : endOfLineLength);
        }
        const ModeCode& mode = modeCodes[code.value];
        if (mode.mode == Mode::uncompressed || mode.mode == Mode::extension) {
            if (bits_.endsWithin(code.length)) return statusDataEndedEarly;
            return mode.mode == Mode::uncompressed ? statusUncompressedMode : statusInvalidCode;
        }
        if (!take(code.length)) return statusDataEndedEarly;
        switch (mode.mode) {
            case Mode::pass:
                return pass();
            case Mode::horizontal:
                return horizontal();
            default:
                return vertical(mode.offset);
        }
    }

    // Pass mode: b2 lies left of a1. The run at a0 goes on up to the pixel below b2, which
    // becomes a0; the colour stays.
    Status pass() {
        const ReferenceLine::Elements b = reference_.below(a0_, colour_);
        paint(runStart(), b.b2, colour_);
        a0_ = b.b2;
        return statusOk;
    }

    // Vertical mode: a1 lies at b1 + offset, at most three pixels from b1. The run at a0 ends
    // at a1, which becomes a0, and the colour changes.
    Status vertical(int offset) {
        const ReferenceLine::Elements b = reference_.below(a0_, colour_);
        const int32_t a1 = b.b1 + offset;
        // a1 may not lie left of a0 nor past the line's end. On a0 itself it ends a run of no
        // pixels: no code of a valid stream does that, and it does no harm.
        if (a1 < runStart() || a1 > width_) return statusRunPastLineEnd;
        paint(runStart(), a1, colour_);
        a0_ = a1;
        colour_ ^= 1;
        return statusOk;
    }

    // Horizontal mode: the runs a0a1 and a1a2 follow as run-length codes, the first of a0's
    // colour. a2 becomes a0; the colour stays.
    Status horizontal() {
        const int32_t start = runStart();
        int32_t first = 0;
        Status status = readRun(colour_, width_ - start, first);
        if (status != statusOk) return status;
        int32_t second = 0;
        status = readRun(colour_ ^ 1, width_ - start - first, second);
        if (status != statusOk) return status;
        const int32_t a1 = start + first;
        const int32_t a2 = a1 + second;
        paint(start, a1, colour_);
        paint(a1, a2, colour_ ^ 1);
        a0_ = a2;
        return statusOk;
    }

    // A run of `colour`: make-up codes (64 pixels and more), then one terminating code (0 to 63
    // pixels). A run longer than the `room` left on the line is refused at the code that makes
    // it so.
    Status readRun(int colour, int32_t room, int32_t& run) {
        const CodeTree& tree = trees_.runs[colour];
        int64_t length = 0;
        for (;;) {
            const CodeTree::Match code = tree.find(bits_);
            if (code.length == 0) return notACode(tree.longest());
            if (!take(code.length)) return statusDataEndedEarly;
            length += code.value;
            if (length > room) return statusRunPastLineEnd;
            if (code.value < 64) break;
        }
        run = static_cast<int32_t>(length);
        return statusOk;
    }

    // Takes a code; false if it reaches past the end of the data.
    bool take(int length) {
        bits_.take(length);
        return !bits_.pastEnd();
    }
    // Bits that begin no code, where the longest code possible has `longest` bits.
    Status notACode(int longest) const {
        return bits_.endsWithin(longest) ? statusDataEndedEarly : statusInvalidCode;
    }
    void paint(int32_t from, int32_t to, int colour) {
        std::fill(line_.begin() + from, line_.begin() + to, static_cast<uint8_t>(colour));
    }

    BitSource& bits_;
    const CodeTrees& trees_;
    ReferenceLine reference_;
    int32_t width_;
    std::vector<uint8_t>& line_;
    int32_t a0_ = -1;
    int colour_ = white;
};

// The changing elements of a decoded line: from each pixel to the next of the other colour.
void findChangingElements(const std::vector<uint8_t>& line, std::vector<int32_t>& changes) {
    changes.clear();
    const uint8_t* pixel = line.data();
    const uint8_t* const end = line.data() + line.size();
    int colour = white;
    for (;;) {
        const void* change = std::memchr(pixel, colour ^ 1, static_cast<std::size_t>(end - pixel));
        if (change == nullptr) return;
        pixel = static_cast<const uint8_t*>(change);
        changes.push_back(static_cast<int32_t>(pixel - line.data()));
        colour ^= 1;
    }
}

std::size_t rowBytes(int32_t width) {
    return (static_cast<std::size_t>(width) + 7) / 8;
}

// Sets the pixels from `from` up to `to` black, whole bytes at once where it can.
void setBlack(uint8_t* row, int32_t from, int32_t to) {
    int32_t x = from;
    for (; x < to && x % 8 != 0; ++x) row[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    for (; x + 8 <= to; x += 8) row[x / 8] = 0xFF;
    for (; x < to; ++x) row[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
}

// The row's bytes from the line's changing elements (1 = black), the unused low bits of the
// last byte white.
void writeRow(const std::vector<int32_t>& changes, int32_t width, uint8_t* row) {
    std::memset(row, 0, rowBytes(width));
    for (std::size_t i = 0; i < changes.size(); i += 2) {
        setBlack(row, changes[i], i + 1 < changes.size() ? changes[i + 1] : width);
    }
}

// The rows not decoded are left white.
void clearRows(uint8_t* pixels, std::size_t stride, int32_t width, int32_t from, int32_t to) {
    for (int32_t y = from; y < to; ++y) {
        std::memset(pixels + static_cast<std::size_t>(y) * stride, 0, rowBytes(width));
    }
}

Status decodeImage(const uint8_t* data, std::size_t size, int32_t width, int32_t height,
                   uint8_t* pixels, std::size_t stride, DecodeProgress& progress) {
    std::vector<uint8_t> line;
    std::vector<int32_t> above;  // the first line's reference is an imaginary white line
    try {
        line.resize(static_cast<std::size_t>(width));
        above.reserve(static_cast<std::size_t>(width));
    } catch (const std::bad_alloc&) {
        clearRows(pixels, stride, width, 0, height);
        return statusNoMemory;
    }
    const CodeTrees& trees = codeTrees();
    BitSource bits(data, size);
    for (int32_t y = 0; y < height; ++y) {
        const Status status = CodingLine(bits, trees, above, width, line).decode();
        if (status != statusOk) {
            clearRows(pixels, stride, width, y, height);
            progress = DecodeProgress{y, bits.bitsRead()};
            return status;
        }
        findChangingElements(line, above);
        writeRow(above, width, pixels + static_cast<std::size_t>(y) * stride);
    }
    progress = DecodeProgress{height, bits.bitsRead()};
    return statusOk;
}

}  // namespace

Status decode(const uint8_t* data, std::size_t size, int32_t width, int32_t height, uint8_t* pixels,
              std::size_t stride, DecodeProgress* progress) {
    DecodeProgress reached;
    Status status = statusBadArguments;
    if (pixels != nullptr && (data != nullptr || size == 0) && width > 0 && height > 0 &&
        stride >= rowBytes(width)) {
        status = decodeImage(data, size, width, height, pixels, stride, reached);
    }
    if (progress != nullptr) *progress = reached;
    return status;
}

}  // namespace reference
}  // namespace g4
