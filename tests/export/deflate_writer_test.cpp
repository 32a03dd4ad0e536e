// Deflate blocks written from literals and copies: zlib inflates them to the bytes the tokens
// stand for, after data of another stream as well as on their own, and their size is known
// before they are written.
#include "export/deflate_writer.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include "export/deflate_blocks.h"

namespace {

using cals::exports::copyToken;
using cals::exports::DeflateToken;
using cals::exports::literalToken;

// The bytes `tokens` stand for, after `before`.
std::vector<uint8_t> expand(std::vector<uint8_t> before, const std::vector<DeflateToken>& tokens) {
    // A distance of 0 marks a literal; any other distance marks a copy of `length` bytes.
    for (const DeflateToken& token : tokens) {
        if (token.distance == 0) {
            before.push_back(token.literal);
            continue;
        }
        // Byte by byte, because a copy may overlap its own output: the vector grows with each
        // push, so the source index moves along with it. With distance 1 the last byte is repeated
        // `length` times.
        for (uint32_t i = 0; i < token.length; ++i)
            before.push_back(before[before.size() - token.distance]);
    }
    return before;
}

// Returns whatever came out, even when inflating fails; the caller tells success by `status` being
// Z_STREAM_END.
std::vector<uint8_t> inflateRaw(const std::vector<uint8_t>& data, std::size_t expected,
                                int& status) {
    z_stream stream{};
    // Negative window bits mean raw deflate without a zlib header, here with the full 32 KB window
    // that a distance of 32768 needs.
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    // The 64 spare bytes let a stream that yields too much show up as a longer result instead of
    // being cut to the expected size.
    std::vector<uint8_t> out(expected + 64);
    stream.next_in = const_cast<uint8_t*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    status = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

struct BlockCase {
    const char* name;
    std::vector<DeflateToken> tokens;
};

std::vector<BlockCase> blockCases() {
    // The two literals and 318 repeats of 0xFF make one row of 320 bytes; the last copy repeats it
    // 2000 times.
    std::vector<DeflateToken> rows = {literalToken(0), literalToken(0xFF), copyToken(318, 1),
                                      copyToken(320 * 2000, 320)};
    std::vector<DeflateToken> splits = {literalToken(1), literalToken(2), literalToken(3)};
    // A deflate copy holds 3 to 258 bytes, so 259 cannot be split as 258 + 1 nor 260 as 258 + 2,
    // while 261 can be 258 + 3. 516 to 518 ask the same around two full copies.
    for (uint32_t length : {3u, 258u, 259u, 260u, 261u, 262u, 516u, 517u, 518u})
        splits.push_back(copyToken(length, 3));
    std::vector<DeflateToken> reaches = {literalToken(9)};
    // Distances run 1, 3, 7 and so on to 32767, so 32768 is added after the loop. The copy at
    // distance 1 first lays down more bytes than the next copy reaches back.
    for (uint32_t distance = 1; distance <= 32768; distance = distance * 2 + 1) {
        reaches.push_back(copyToken(distance + 3, 1));
        reaches.push_back(copyToken(3, distance));
    }
    reaches.push_back(copyToken(3, 32768));
    std::vector<DeflateToken> skewed;  // one symbol far more common than the others
    for (int i = 0; i < 40000; ++i) skewed.push_back(literalToken(0xAA));
    for (int i = 0; i < 200; ++i) skewed.push_back(literalToken(static_cast<uint8_t>(i)));
    return {{"nothing", {}},
            {"one literal", {literalToken(7)}},
            {"white rows", rows},
            {"long copies split", splits},
            {"every distance range", reaches},
            {"skewed literals", skewed}};
}

TEST(DeflateWriter, InflatesToTheTokensBytes) {
    for (const BlockCase& test : blockCases()) {
        SCOPED_TRACE(test.name);
        // A reach back needs data before it; a stream of libdeflate's gives it.
        std::vector<uint8_t> before(40000);
        // The pattern repeats after 251 bytes, so a distance that is wrong by less than that reads
        // different bytes.
        for (std::size_t i = 0; i < before.size(); ++i)
            before[i] = static_cast<uint8_t>(i * 7 % 251);
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
        std::vector<uint8_t> chained(libdeflate_deflate_compress_bound(compressor, before.size()));
        chained.resize(libdeflate_deflate_compress(compressor, before.data(), before.size(),
                                                   chained.data(), chained.size()));
        libdeflate_free_compressor(compressor);
        // Inflate stops at a final block, so the stream must be opened at its end before the
        // appended block can count as its continuation.
        ASSERT_TRUE(cals::exports::openDeflateEnd(chained));

        const std::vector<uint8_t> expected = expand(before, test.tokens);
        for (bool final : {true, false}) {
            std::vector<uint8_t> block;
            ASSERT_TRUE(cals::exports::writeDeflateBlock(test.tokens, final, block));
            if (final) {
                // The predicted size is in bits, and a started byte counts whole: 17 bits take 3
                // bytes.
                EXPECT_EQ(block.size(), (cals::exports::deflateBlockBits(test.tokens) + 7) / 8);
            }
            std::vector<uint8_t> stream = chained;
            stream.insert(stream.end(), block.begin(), block.end());
            // These bytes are read correctly only if the block before them ends on a byte
            // boundary.
            if (!final) stream.insert(stream.end(), {0x03, 0x00});  // an empty final block
            int status = 0;
            EXPECT_EQ(inflateRaw(stream, expected.size(), status), expected);
            EXPECT_EQ(status, Z_STREAM_END);
        }
    }
}

TEST(DeflateWriter, AFinalBlockIsAStreamOfItsOwn) {
    const std::vector<DeflateToken> tokens = {literalToken(0x5A), copyToken(1000, 1)};
    std::vector<uint8_t> block;
    ASSERT_TRUE(cals::exports::writeDeflateBlock(tokens, true, block));
    std::size_t header = 0;
    std::size_t end = 0;
    // Both positions are in bits. The block is the whole stream, so its header is at 0 and its
    // end, rounded up, is the size in bytes.
    ASSERT_TRUE(cals::exports::findFinalBlock(block.data(), block.size(), header, end));
    EXPECT_EQ(header, 0u);
    EXPECT_EQ((end + 7) / 8, block.size());
    int status = 0;
    EXPECT_EQ(inflateRaw(block, 1001, status), std::vector<uint8_t>(1001, 0x5A));
}

TEST(DeflateWriter, RefusesCopiesDeflateCannotName) {
    // One length under the minimum of 3, one distance just past 32768, and an empty copy; each
    // must fail the whole block, although the literal before it is good.
    for (const DeflateToken& token : {copyToken(2, 1), copyToken(3, 32769), copyToken(0, 5)}) {
        std::vector<uint8_t> block;
        EXPECT_FALSE(cals::exports::writeDeflateBlock({literalToken(1), token}, true, block))
            << token.length << " from " << token.distance;
    }
}

}  // namespace
