#include "export/deflate_blocks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "export/deflate_tables.h"

namespace cals::exports {

namespace {

class BitStream {
  public:
    BitStream(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Up to 32 bits; bits past the end read as zero and mark the stream as overrun.
    uint32_t peek(int count) {
        if (held_ < count) refill();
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
    // Fills the buffer with whole bytes, eight at a time where eight are left: refilling a
    // byte at a time for every code was most of the walk.
    void refill() {
        std::size_t byte = (position_ + static_cast<std::size_t>(held_)) / 8;
        if (byte + 8 <= size_) {
            uint64_t word = 0;
            std::memcpy(&word, data_ + byte, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            word = __builtin_bswap64(word);
#endif
            buffer_ |= word << held_;
            held_ += (64 - held_) / 8 * 8;
            if (held_ < 64) buffer_ &= (uint64_t{1} << held_) - 1;
            return;
        }
        for (; held_ <= 56; held_ += 8, ++byte)
            buffer_ |= static_cast<uint64_t>(byte < size_ ? data_[byte] : 0) << held_;
    }

    const uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;  // in bits; held_ bits past it sit in buffer_
    uint64_t buffer_ = 0;
    int held_ = 0;
};

using deflate::codeLengthOrder;
using deflate::distanceExtraBits;
using deflate::endOfBlock;
using deflate::firstLengthCode;
using deflate::lengthExtraBits;
using deflate::maxCodeBits;

// A canonical Huffman code as a table indexed by the next bits (as many as its longest code,
// least significant first, as deflate stores codes reversed): each entry is symbol << 5 | the
// bits to skip for it, its code and the extra bits that follow it, so that a walk past a
// length or a distance takes one step. Sizing the table by the longest code keeps a block's
// tables cheap to fill.
class HuffmanTable {
  public:
    // `extraBits[s - extraFrom]`: the extra bits after symbol s, for `extraCount` symbols.
    bool build(const uint8_t* lengths, int count, const uint8_t* extraBits = nullptr,
               int extraFrom = 0, int extraCount = 0) {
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
        maxExtra_ = 0;
        std::array<int, maxCodeBits + 2> next{};
        for (int bits = 1; bits <= maxCodeBits; ++bits)
            next[bits + 1] = (next[bits] + perLength[bits]) << 1;
        std::fill(entries_.begin(), entries_.begin() + (1 << bits_), 0);
        for (int symbol = 0; symbol < count; ++symbol) {
            const int bits = lengths[symbol];
            if (bits == 0) continue;
            const int extraAt = symbol - extraFrom;
            const int extra = extraAt >= 0 && extraAt < extraCount
                                  ? extraBits[static_cast<std::size_t>(extraAt)]
                                  : 0;
            maxExtra_ = std::max(maxExtra_, extra);
            const int code = next[bits]++;
            int reversed = 0;
            for (int b = 0; b < bits; ++b) reversed |= ((code >> b) & 1) << (bits - 1 - b);
            for (int fill = reversed; fill < (1 << bits_); fill += 1 << bits) {
                entries_[static_cast<std::size_t>(fill)] =
                    static_cast<uint16_t>(symbol << 5 | (bits + extra));
            }
        }
        return true;
    }
    // The next symbol, past its code and extra bits, or -1 for bits that are no code.
    int skipSymbol(BitStream& bits) const {
        bits.peek(bits_ + maxExtra_);
        const uint16_t entry = entries_[bits.peek(bits_)];
        if (entry == 0) return -1;
        bits.skip(entry & 31);
        return entry >> 5;
    }

  private:
    // Left unset: build() fills the part its longest code reaches, and zeroing all 64 KiB for
    // every block and table cost more than walking a light page's symbols.
    std::array<uint16_t, 1 << maxCodeBits> entries_;
    int bits_ = 1;
    int maxExtra_ = 0;
};

bool skipSymbols(BitStream& bits, const HuffmanTable& literals, const HuffmanTable& distances) {
    for (;;) {
        const int symbol = literals.skipSymbol(bits);
        if (symbol < 0 || symbol > 285 || bits.overrun()) return false;
        if (symbol < endOfBlock) continue;
        if (symbol == endOfBlock) return true;
        const int distance = distances.skipSymbol(bits);
        if (distance < 0 || distance > 29) return false;
    }
}

// Tables that skip the extra bits of lengths and distances with their codes.
bool buildSymbolTables(const uint8_t* literalLengths, int literalCount,
                       const uint8_t* distanceLengths, int distanceCount, HuffmanTable& literals,
                       HuffmanTable& distances) {
    return literals.build(literalLengths, literalCount, lengthExtraBits.data(), firstLengthCode,
                          static_cast<int>(lengthExtraBits.size())) &&
           distances.build(distanceLengths, distanceCount, distanceExtraBits.data(), 0,
                           static_cast<int>(distanceExtraBits.size()));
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
        const int symbol = lengthCodes.skipSymbol(bits);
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
    return buildSymbolTables(lengths.data(), literalCount, lengths.data() + literalCount,
                             distanceCount, literals, distances);
}

void buildFixedTables(HuffmanTable& literals, HuffmanTable& distances) {
    std::array<uint8_t, 288> lengths{};
    for (int i = 0; i < 288; ++i)
        lengths[static_cast<std::size_t>(i)] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    std::array<uint8_t, 30> distanceLengths{};
    distanceLengths.fill(5);
    buildSymbolTables(lengths.data(), 288, distanceLengths.data(), 30, literals, distances);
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
