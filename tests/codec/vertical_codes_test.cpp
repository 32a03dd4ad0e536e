// Strings of vertical codes, which the decoder reads several at a time, at the places where
// that must stop: the line end, a vertical code onto a one-pixel run, the reference list's end,
// and with a code of six bits among them.
// Every build of the decoder must give the rows written out here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/g4codec.h"
#include "tests/codec/bit_strings.h"
#include "tests/codec/decoder_builds.h"
#include "tests/codec/generated_images.h"

namespace {

struct VerticalCase {
    const char* name;
    const char* bits;
    std::vector<uint8_t> rows;  // one byte per row of eight pixels
};

// Modes: V0 1, VR1 011, VL1 010, VR2 000011, VL2 000010. H 001 with white runs 1 000111 and
// 2 0111, black runs 1 010, 2 11 and 4 011.
const VerticalCase verticalCases[] = {
    // Row 2 is VL1 VR1 V0, the last at the line end; row 3's three V0 follow in the same bits.
    {"string_ends_the_row", "001 0111 011 1  010 011 1  1 1 1", {0x3C, 0x7E, 0x7E}},
    // VR1 sets a1 on the element after b1, the end of a one-pixel run: b1 then moves on three.
    {"onto_a_one_pixel_run", "001 0111 010 1  011 1", {0x20, 0x1F}},
    // Below a white row b1 is the line end: VL1 sets a1 just left of it.
    {"left_of_the_line_end", "1  010 1", {0x00, 0x01}},
    // Row 2 is V0 VR2, which sets a1 at the line end; row 3 begins right behind it.
    {"long_code_ends_the_row", "001 0111 011 1  1 000011  010 1", {0x3C, 0x3F, 0x7F}},
    // Row 2 is V0 VL2 V0: the string goes on behind the code of six bits.
    {"long_code_inside_the_string", "001 0111 011 1  1 000010 1  1 1 1", {0x3C, 0x30, 0x30}},
    // Row 2 is V0 VR2 V0; the VR2 sets a1 on the end of a two-pixel run: b1 moves on three.
    {"long_code_onto_a_two_pixel_run",
     "001 000111 010 001 0111 010 1  1 000011 1  1 1 1",
     {0x48, 0x70, 0x70}},
    // Row 2's VR2 sets a1 past the next element, the end of a one-pixel run: b1 moves on three.
    {"long_code_past_a_one_pixel_run",
     "001 0111 010 001 000111 11 1  1 000011 1  1 1 1",
     {0x2C, 0x38, 0x38}},
};

class VerticalStrings : public ::testing::TestWithParam<VerticalCase> {};

TEST_P(VerticalStrings, DecodeToTheirRowsInEveryBuild) {
    const VerticalCase& c = GetParam();
    const std::vector<uint8_t> stream = oracle::packBits(c.bits);
    const int32_t height = static_cast<int32_t>(c.rows.size());
    for (const auto& [name, decode] : oracle::decoderBuilds()) {
        oracle::Image image(8, height);
        EXPECT_EQ(decode(stream.data(), stream.size(), 8, height, image.pixels.data(), image.stride,
                         nullptr),
                  g4::statusOk)
            << name;
        for (int32_t y = 0; y < height; ++y) {
            EXPECT_EQ(image.row(y)[0], c.rows[y]) << name << ", row " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codec, VerticalStrings, ::testing::ValuesIn(verticalCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
