#include "export/deflate_writer.h"

#include <algorithm>
#include <array>
#include <queue>

#include "export/deflate_tables.h"

namespace cals::exports {

namespace {

using namespace deflate;

constexpr int literalLengthCodes = 286;
constexpr int distanceCodes = 30;
constexpr int codeLengthCodes = 19;
constexpr int maxCodeLengthBits = 7;

class BitWriter {
  public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

    // Up to 32 bits, least significant first.
    void put(uint32_t value, int count) {
        buffer_ |= static_cast<uint64_t>(value) << held_;
        held_ += count;
        while (held_ >= 8) {
            out_.push_back(static_cast<uint8_t>(buffer_));
            buffer_ >>= 8;
            held_ -= 8;
        }
    }
    void alignToByte() {
        if (held_ > 0) put(0, 8 - held_);
    }

  private:
    std::vector<uint8_t>& out_;
    uint64_t buffer_ = 0;
    int held_ = 0;
};

// The code of a length or distance, and the value of its extra bits.
struct Coded {
    int code;
    uint32_t extra;
    int extraBits;
};

Coded codeOfLength(uint32_t length) {
    const auto at = std::upper_bound(lengthBase.begin(), lengthBase.end(), length) - 1;
    const auto index = static_cast<std::size_t>(at - lengthBase.begin());
    return {firstLengthCode + static_cast<int>(index), length - *at, lengthExtraBits[index]};
}

Coded codeOfDistance(uint32_t distance) {
    const auto at = std::upper_bound(distanceBase.begin(), distanceBase.end(), distance) - 1;
    const auto index = static_cast<std::size_t>(at - distanceBase.begin());
    return {static_cast<int>(index), distance - *at, distanceExtraBits[index]};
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
        if (queue.size() == 1) {
            lengths[static_cast<std::size_t>(queue.top().second)] = 1;
            return lengths;
        }
        while (queue.size() > 1) {
            const Node a = queue.top();
            queue.pop();
            const Node b = queue.top();
            queue.pop();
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
                lengths[symbol] = counts[symbol] != 0 ? static_cast<uint8_t>(depth[symbol]) : 0;
            }
            return lengths;
        }
        for (uint32_t& count : counts) {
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
    std::vector<uint8_t> lengths;
    std::vector<uint16_t> bits;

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

// Splits a copy into pieces deflate can name (3 to 258 bytes), calling `piece` for each.
template <typename Piece>
void forEachCopyPiece(uint32_t length, Piece piece) {
    while (length > maxLength) {
        // Never leave less than 3 bytes for the last piece.
        const uint32_t take = length - maxLength >= 3 ? maxLength : length - 3;
        piece(take);
        length -= take;
    }
    piece(length);
}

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

bool isValid(const DeflateToken& token) {
    if (token.distance == 0) return true;
    return token.length >= 3 && token.distance <= static_cast<uint32_t>(maxDistance);
}

}  // namespace

bool writeDeflateBlock(const std::vector<DeflateToken>& tokens, bool final,
                       std::vector<uint8_t>& out) {
    if (!std::all_of(tokens.begin(), tokens.end(), isValid)) return false;
    std::vector<uint32_t> literalCounts(literalLengthCodes, 0);
    std::vector<uint32_t> distanceCounts(distanceCodes, 0);
    for (const DeflateToken& token : tokens) {
        if (token.distance == 0) {
            ++literalCounts[token.literal];
            continue;
        }
        const auto distance = static_cast<std::size_t>(codeOfDistance(token.distance).code);
        forEachCopyPiece(token.length, [&](uint32_t length) {
            ++literalCounts[static_cast<std::size_t>(codeOfLength(length).code)];
            ++distanceCounts[distance];
        });
    }
    literalCounts[endOfBlock] = 1;
    useAtLeastTwo(literalCounts);
    useAtLeastTwo(distanceCounts);
    const Code literals(literalCounts, maxCodeBits);
    const Code distances(distanceCounts, maxCodeBits);

    // Both alphabets' lengths, each cut after its last used symbol.
    int literalCount = literalLengthCodes;
    while (literals.lengths[static_cast<std::size_t>(literalCount - 1)] == 0) --literalCount;
    int distanceCount = distanceCodes;
    while (distances.lengths[static_cast<std::size_t>(distanceCount - 1)] == 0) --distanceCount;
    std::vector<uint8_t> lengths(literals.lengths.begin(), literals.lengths.begin() + literalCount);
    lengths.insert(lengths.end(), distances.lengths.begin(),
                   distances.lengths.begin() + distanceCount);
    const std::vector<LengthSymbol> runs = runLengthsOf(lengths);
    std::vector<uint32_t> runCounts(codeLengthCodes, 0);
    for (const LengthSymbol& run : runs) ++runCounts[static_cast<std::size_t>(run.symbol)];
    useAtLeastTwo(runCounts);
    const Code runCode(runCounts, maxCodeLengthBits);
    int orderCount = codeLengthCodes;
    while (orderCount > 4 &&
           runCode.lengths[codeLengthOrder[static_cast<std::size_t>(orderCount - 1)]] == 0) {
        --orderCount;
    }

    BitWriter bits(out);
    bits.put(final ? 1 : 0, 1);
    bits.put(2, 2);  // dynamic codes
    bits.put(static_cast<uint32_t>(literalCount - firstLengthCode), 5);
    bits.put(static_cast<uint32_t>(distanceCount - 1), 5);
    bits.put(static_cast<uint32_t>(orderCount - 4), 4);
    for (int i = 0; i < orderCount; ++i)
        bits.put(runCode.lengths[codeLengthOrder[static_cast<std::size_t>(i)]], 3);
    for (const LengthSymbol& run : runs) {
        runCode.write(bits, run.symbol);
        bits.put(run.extra, run.extraBits);
    }
    for (const DeflateToken& token : tokens) {
        if (token.distance == 0) {
            literals.write(bits, token.literal);
            continue;
        }
        const Coded distance = codeOfDistance(token.distance);
        forEachCopyPiece(token.length, [&](uint32_t piece) {
            const Coded length = codeOfLength(piece);
            literals.write(bits, length.code);
            bits.put(length.extra, length.extraBits);
            distances.write(bits, distance.code);
            bits.put(distance.extra, distance.extraBits);
        });
    }
    literals.write(bits, endOfBlock);
    if (!final) {
        bits.put(0, 3);  // an empty stored block, not final
        bits.alignToByte();
        bits.put(0x0000, 16);
        bits.put(0xFFFF, 16);
    }
    bits.alignToByte();
    return true;
}

}  // namespace cals::exports
