// The codec's handling of corrupt, short and out-of-range input.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codec/g4codec.h"
#include "tests/codec/bit_strings.h"
#include "tests/codec/decoder_builds.h"
#include "tests/codec/generated_images.h"

namespace {

using oracle::packBits;

bool rowIsWhite(const oracle::Image& image, int32_t y) {
    for (std::size_t i = 0; i < std::size_t(image.width + 7) / 8; ++i)
        if (image.row(y)[i] != 0) return false;
    return true;
}

struct StreamCase {
    const char* name;
    int32_t width;
    int32_t height;
    const char* bits;
    g4::Status expected;
    int rowsDecoded;  // rows before the failure; the first is black
};

// Modes: P 0001, H 001, V0 1, VR1 011, VL1 010, VL3 0000010. White runs: 0 00110101, 2 0111, 5
// 1100, 10 00111; black runs: 0 0000110111, 2 11, 4 011, 8 000101. EOL 000000000001.
const StreamCase streamCases[] = {
    {"no_eofb_after_last_row", 8, 2, "001 00110101 000101  1 1", g4::statusOk, 2},
    {"eofb_then_garbage", 8, 1, "001 00110101 000101  000000000001 000000000001 0101", g4::statusOk,
     1},
    {"empty_stream", 8, 1, "", g4::statusDataEndedEarly, 0},
    {"white_rows_then_the_end", 8, 20, "1111 1111", g4::statusDataEndedEarly, 0},
    {"eofb_before_last_row", 8, 3, "001 00110101 000101  000000000001 000000000001",
     g4::statusDataEndedEarly, 1},
    {"ends_inside_a_row", 16, 2, "001 00110101 000101  001 0111 11", g4::statusDataEndedEarly, 0},
    {"extension_code", 8, 2, "001 00110101 000101  0000001000 1111111", g4::statusInvalidCode, 1},
    {"uncompressed_mode", 8, 2, "001 00110101 000101  0000001111 1111111",
     g4::statusUncompressedMode, 1},
    {"bad_white_run", 8, 1, "001 000000000000 1111 1111", g4::statusInvalidCode, 0},
    {"bad_black_run", 8, 1, "001 00110101 0000000000000 1111 1111", g4::statusInvalidCode, 0},
    {"eol_inside_a_row", 16, 1, "001 0111 11 000000000001 000000000001", g4::statusInvalidCode, 0},
    {"eol_alone_at_row_start", 8, 2, "001 00110101 000101  000000000001 1111 1111 1111 1111",
     g4::statusInvalidCode, 1},
    {"first_run_past_end", 8, 1, "001 00111 0000110111", g4::statusRunPastLineEnd, 0},
    {"second_run_past_end", 8, 1, "001 1100 011", g4::statusRunPastLineEnd, 0},
    {"vertical_past_end", 8, 1, "011 1111", g4::statusRunPastLineEnd, 0},
    {"vertical_string_before_start", 8, 2, "001 00110101 000101  010 1", g4::statusRunPastLineEnd,
     1},
    {"vertical_before_start", 8, 3, "001 00110101 000101  001 0111 11 1  0000010 1111",
     g4::statusRunPastLineEnd, 2},
};

class HandMadeStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(HandMadeStreams, GiveTheirStatusAndLeaveTheRestWhite) {
    const StreamCase& c = GetParam();
    const std::vector<uint8_t> stream = packBits(c.bits);
    oracle::Image image(c.width, c.height);
    std::fill(image.pixels.begin(), image.pixels.end(), 0x5A);
    g4::DecodeProgress progress;
    EXPECT_EQ(g4::decode(stream.data(), stream.size(), c.width, c.height, image.pixels.data(),
                         image.stride, &progress),
              c.expected);
    if (c.expected != g4::statusOk && c.rowsDecoded > 0) {
        EXPECT_EQ(progress.rows, c.rowsDecoded);
    }
    EXPECT_LE(progress.bitsRead, stream.size() * 8);
    for (int32_t y = 0; y < c.height; ++y) {
        if (y < c.rowsDecoded && y == 0) {
            EXPECT_EQ(image.row(y)[0], 0xFF) << "row " << y;
        } else if (y >= c.rowsDecoded) {
            EXPECT_TRUE(rowIsWhite(image, y)) << "row " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codec, HandMadeStreams, ::testing::ValuesIn(streamCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A run past the line end is refused as such, also when the data ends within the code of the
// run behind it (here the black run's code 10, whose 0 lies past the end).
TEST(CodecErrors, RunPastTheLineEndIsRefusedBeforeTheDataEnds) {
    const std::vector<uint8_t> stream = packBits("1111111 001 00111 1");
    ASSERT_EQ(stream.size(), 2u);
    oracle::Image image(8, 9);
    g4::DecodeProgress progress;
    EXPECT_EQ(g4::decode(stream.data(), stream.size(), image.width, image.height,
                         image.pixels.data(), image.stride, &progress),
              g4::statusRunPastLineEnd);
    EXPECT_EQ(progress.rows, 7);
    EXPECT_EQ(progress.bitsRead, 15u);  // up to the white run of 10 pixels that did not fit
}

std::vector<uint8_t> encodeImage(const oracle::Image& image) {
    std::vector<uint8_t> stream;
    g4::encode(image.pixels.data(), image.stride, image.width, image.height, stream);
    return stream;
}

// An EOL at a row start is corrupt unless a second one follows (the EOFB, which ends the image
// early), wherever the row starts within the bits the decoder has loaded: white rows of one V0
// code each move that start one bit at a time.
TEST(CodecErrors, EolAtRowStartIsToldFromEofbAtEveryBitOfTheWindow) {
    const std::string eol = "000000000001";
    const std::string after(64, '1');
    for (const oracle::DecoderBuild& build : oracle::decoderBuilds()) {
        for (int whiteRows = 0; whiteRows < 80; ++whiteRows) {
            const std::string rows(static_cast<std::size_t>(whiteRows), '1');
            for (const auto& [tail, expected] :
                 {std::pair{eol + after, g4::statusInvalidCode},
                  std::pair{eol + eol + after, g4::statusDataEndedEarly}}) {
                const std::vector<uint8_t> stream = packBits(rows + tail);
                oracle::Image image(8, whiteRows + 2);
                g4::DecodeProgress progress;
                EXPECT_EQ(build.decode(stream.data(), stream.size(), image.width, image.height,
                                       image.pixels.data(), image.stride, &progress),
                          expected)
                    << build.name << ", " << whiteRows << " white rows";
                EXPECT_EQ(progress.rows, whiteRows) << build.name;
            }
        }
    }
}

// A cut stream decodes the rows it holds and leaves the others white.
TEST(CodecErrors, TruncatedStreamKeepsTheRowsBeforeTheCut) {
    const oracle::Image original = oracle::shapesImage(600, 300, 11);
    const std::vector<uint8_t> stream = encodeImage(original);
    for (std::size_t cut : {std::size_t(1), stream.size() / 3, stream.size() - 4}) {
        oracle::Image image(original.width, original.height);
        g4::DecodeProgress progress;
        EXPECT_EQ(g4::decode(stream.data(), cut, image.width, image.height, image.pixels.data(),
                             image.stride, &progress),
                  g4::statusDataEndedEarly)
            << "cut at " << cut;
        int32_t y = 0;
        while (y < image.height &&
               std::equal(image.row(y), image.row(y) + image.stride, original.row(y)))
            ++y;
        EXPECT_LT(y, image.height);
        // Every row reported as decoded is the original's (white rows may follow by chance).
        EXPECT_LE(progress.rows, y) << "cut at " << cut;
        EXPECT_GT(progress.rows, 0) << "cut at " << cut;
        for (; y < image.height; ++y) ASSERT_TRUE(rowIsWhite(image, y)) << "row " << y;
    }
}

// A whole stream reports every row, and the bits read end where its EOFB begins.
TEST(CodecErrors, ProgressOfAWholeStreamEndsAtItsEofb) {
    const oracle::Image original = oracle::shapesImage(600, 300, 11);
    const std::vector<uint8_t> stream = encodeImage(original);
    oracle::Image image(original.width, original.height);
    g4::DecodeProgress progress;
    ASSERT_EQ(g4::decode(stream.data(), stream.size(), image.width, image.height,
                         image.pixels.data(), image.stride, &progress),
              g4::statusOk);
    EXPECT_EQ(progress.rows, original.height);
    // EOFB (24 bits) and zero bits up to the byte boundary follow the last row's codes.
    EXPECT_EQ((progress.bitsRead + 24 + 7) / 8, stream.size());
}

// Damaged streams never write outside the rows' bytes, whatever they decode to.
TEST(CodecErrors, DamagedStreamsStayInsideTheImage) {
    const oracle::Image original = oracle::shapesImage(333, 120, 12);
    const std::vector<uint8_t> clean = encodeImage(original);
    const std::size_t rowBytes = (original.width + 7) / 8;
    const std::size_t stride = rowBytes + 3;
    std::mt19937 random(13);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> stream = clean;
        for (int flips = 1 + trial % 4; flips > 0; --flips)
            stream[random() % stream.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        std::vector<uint8_t> pixels(stride * original.height, 0xA5);
        const g4::Status status = g4::decode(stream.data(), stream.size(), original.width,
                                             original.height, pixels.data(), stride);
        EXPECT_TRUE(status == g4::statusOk || (status <= -101 && status >= -104)) << status;
        for (int32_t y = 0; y < original.height; ++y)
            for (std::size_t i = rowBytes; i < stride; ++i)
                ASSERT_EQ(pixels[y * stride + i], 0xA5) << "trial " << trial << " row " << y;
    }
}

// Random bytes on a very wide line end in an error, not in an endless loop.
TEST(CodecErrors, GarbageOnAWideLineFails) {
    std::mt19937 random(14);
    const int32_t width = 99999;
    const int32_t height = 50;
    std::vector<uint8_t> pixels(std::size_t(width + 7) / 8 * height);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<uint8_t> garbage(5000);
        for (uint8_t& byte : garbage) byte = static_cast<uint8_t>(random());
        EXPECT_NE(g4::decode(garbage.data(), garbage.size(), width, height, pixels.data(),
                             (width + 7) / 8),
                  g4::statusOk);
    }
}

TEST(CodecErrors, BadArgumentsAreRefused) {
    uint8_t pixels[64] = {};
    const uint8_t data[4] = {0x80};
    std::vector<uint8_t> out;
    struct Arguments {
        const uint8_t* data;
        std::size_t size;
        int32_t width;
        int32_t height;
        uint8_t* pixels;
        std::size_t stride;
    };
    const Arguments cases[] = {
        {data, 4, 0, 1, pixels, 4},  {data, 4, -5, 1, pixels, 4}, {data, 4, 8, 0, pixels, 4},
        {data, 4, 8, -1, pixels, 4}, {data, 4, 17, 1, pixels, 2}, {data, 4, 8, 1, nullptr, 4},
    };
    for (const Arguments& a : cases) {
        EXPECT_EQ(g4::decode(a.data, a.size, a.width, a.height, a.pixels, a.stride),
                  g4::statusBadArguments);
        EXPECT_EQ(g4::encode(a.pixels, a.stride, a.width, a.height, out), g4::statusBadArguments);
    }
    EXPECT_EQ(g4::decode(nullptr, 4, 8, 1, pixels, 4), g4::statusBadArguments);
    EXPECT_TRUE(out.empty());
}

// Bits beyond the width, in the last byte or in the row padding, are not part of the image.
TEST(CodecPadding, EncoderIgnoresBitsBeyondTheWidth) {
    const oracle::Image clean = oracle::shapesImage(203, 90, 15);
    oracle::Image padded(clean.width, clean.height);
    padded.stride = clean.stride + 5;
    padded.pixels.assign(padded.stride * padded.height, 0xFF);
    for (int32_t y = 0; y < clean.height; ++y) {
        std::copy(clean.row(y), clean.row(y) + clean.stride, padded.row(y));
        padded.row(y)[clean.stride - 1] |= 0x1F;  // 203 = 25 * 8 + 3: five spare bits
    }
    EXPECT_EQ(encodeImage(padded), encodeImage(clean));
}

// Every kind of row the painter meets: sparse and dense rows, runs that cross words, reach the
// last partial byte or end the row black. Each row is written exactly and no byte of the row
// padding is touched, nor the bytes before and after the image.
struct PaddingCase {
    const char* name;
    oracle::Image image;
};

std::vector<PaddingCase> paddingCases() {
    std::vector<PaddingCase> cases;
    for (int32_t width : {1, 7, 63, 64, 65, 203, 2479}) {
        const std::string w = std::to_string(width);
        cases.push_back({"black", oracle::blackImage(width, 4)});
        cases.push_back({"white", oracle::whiteImage(width, 3)});
        cases.push_back({"stripes", oracle::stripesImage(width, 6)});
        cases.push_back({"noise", oracle::noiseImage(width, 8, 50, 7)});
        cases.push_back({"runs", oracle::runsImage(width, 8, 70, 11)});
        cases.push_back({"shapes", oracle::shapesImage(width, 12, 5)});
    }
    return cases;
}

TEST(CodecPadding, DecoderWritesEveryRowExactlyAndLeavesThePaddingAlone) {
    constexpr uint8_t guard = 0x77;
    constexpr std::size_t spare = 3;
    for (const PaddingCase& c : paddingCases()) {
        const oracle::Image& image = c.image;
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(image.width));
        const std::vector<uint8_t> stream = encodeImage(image);
        const std::size_t stride = image.stride + spare;
        std::vector<uint8_t> buffer(stride * image.height + 2 * spare, guard);
        uint8_t* pixels = buffer.data() + spare;
        ASSERT_EQ(
            g4::decode(stream.data(), stream.size(), image.width, image.height, pixels, stride),
            g4::statusOk);
        for (std::size_t i = 0; i < spare; ++i) {
            EXPECT_EQ(buffer[i], guard);
            EXPECT_EQ(buffer[buffer.size() - 1 - i], guard);
        }
        for (int32_t y = 0; y < image.height; ++y) {
            const uint8_t* row = pixels + y * stride;
            EXPECT_TRUE(std::equal(row, row + image.stride, image.row(y))) << "row " << y;
            for (std::size_t i = image.stride; i < stride; ++i) EXPECT_EQ(row[i], guard);
        }
    }
}

}  // namespace
