#include "export/deflate_blocks.h"

#include <algorithm>
#include <array>
#include <memory>

#include "export/deflate_tables.h"

namespace cals::exports {

namespace {

class BitStream {
  public:
    BitStream(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Up to 25 bits; bits past the end read as zero and mark the stream as overrun.
    uint32_t peek(int count) {
        while (held_ < count) {
            const std::size_t byte = (position_ + static_cast<std::size_t>(held_)) / 8;
            buffer_ |= static_cast<uint64_t>(byte < size_ ? data_[byte] : 0) << held_;
            held_ += 8;
        }
        return static_cast<uint32_t>(buffer_ & ((uint64_t{1} << count) - 1));
    }
    void skip(int count) {
        buffer_ >>= count;
        held_ -= count;
        position_ += static_cast<std::size_t>(count);
    }
    uint32_t take(int count) {
        if (count == 0) return 0;
        uint32_t value = peek(count);
        skip(count);
        return value;
    }
    void alignToByte() { take(static_cast<int>((8 - position_ % 8) % 8)); }
    std::size_t position() const { return position_; }
    bool overrun() const { return position_ > size_ * 8; }
    void skipBytes(std::size_t count) {
        buffer_ = 0;
        held_ = 0;
        position_ += count * 8;
    }

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;  // in bits; held_ bits past it sit in buffer_
    uint64_t buffer_ = 0;
    int held_ = 0;
};

using deflate::maxCodeBits;

// A canonical Huffman code as a table indexed by the next bits (as many as its longest code,
// least significant first, as deflate stores codes reversed): each entry is symbol << 4 |
// length. Sizing the table by the longest code keeps a block's tables cheap to fill.
class HuffmanTable {
  public:
    bool build(const uint8_t* lengths, int count) {
        std::array<int, maxCodeBits + 1> perLength{};
        for (int i = 0; i < count; ++i) ++perLength[lengths[i]];
        perLength[0] = 0;
        int left = 1;
        for (int bits = 1; bits <= maxCodeBits; ++bits) {
            left = left * 2 - perLength[bits];
            if (left < 0) return false;  // more codes than the lengths allow
        }
        bits_ = 1;
        for (int bits = 1; bits <= maxCodeBits; ++bits) {
            if (perLength[bits] != 0) bits_ = bits;
        }
        std::array<int, maxCodeBits + 2> next{};
        for (int bits = 1; bits <= maxCodeBits; ++bits)
            next[bits + 1] = (next[bits] + perLength[bits]) << 1;
        std::fill(entries_.begin(), entries_.begin() + (1 << bits_), 0);
        for (int symbol = 0; symbol < count; ++symbol) {
            const int bits = lengths[symbol];
            if (bits == 0) continue;
            const int code = next[bits]++;
            int reversed = 0;
            for (int b = 0; b < bits; ++b) reversed |= ((code >> b) & 1) << (bits - 1 - b);
            for (int fill = reversed; fill < (1 << bits_); fill += 1 << bits) {
                entries_[static_cast<std::size_t>(fill)] =
                    static_cast<uint16_t>(symbol << 4 | bits);
            }
        }
        return true;
    }
    // The next symbol, or -1 for bits that are no code.
    int decode(BitStream& bits) const {
        const uint16_t entry = entries_[bits.peek(bits_)];
        if (entry == 0) return -1;
        bits.skip(entry & 15);
        return entry >> 4;
    }

  private:
    // Left unset: build() fills the part its longest code reaches, and zeroing all 64 KiB for
    // every block and table cost more than walking a light page's symbols.
    std::array<uint16_t, 1 << maxCodeBits> entries_;
    int bits_ = 1;
};

using deflate::codeLengthOrder;
using deflate::distanceExtraBits;
using deflate::lengthExtraBits;

bool skipSymbols(BitStream& bits, const HuffmanTable& literals, const HuffmanTable& distances) {
    for (;;) {
        const int symbol = literals.decode(bits);
        if (symbol < 0 || symbol > 285 || bits.overrun()) return false;
        if (symbol < 256) continue;
        if (symbol == 256) return true;
        bits.take(lengthExtraBits[static_cast<std::size_t>(symbol - 257)]);
        const int distance = distances.decode(bits);
        if (distance < 0 || distance > 29) return false;
        bits.take(distanceExtraBits[static_cast<std::size_t>(distance)]);
    }
}

bool readDynamicTables(BitStream& bits, HuffmanTable& literals, HuffmanTable& distances) {
    const int literalCount = static_cast<int>(bits.take(5)) + 257;
    const int distanceCount = static_cast<int>(bits.take(5)) + 1;
    const int lengthCodeCount = static_cast<int>(bits.take(4)) + 4;
    std::array<uint8_t, 19> lengthCodeLengths{};
    for (int i = 0; i < lengthCodeCount; ++i) {
        lengthCodeLengths[codeLengthOrder[static_cast<std::size_t>(i)]] =
            static_cast<uint8_t>(bits.take(3));
    }
    HuffmanTable lengthCodes;
    if (!lengthCodes.build(lengthCodeLengths.data(), 19)) return false;
    std::array<uint8_t, 320> lengths{};
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        const int symbol = lengthCodes.decode(bits);
        if (symbol < 0 || bits.overrun()) return false;
        if (symbol < 16) {
            lengths[static_cast<std::size_t>(i++)] = static_cast<uint8_t>(symbol);
            continue;
        }
        int repeat = 0;
        uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0) return false;
            value = lengths[static_cast<std::size_t>(i - 1)];
            repeat = 3 + static_cast<int>(bits.take(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(bits.take(3));
        } else {
            repeat = 11 + static_cast<int>(bits.take(7));
        }
        if (i + repeat > total) return false;
        while (repeat-- > 0) lengths[static_cast<std::size_t>(i++)] = value;
    }
    return literals.build(lengths.data(), literalCount) &&
           distances.build(lengths.data() + literalCount, distanceCount);
}

void buildFixedTables(HuffmanTable& literals, HuffmanTable& distances) {
    std::array<uint8_t, 288> lengths{};
    for (int i = 0; i < 288; ++i)
        lengths[static_cast<std::size_t>(i)] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    literals.build(lengths.data(), 288);
    std::array<uint8_t, 30> distanceLengths{};
    distanceLengths.fill(5);
    distances.build(distanceLengths.data(), 30);
}

}  // namespace

bool findFinalBlock(const uint8_t* data, std::size_t size, std::size_t& headerBit,
                    std::size_t& endBit) {
    BitStream bits(data, size);
    std::unique_ptr<HuffmanTable> literals(new HuffmanTable);
    std::unique_ptr<HuffmanTable> distances(new HuffmanTable);
    for (;;) {
        const std::size_t start = bits.position();
        const bool final = bits.take(1) == 1;
        const uint32_t type = bits.take(2);
        if (type == 0) {
            bits.alignToByte();
            const uint32_t length = bits.take(16);
            const uint32_t complement = bits.take(16);
            if ((length ^ complement) != 0xFFFF) return false;
            bits.skipBytes(length);
        } else if (type == 1 || type == 2) {
            if (type == 1) {
                buildFixedTables(*literals, *distances);
            } else if (!readDynamicTables(bits, *literals, *distances)) {
                return false;
            }
            if (!skipSymbols(bits, *literals, *distances)) return false;
        } else {
            return false;
        }
        if (bits.overrun()) return false;
        if (final) {
            headerBit = start;
            endBit = bits.position();
            return true;
        }
    }
}

bool openDeflateEnd(std::vector<uint8_t>& stream) {
    std::size_t headerBit = 0;
    std::size_t endBit = 0;
    if (!findFinalBlock(stream.data(), stream.size(), headerBit, endBit)) return false;
    stream[headerBit / 8] &= static_cast<uint8_t>(~(1u << (headerBit % 8)));
    // An empty stored block, not final: three zero header bits, then to the byte boundary,
    // then LEN 0 and NLEN 0xFFFF.
    std::size_t bit = endBit + 3;
    stream.resize((bit + 7) / 8);
    if (endBit % 8 != 0) stream[endBit / 8] &= static_cast<uint8_t>((1u << (endBit % 8)) - 1);
    for (std::size_t byte = (endBit + 7) / 8; byte < stream.size(); ++byte) stream[byte] = 0;
    stream.insert(stream.end(), {0x00, 0x00, 0xFF, 0xFF});
    return true;
}

}  // namespace cals::exports
