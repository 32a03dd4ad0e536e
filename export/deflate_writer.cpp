/*
 * Codes a list of literals and copies as one deflate block with Huffman codes made for that list.
 * Tokens are first counted by code, the counts give code lengths and then canonical codes, and the
 * lengths are themselves run-length and Huffman coded for the block's header. The same planning
 * step serves both to measure a block and to write it. Counting and writing must split long copies
 * and map lengths and distances alike, or a symbol could be written that has no code. Blocks that
 * are not final end on a byte boundary, so the next can be appended directly.
 */
#include "export/deflate_writer.h"

#include <algorithm>
#include <array>
#include <queue>

#include "export/deflate_tables.h"

namespace cals::exports {

namespace {

using namespace deflate;

// 256 literals, the end-of-block code and the 29 length codes 257 to 285.
constexpr int literalLengthCodes = 286;
constexpr int distanceCodes = 30;
constexpr int codeLengthCodes = 19;
// The header stores these lengths in 3 bits, so 7 is the largest it can express.
constexpr int maxCodeLengthBits = 7;

// Between calls fewer than 32 bits are held, which leaves room in the 64-bit buffer for another
// 32. Held bits reach the output through a later put or alignToByte, not on destruction, so a
// writer must be aligned before it is dropped.
class BitWriter {
  public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

    // Up to 32 bits, least significant first.
    void put(uint32_t value, int count) {
        // `value` must have no bits set at or above `count`, as they would be mixed into the bits
        // put next.
        buffer_ |= static_cast<uint64_t>(value) << held_;
        held_ += count;
        if (held_ >= 32) {
            const auto word = static_cast<uint32_t>(buffer_);
            out_.insert(out_.end(),
                        {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                         static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)});
            buffer_ >>= 32;
            held_ -= 32;
        }
    }
    // Pads with zero bits to a byte boundary and writes out what is held.
    void alignToByte() {
        for (; held_ > 0; held_ -= 8) {
            out_.push_back(static_cast<uint8_t>(buffer_));
            buffer_ >>= 8;
        }
        // The loop can step below zero, for example from 11 held bits to 3 and then -5, so the
        // count is set back before more bits are put.
        held_ = 0;
    }

  private:
    std::vector<uint8_t>& out_;
    uint64_t buffer_ = 0;
    int held_ = 0;
};

// The code of a length or distance, and the value of its extra bits.
struct Coded {
    // For a length this is the symbol in the literal alphabet, from 257 up; for a distance it is
    // the plain index from 0.
    int code;
    uint32_t extra;
    int extraBits;
};

// The code of every length (3 to 258) and of every distance, looked up rather than searched:
// a page's blank rows name the same few thousands of times. Distances past 256 share a code
// in steps of 128, so their codes are held per 128.
struct CodeTables {
    std::array<uint8_t, maxLength + 1> lengthCodes{};
    std::array<uint8_t, 257> nearDistanceCodes{};
    std::array<uint8_t, maxDistance / 128 + 1> farDistanceCodes{};

    // Each code fills from its base to the end and the codes after it overwrite their own share,
    // so what remains is the last code whose base is not above the value. This also gives length
    // 258 its own code, the last, instead of the one that starts at 227.
    CodeTables() {
        for (std::size_t code = 0; code < lengthBase.size(); ++code) {
            for (uint32_t length = lengthBase[code]; length <= maxLength; ++length)
                lengthCodes[length] = static_cast<uint8_t>(code);
        }
        for (std::size_t code = 0; code < distanceBase.size(); ++code) {
            for (uint32_t distance = distanceBase[code]; distance <= 256; ++distance)
                nearDistanceCodes[distance] = static_cast<uint8_t>(code);
            // Starts at 257 at the earliest, since smaller distances have the near table. Bases
            // from 257 up lie one past a multiple of 128, so a step of 128 touches each slot once.
            for (uint32_t distance = std::max<uint32_t>(distanceBase[code], 257);
                 distance <= static_cast<uint32_t>(maxDistance); distance += 128) {
                farDistanceCodes[(distance - 1) >> 7] = static_cast<uint8_t>(code);
            }
        }
    }
};

// Built on the first call and shared from then on; the language makes the initialization of a
// local static safe when several threads arrive together.
const CodeTables& codeTables() {
    static const CodeTables tables;
    return tables;
}

// `length` must be 3 to 258. Length 20 falls under base 19 at index 12, which gives code 269 with
// the value 1 in 2 extra bits.
Coded codeOfLength(uint32_t length) {
    const std::size_t index = codeTables().lengthCodes[length];
    return {firstLengthCode + static_cast<int>(index), length - lengthBase[index],
            lengthExtraBits[index]};
}

// `distance` must be 1 to 32768. Distance 300 looks up slot 299 >> 7 = 2 and finds code 16 with
// base 257, so 43 goes into 7 extra bits.
Coded codeOfDistance(uint32_t distance) {
    const CodeTables& tables = codeTables();
    const std::size_t index = distance <= 256 ? tables.nearDistanceCodes[distance]
                                              : tables.farDistanceCodes[(distance - 1) >> 7];
    return {static_cast<int>(index), distance - distanceBase[index], distanceExtraBits[index]};
}

// Huffman code lengths for `counts`, none longer than `limit`. While the tree is too deep the
// counts are halved (an unused symbol stays unused), which flattens it until it fits.
std::vector<uint8_t> codeLengthsOf(std::vector<uint32_t> counts, int limit) {
    const std::size_t size = counts.size();
    std::vector<uint8_t> lengths(size, 0);
    for (;;) {
        using Node = std::pair<uint64_t, int>;  // weight, node
        std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
        std::vector<int> parent(size, -1);
        for (std::size_t symbol = 0; symbol < size; ++symbol) {
            if (counts[symbol] != 0) queue.push({counts[symbol], static_cast<int>(symbol)});
        }
        // A lone symbol would be the root at depth 0, and length 0 means unused, so it is given
        // one bit.
        if (queue.size() == 1) {
            lengths[static_cast<std::size_t>(queue.top().second)] = 1;
            return lengths;
        }
        while (queue.size() > 1) {
            const Node a = queue.top();
            queue.pop();
            const Node b = queue.top();
            queue.pop();
            // Nodes below `size` are the symbols; joined nodes are numbered after them in the
            // order they are made.
            const int joined = static_cast<int>(parent.size());
            parent.push_back(-1);
            parent[static_cast<std::size_t>(a.second)] = joined;
            parent[static_cast<std::size_t>(b.second)] = joined;
            queue.push({a.first + b.first, joined});
        }
        // Parents are made after their children, so depths fill from the root down.
        std::vector<int> depth(parent.size(), 0);
        int deepest = 0;
        for (std::size_t node = parent.size(); node-- > 0;) {
            if (parent[node] >= 0) depth[node] = depth[static_cast<std::size_t>(parent[node])] + 1;
            if (node < size) deepest = std::max(deepest, depth[node]);
        }
        if (deepest <= limit) {
            for (std::size_t symbol = 0; symbol < size; ++symbol) {
                // The count decides, not the depth, whether a symbol gets a length. Symbols with a
                // zero count were not put in the tree.
                lengths[symbol] = counts[symbol] != 0 ? static_cast<uint8_t>(depth[symbol]) : 0;
            }
            return lengths;
        }
        for (uint32_t& count : counts) {
            // The added 1 keeps used symbols from dropping to zero and draws the counts together:
            // 1000 and 1 become 501 and 1. Repeated, it brings all used counts to 1 or 2, a tree
            // shallow enough for the limits used here, so the loop ends.
            if (count != 0) count = count / 2 + 1;
        }
    }
}

// The canonical codes of `lengths`, bit-reversed as deflate writes them.
std::vector<uint16_t> codesOf(const std::vector<uint8_t>& lengths) {
    std::array<int, maxCodeBits + 2> next{};
    std::array<int, maxCodeBits + 1> perLength{};
    for (uint8_t length : lengths) ++perLength[length];
    perLength[0] = 0;
    for (int bits = 1; bits <= maxCodeBits; ++bits)
        next[bits + 1] = (next[bits] + perLength[bits]) << 1;
    std::vector<uint16_t> codes(lengths.size(), 0);
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        const int bits = lengths[symbol];
        if (bits == 0) continue;
        const int code = next[bits]++;
        int reversed = 0;
        for (int b = 0; b < bits; ++b) reversed |= ((code >> b) & 1) << (bits - 1 - b);
        codes[symbol] = static_cast<uint16_t>(reversed);
    }
    return codes;
}

// A Huffman code: the length and the (reversed) bits of each symbol.
struct Code {
    // Must stay declared before `bits`: members are initialized in declaration order, and the
    // codes are computed from these lengths.
    std::vector<uint8_t> lengths;
    std::vector<uint16_t> bits;

    Code() = default;
    Code(const std::vector<uint32_t>& counts, int limit)
        : lengths(codeLengthsOf(counts, limit)), bits(codesOf(lengths)) {}
    void write(BitWriter& out, int symbol) const {
        const auto at = static_cast<std::size_t>(symbol);
        out.put(bits[at], lengths[at]);
    }
};

// A code with at least two symbols is complete, which every decoder accepts.
void useAtLeastTwo(std::vector<uint32_t>& counts) {
    auto used = std::count_if(counts.begin(), counts.end(), [](uint32_t c) { return c != 0; });
    for (std::size_t symbol = 0; symbol < counts.size() && used < 2; ++symbol) {
        if (counts[symbol] == 0) {
            counts[symbol] = 1;
            ++used;
        }
    }
}

// A copy split into pieces deflate can name (3 to 258 bytes): as many of the longest as fit,
// then one or two shorter ones, never one of less than 3 bytes.
struct CopyPieces {
    uint32_t longest = 0;
    std::array<uint32_t, 2> tail{};
    int tailCount = 0;

    // Needs a length of at least 3, which isValid checks; for 1 or 2 there is no longest piece to
    // take back and the count would wrap. A copy of 600 becomes 258, 258 and 84.
    explicit CopyPieces(uint32_t length) {
        longest = length / maxLength;
        const uint32_t left = length % maxLength;
        if (left >= 3) {
            tail[static_cast<std::size_t>(tailCount++)] = left;
        } else if (left > 0) {
            // One or two bytes left over are too few for a copy, so one longest piece is taken
            // back and shared out again: 259 becomes 256 and 3, and 260 becomes 257 and 3.
            --longest;
            tail[static_cast<std::size_t>(tailCount++)] = maxLength + left - 3;
            tail[static_cast<std::size_t>(tailCount++)] = 3;
        }
    }
};

// A code-length symbol (0 to 18) with its repeat count in extra bits.
struct LengthSymbol {
    int symbol;
    uint32_t extra;
    int extraBits;
};

// Run-length codes the code lengths of both alphabets, as one sequence.
std::vector<LengthSymbol> runLengthsOf(const std::vector<uint8_t>& lengths) {
    std::vector<LengthSymbol> symbols;
    for (std::size_t i = 0; i < lengths.size();) {
        const uint8_t value = lengths[i];
        std::size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == value) ++run;
        i += run;
        if (value == 0) {
            while (run >= 11) {
                const std::size_t take = std::min<std::size_t>(run, 138);
                symbols.push_back({18, static_cast<uint32_t>(take - 11), 7});
                run -= take;
            }
            if (run >= 3) {
                symbols.push_back({17, static_cast<uint32_t>(run - 3), 3});
                run = 0;
            }
        } else {
            // Symbol 16 needs a length before it to repeat, so the first of the run is written
            // out. A run of nine 8s becomes 8, a repeat of 6, then 8 and 8.
            symbols.push_back({value, 0, 0});
            --run;
            while (run >= 3) {
                const std::size_t take = std::min<std::size_t>(run, 6);
                symbols.push_back({16, static_cast<uint32_t>(take - 3), 2});
                run -= take;
            }
        }
        for (; run > 0; --run) symbols.push_back({value, 0, 0});
    }
    return symbols;
}

// Distance 0 marks a literal, whose length is not looked at. A copy has no upper limit on its
// length here, because CopyPieces splits it.
bool isValid(const DeflateToken& token) {
    if (token.distance == 0) return true;
    return token.length >= 3 && token.distance <= static_cast<uint32_t>(maxDistance);
}

// The codes of a block of tokens, its header's code-length sequence, and its size in bits
// from its header to its end-of-block code.
struct BlockCodes {
    Code literals;
    Code distances;
    Code runCode;
    std::vector<LengthSymbol> runs;
    int literalCount = literalLengthCodes;
    int distanceCount = distanceCodes;
    int orderCount = codeLengthCodes;
    std::size_t bits = 0;
};

// How often each literal, length and distance code is used, and the extra bits they carry.
struct SymbolCounts {
    std::vector<uint32_t> literals = std::vector<uint32_t>(literalLengthCodes, 0);
    std::vector<uint32_t> distances = std::vector<uint32_t>(distanceCodes, 0);
    std::size_t extraBits = 0;

    // Each piece of a split copy repeats the distance, so the distance code and its extra bits
    // count once per piece. A copy of 600 at distance 300 adds 2 to code 285, 1 to code 278 and 3
    // to distance code 16, with 4 + 3 * 7 = 25 extra bits.
    explicit SymbolCounts(const std::vector<DeflateToken>& tokens) {
        const auto longestAt = static_cast<std::size_t>(codeOfLength(maxLength).code);
        for (const DeflateToken& token : tokens) {
            if (token.distance == 0) {
                ++literals[token.literal];
                continue;
            }
            const Coded distance = codeOfDistance(token.distance);
            const CopyPieces pieces(token.length);
            const uint32_t count = pieces.longest + static_cast<uint32_t>(pieces.tailCount);
            literals[longestAt] += pieces.longest;
            for (int i = 0; i < pieces.tailCount; ++i) {
                const Coded length = codeOfLength(pieces.tail[static_cast<std::size_t>(i)]);
                ++literals[static_cast<std::size_t>(length.code)];
                extraBits += static_cast<std::size_t>(length.extraBits);
            }
            distances[static_cast<std::size_t>(distance.code)] += count;
            extraBits += static_cast<std::size_t>(distance.extraBits) * count;
        }
        // Written once per block, and counted so that it receives a code even when there are no
        // tokens.
        literals[endOfBlock] = 1;
    }
};

std::size_t bitsOf(const std::vector<uint32_t>& counts, const Code& code) {
    std::size_t bits = 0;
    for (std::size_t symbol = 0; symbol < counts.size(); ++symbol)
        bits += static_cast<std::size_t>(counts[symbol]) * code.lengths[symbol];
    return bits;
}

// Plans the whole block without writing it. The padded copies of the counts shape the codes, while
// the true counts in `used` give the size, since symbols added as padding take up no bits in the
// data.
BlockCodes blockCodesOf(const std::vector<DeflateToken>& tokens) {
    const SymbolCounts used(tokens);
    std::vector<uint32_t> literalCounts = used.literals;
    std::vector<uint32_t> distanceCounts = used.distances;
    useAtLeastTwo(literalCounts);
    useAtLeastTwo(distanceCounts);
    BlockCodes block;
    block.literals = Code(literalCounts, maxCodeBits);
    block.distances = Code(distanceCounts, maxCodeBits);

    // Both alphabets' lengths, each cut after its last used symbol.
    const Code& literals = block.literals;
    const Code& distances = block.distances;
    // Both loops stop inside the array: end-of-block has a length, so at least 257 literal codes
    // stay, and useAtLeastTwo leaves at least two distance codes.
    while (literals.lengths[static_cast<std::size_t>(block.literalCount - 1)] == 0)
        --block.literalCount;
    while (distances.lengths[static_cast<std::size_t>(block.distanceCount - 1)] == 0)
        --block.distanceCount;
    std::vector<uint8_t> lengths(literals.lengths.begin(),
                                 literals.lengths.begin() + block.literalCount);
    lengths.insert(lengths.end(), distances.lengths.begin(),
                   distances.lengths.begin() + block.distanceCount);
    block.runs = runLengthsOf(lengths);
    std::vector<uint32_t> runCounts(codeLengthCodes, 0);
    for (const LengthSymbol& run : block.runs) ++runCounts[static_cast<std::size_t>(run.symbol)];
    useAtLeastTwo(runCounts);
    block.runCode = Code(runCounts, maxCodeLengthBits);
    // The header stores this number less 4, so four entries are kept even when they are zero.
    while (block.orderCount > 4 &&
           block.runCode.lengths[codeLengthOrder[static_cast<std::size_t>(block.orderCount - 1)]] ==
               0) {
        --block.orderCount;
    }

    // One bit for final and two for the type, then the three counts and 3 bits for each listed
    // length; 18 listed lengths make 17 + 54 = 71 bits. The empty stored block that follows a
    // block that is not final is left out.
    block.bits = 3 + 5 + 5 + 4 + 3 * static_cast<std::size_t>(block.orderCount);
    for (const LengthSymbol& run : block.runs) {
        block.bits += block.runCode.lengths[static_cast<std::size_t>(run.symbol)] +
                      static_cast<std::size_t>(run.extraBits);
    }
    block.bits +=
        bitsOf(used.literals, literals) + bitsOf(used.distances, distances) + used.extraBits;
    return block;
}

// Writes the symbols that SymbolCounts counted, in deflate's order: length code, its extra bits,
// then the distance. The end-of-block code closes the list.
void writeTokens(const BlockCodes& block, const std::vector<DeflateToken>& tokens,
                 BitWriter& bits) {
    const Code& literals = block.literals;
    const Code& distances = block.distances;
    const auto longestAt = static_cast<std::size_t>(codeOfLength(maxLength).code);
    for (const DeflateToken& token : tokens) {
        if (token.distance == 0) {
            literals.write(bits, token.literal);
            continue;
        }
        const CopyPieces pieces(token.length);
        const Coded distance = codeOfDistance(token.distance);
        const auto distanceAt = static_cast<std::size_t>(distance.code);
        // The distance's code and its extra bits, at most 15 + 13 bits, go as one.
        const uint32_t distanceBits =
            distances.bits[distanceAt] | distance.extra << distances.lengths[distanceAt];
        const int distanceBitCount = distances.lengths[distanceAt] + distance.extraBits;
        for (uint32_t i = 0; i < pieces.longest; ++i) {
            // Length 258 has no extra bits, so the distance follows its code at once.
            bits.put(literals.bits[longestAt], literals.lengths[longestAt]);
            bits.put(distanceBits, distanceBitCount);
        }
        for (int i = 0; i < pieces.tailCount; ++i) {
            const Coded length = codeOfLength(pieces.tail[static_cast<std::size_t>(i)]);
            literals.write(bits, length.code);
            bits.put(length.extra, length.extraBits);
            bits.put(distanceBits, distanceBitCount);
        }
    }
    literals.write(bits, endOfBlock);
}

}  // namespace

// Does all of the planning and discards it except for the size. The tokens are taken as valid,
// without the check that writeDeflateBlock makes.
std::size_t deflateBlockBits(const std::vector<DeflateToken>& tokens) {
    return blockCodesOf(tokens).bits;
}

// Appends to `out`, starting on a byte boundary. A token that is not valid gives false before
// anything is appended.
bool writeDeflateBlock(const std::vector<DeflateToken>& tokens, bool final,
                       std::vector<uint8_t>& out) {
    if (!std::all_of(tokens.begin(), tokens.end(), isValid)) return false;
    const BlockCodes block = blockCodesOf(tokens);
    // The spare 8 bytes cover the rounding up and the empty stored block: at most 7 leftover bits
    // and 3 header bits fill 2 bytes, and its two length fields take 4.
    out.reserve(out.size() + block.bits / 8 + 8);
    BitWriter bits(out);
    bits.put(final ? 1 : 0, 1);
    bits.put(2, 2);  // dynamic codes
    bits.put(static_cast<uint32_t>(block.literalCount - firstLengthCode), 5);
    bits.put(static_cast<uint32_t>(block.distanceCount - 1), 5);
    bits.put(static_cast<uint32_t>(block.orderCount - 4), 4);
    // Follows the order the format prescribes, not symbol order; the entries that were cut from
    // its end are read as zero.
    for (int i = 0; i < block.orderCount; ++i)
        bits.put(block.runCode.lengths[codeLengthOrder[static_cast<std::size_t>(i)]], 3);
    for (const LengthSymbol& run : block.runs) {
        block.runCode.write(bits, run.symbol);
        bits.put(run.extra, run.extraBits);
    }
    writeTokens(block, tokens, bits);
    if (!final) {
        // A stored block's two length fields start on a byte boundary, so the padding must come
        // between its header bits and them. They hold length 0 and its complement, which leaves
        // the output aligned for the next block.
        bits.put(0, 3);  // an empty stored block, not final
        bits.alignToByte();
        bits.put(0x0000, 16);
        bits.put(0xFFFF, 16);
    }
    // Flushes the last partial byte of a final block; after the stored block nothing is held and
    // this adds nothing.
    bits.alignToByte();
    return true;
}

}  // namespace cals::exports
