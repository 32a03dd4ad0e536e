// The reference decoder, and every fast build held to it: on the corpus pages, on generated
// images and pieces of the pages (as the fuzz seeds are made), on every kept fuzz input, and on
// all of them cut short and damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec/g4codec.h"
#include "codec/reference_decoder.h"
#include "tests/codec/bit_strings.h"
#include "tests/codec/generated_images.h"
#include "tests/harness/harnesses.h"
#include "tests/seeds/seed_images.h"
#include "tests/support/corpus_pages.h"
#include "tests/support/decoder_differential.h"
#include "tests/support/whole_files.h"

namespace {

using oracle::Image;

std::vector<uint8_t> encoded(const Image& image) {
    std::vector<uint8_t> stream;
    EXPECT_EQ(g4::encode(image.pixels.data(), image.stride, image.width, image.height, stream),
              g4::statusOk);
    return stream;
}

// Every fast build against the reference on `stream` as it is, then cut short at `trials`
// places and with bytes overwritten and bits flipped in as many copies. The streams hold the
// rows of an image `width` wide with 3 bytes of padding per row.
void expectBuildsMatchTheReference(const std::vector<uint8_t>& stream, int32_t width,
                                   int32_t height, int trials, uint32_t seed) {
    const std::size_t stride = (static_cast<std::size_t>(width) + 7) / 8 + 3;
    auto compare = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
        const std::string differences =
            differential::compareWithReference(bytes.data(), bytes.size(), width, height, stride);
        EXPECT_EQ(differences, "") << what;
    };
    compare(stream, "whole");
    std::mt19937 random(seed);
    for (int trial = 0; trial < trials && !stream.empty(); ++trial) {
        const std::size_t cut = random() % stream.size();
        compare(std::vector<uint8_t>(stream.begin(), stream.begin() + cut),
                "cut at " + std::to_string(cut));
        std::vector<uint8_t> damaged = stream;
        for (int i = 0; i < 1 + trial % 3; ++i) {
            damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
        }
        compare(damaged, "bytes overwritten, trial " + std::to_string(trial));
        damaged = stream;
        const std::size_t bit = random() % (damaged.size() * 8);
        damaged[bit / 8] ^= static_cast<uint8_t>(0x80u >> (bit % 8));
        compare(damaged, "bit " + std::to_string(bit) + " flipped");
    }
}

// The reference decoder read as T.6 describes it must decode what libtiff coded.
TEST(ReferenceDecoder, DecodesEveryCorpusPageAsLibtiffDoes) {
    for (const char* name : corpus::pageNames) {
        SCOPED_TRACE(name);
        const oracle::Page page = corpus::readPage(name);
        Image image(page.image.width, page.image.height);
        g4::DecodeProgress progress;
        ASSERT_EQ(g4::reference::decode(page.stream.data(), page.stream.size(), image.width,
                                        image.height, image.pixels.data(), image.stride, &progress),
                  g4::statusOk);
        EXPECT_TRUE(image.pixels == page.image.pixels);
        EXPECT_EQ(progress.rows, image.height);
    }
}

// Its rules on damaged data, each shown on a stream made by hand: the result, the rows kept
// and the bits read (after a code taken and refused, before bits that are no code).
struct RuleCase {
    const char* name;
    int32_t width;
    int32_t height;
    const char* bits;
    g4::Status status;
    int32_t rows;
    std::size_t bitsRead;
};

// Modes: P 0001, H 001, V0 1, VL1 010, VL3 0000010, VR3 0000011, extension 0000001xxx. White runs:
// 0 00110101, 10 00111, 64 11011; black runs: 2 11, 8 000101. EOL 000000000001.
const RuleCase ruleCases[] = {
    {"whole_rows_then_eofb", 8, 2, "001 00110101 000101 1 1 000000000001 000000000001",
     g4::statusOk, 2, 19},
    {"eofb_ends_the_data_early", 8, 2, "001 00110101 000101 000000000001 000000000001",
     g4::statusDataEndedEarly, 1, 17},
    {"eol_alone_is_no_code", 8, 2, "1 000000000001 1111 1111 1111 1111", g4::statusInvalidCode, 1,
     1},
    {"eol_cut_short_where_a_row_begins", 8, 2, "1 000000000001 1111", g4::statusDataEndedEarly, 1,
     1},
    {"vertical_code_taken_then_refused", 8, 1, "0000011 1111 1111", g4::statusRunPastLineEnd, 0, 7},
    {"run_refused_at_its_make_up_code", 8, 1, "001 11011 0111 1111", g4::statusRunPastLineEnd, 0,
     8},
    {"bad_white_run_not_taken", 8, 1, "001 000000000000 1111 1111", g4::statusInvalidCode, 0, 3},
    {"bad_white_run_cut_short", 8, 1, "001 00000", g4::statusDataEndedEarly, 0, 3},
    {"extension_code_not_taken", 8, 2, "1 0000001000 1111 1111", g4::statusInvalidCode, 1, 1},
    {"uncompressed_mode", 8, 2, "1 0000001111 1111 1111", g4::statusUncompressedMode, 1, 1},
    {"code_past_the_end", 8, 7, "111111 01", g4::statusDataEndedEarly, 6, 8},
    {"pass_to_the_line_end", 8, 2, "001 00110101 000101 0001 1", g4::statusOk, 2, 21},
    {"vertical_onto_a0_is_a_run_of_no_pixels", 16, 2, "001 00111 11 1 010 0000010 111",
     g4::statusOk, 2, 24},
};

class ReferenceRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ReferenceRules, GiveTheFastDecodersResultRowsAndBitsRead) {
    const RuleCase& c = GetParam();
    const std::vector<uint8_t> stream = oracle::packBits(c.bits);
    Image image(c.width, c.height);
    g4::DecodeProgress progress;
    EXPECT_EQ(g4::reference::decode(stream.data(), stream.size(), c.width, c.height,
                                    image.pixels.data(), image.stride, &progress),
              c.status);
    EXPECT_EQ(progress.rows, c.rows);
    EXPECT_EQ(progress.bitsRead, c.bitsRead);
    EXPECT_EQ(differential::compareWithReference(stream.data(), stream.size(), c.width, c.height,
                                                 image.stride),
              "");
}

INSTANTIATE_TEST_SUITE_P(Codec, ReferenceRules, ::testing::ValuesIn(ruleCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ReferenceDecoder, RefusesWhatTheFastDecoderRefuses) {
    uint8_t pixels[64] = {};
    const uint8_t data[4] = {0x80};
    EXPECT_EQ(g4::reference::decode(data, 4, 0, 1, pixels, 4, nullptr), g4::statusBadArguments);
    EXPECT_EQ(g4::reference::decode(data, 4, 8, -1, pixels, 4, nullptr), g4::statusBadArguments);
    EXPECT_EQ(g4::reference::decode(data, 4, 17, 1, pixels, 2, nullptr), g4::statusBadArguments);
    EXPECT_EQ(g4::reference::decode(data, 4, 8, 1, nullptr, 4, nullptr), g4::statusBadArguments);
    EXPECT_EQ(g4::reference::decode(nullptr, 4, 8, 1, pixels, 4, nullptr), g4::statusBadArguments);
    EXPECT_EQ(g4::reference::decode(nullptr, 0, 8, 1, pixels, 4, nullptr),
              g4::statusDataEndedEarly);
}

TEST(FastBuilds, MatchTheReferenceOnTheCorpus) {
    uint32_t seed = 1;
    for (const char* name : corpus::pageNames) {
        SCOPED_TRACE(name);
        const oracle::Page page = corpus::readPage(name);
        // The widest page, eight pages side by side, is damaged less often: each trial decodes
        // much of it.
        const int trials = page.image.width > 10000 ? 4 : 12;
        expectBuildsMatchTheReference(page.stream, page.image.width, page.image.height, trials,
                                      seed++);
    }
}

// Pieces of the pages cut as the fuzz seeds are, and images that no page holds.
TEST(FastBuilds, MatchTheReferenceOnGeneratedImages) {
    std::vector<Image> images;
    for (const char* name : corpus::pageNames) {
        const Image page = corpus::readPage(name).image;
        struct Piece {
            int32_t left, top, width, height;
        };
        for (const Piece& piece :
             {Piece{0, 0, 1, 1}, Piece{300, 400, 513, 77}, Piece{200, 300, 1030, 520},
              Piece{1000, 900, 64, 1100}, Piece{150, 700, 1001, 9}}) {
            images.push_back(
                seeds::cropImage(page, piece.left, piece.top, piece.width, piece.height));
        }
    }
    for (int32_t width : {1, 7, 63, 64, 65, 203, 2479}) {
        images.push_back(oracle::blackImage(width, 4));
        images.push_back(oracle::stripesImage(width, 6));
        images.push_back(oracle::noiseImage(width, 8, 50, 7));
        images.push_back(oracle::runsImage(width, 8, 70, 11));
        images.push_back(oracle::shapesImage(width, 12, 5));
    }
    images.push_back(oracle::noiseImage(1000, 60, 10, 1));
    images.push_back(oracle::runsImage(20000, 12, 6000, 5));
    images.push_back(oracle::shapesImage(2550, 300, 6));
    images.push_back(oracle::everyRunImage(1, 2600));
    uint32_t seed = 100;
    for (const Image& image : images) {
        SCOPED_TRACE(std::to_string(image.width) + " x " + std::to_string(image.height));
        // Rows of padded pieces are re-packed by the encoder's stride, the same for all.
        expectBuildsMatchTheReference(encoded(image), image.width, image.height, 10, seed++);
    }
}

// Every kept input of every fuzz target, read as the decode target reads its input: size and
// row padding from the first bytes, Group 4 code behind.
TEST(FastBuilds, MatchTheReferenceOnEveryKeptFuzzInput) {
    namespace fs = std::filesystem;
    const fs::path kept = fs::path(CALS_TEST_DATA_DIR) / "fuzz-regressions";
    int inputs = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kept)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
        SCOPED_TRACE(entry.path().string());
        const std::vector<uint8_t> input = test_support::readWholeFile(entry.path());
        EXPECT_EQ(harness::runDecodeInput(input.data(), input.size()), "");
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

}  // namespace
