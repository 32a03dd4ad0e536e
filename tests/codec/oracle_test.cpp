// The codec against libtiff: the same pixels both ways and byte-identical streams.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "codec/g4codec.h"
#include "tests/codec/generated_images.h"
#include "tests/support/corpus_pages.h"
#include "tests/support/tiff_oracle.h"

namespace {

using oracle::Image;

// Compares only the pixels inside the width.
::testing::AssertionResult samePixels(const Image& expected, const Image& actual) {
    // The row loops below take their bounds from `expected` alone, so a size mismatch has to
    // return before either image's rows are read.
    if (expected.width != actual.width || expected.height != actual.height) {
        return ::testing::AssertionFailure() << "size differs";
    }
    const std::size_t fullBytes = expected.width / 8;
    const int spareBits = expected.width % 8;
    // Keeps the leftmost `spareBits` pixels of the last byte, as the high bit is the leftmost
    // pixel. Width 1001 gives 125 full bytes and 1 spare bit: 0xFF00 >> 1 is 0x7F80, cut to 0x80.
    const uint8_t tailMask = static_cast<uint8_t>(0xFF00u >> spareBits);
    for (int32_t y = 0; y < expected.height; ++y) {
        const uint8_t* a = expected.row(y);
        const uint8_t* b = actual.row(y);
        for (std::size_t i = 0; i < fullBytes; ++i) {
            if (a[i] != b[i]) return ::testing::AssertionFailure() << "row " << y << " byte " << i;
        }
        // A width that is a multiple of 8 has no partial byte, so `spareBits` is tested first:
        // index `fullBytes` would then lie beyond the row's pixels.
        if (spareBits != 0 && ((a[fullBytes] ^ b[fullBytes]) & tailMask) != 0) {
            return ::testing::AssertionFailure() << "row " << y << " last byte";
        }
    }
    return ::testing::AssertionSuccess();
}

// EXPECT rather than ASSERT, because ASSERT returns without a value and works only in void
// functions. After a failed status the stream is still returned and compared.
std::vector<uint8_t> ourEncode(const Image& image) {
    std::vector<uint8_t> stream;
    EXPECT_EQ(g4::encode(image.pixels.data(), image.stride, image.width, image.height, stream),
              g4::statusOk);
    return stream;
}

Image ourDecode(const std::vector<uint8_t>& stream, int32_t width, int32_t height) {
    Image image(width, height);
    EXPECT_EQ(
        g4::decode(stream.data(), stream.size(), width, height, image.pixels.data(), image.stride),
        g4::statusOk);
    return image;
}

// The three oracle properties for one image.
void checkAgainstLibtiff(const Image& image) {
    const std::vector<uint8_t> theirs = oracle::libtiffEncode(image);
    const std::vector<uint8_t> ours = ourEncode(image);
    EXPECT_EQ(ours, theirs) << "streams differ (" << ours.size() << " vs " << theirs.size()
                            << " bytes)";
    // Decodes libtiff's stream, not ours, so that an error made alike by our encoder and decoder
    // can't cancel out.
    EXPECT_TRUE(samePixels(image, ourDecode(theirs, image.width, image.height)))
        << "our decoding of libtiff's stream";
    Image decoded;
    // ASSERT leaves this function at once, so `decoded` is not compared when libtiff refuses the
    // stream.
    ASSERT_TRUE(oracle::libtiffDecode(ours, image.width, image.height, decoded));
    EXPECT_TRUE(samePixels(image, decoded)) << "libtiff's decoding of our stream";
}

// Holds a function instead of an image, so that listing the cases builds no pixels; each image is
// made when its test runs.
struct GeneratedCase {
    std::string name;
    std::function<Image()> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the object's
// raw bytes.
void PrintTo(const GeneratedCase& generated, std::ostream* out) {
    *out << generated.name;
}

std::vector<GeneratedCase> generatedCases() {
    using namespace oracle;
    // The names become test names: letters, digits and underscores only, each used once.
    // `everyRunImage(0, 2700)` is the widest at 2700 * 2701 = 7,292,700 pixels; its length 0 adds
    // none.
    std::vector<GeneratedCase> cases = {
        {"white", [] { return whiteImage(1728, 50); }},
        {"black", [] { return blackImage(1728, 50); }},
        {"noise_half", [] { return noiseImage(1000, 60, 50, 1); }},
        {"noise_sparse", [] { return noiseImage(2000, 60, 3, 2); }},
        {"noise_dense", [] { return noiseImage(2000, 60, 97, 3); }},
        {"short_runs", [] { return runsImage(3000, 80, 8, 4); }},
        {"long_runs", [] { return runsImage(20000, 12, 6000, 5); }},
        {"every_run_length", [] { return everyRunImage(0, 2700); }},
        {"repeated_stripes", [] { return stripesImage(1000, 6); }},
        {"shapes", [] { return shapesImage(2550, 800, 6); }},
        {"width_1_black", [] { return blackImage(1, 5); }},
        {"width_1_noise", [] { return noiseImage(1, 40, 50, 7); }},
        {"height_1_noise", [] { return noiseImage(5000, 1, 30, 8); }},
        {"height_1_black", [] { return blackImage(5000, 1); }},
        {"width_99999_runs", [] { return runsImage(99999, 3, 9000, 9); }},
        {"width_99999_noise", [] { return noiseImage(99999, 3, 50, 10); }},
        {"width_99999_black", [] { return blackImage(99999, 2); }},
    };
    // Covers each remainder of the width modulo 8, on both sides of 64 pixels. The lambda copies
    // `width`, since it runs after the loop has ended.
    for (int32_t width = 1; width <= 80; ++width) {
        cases.push_back({"width_" + std::to_string(width),
                         [width] { return noiseImage(width, 12, 40, uint32_t(100 + width)); }});
    }
    // One pixel below, at and above each power of two; 127 is the smallest, so no name repeats one
    // from the loop above.
    for (int32_t multiple : {128, 256, 512, 1024, 2048, 4096}) {
        for (int32_t delta : {-1, 0, 1}) {
            const int32_t width = multiple + delta;
            cases.push_back({"width_" + std::to_string(width),
                             [width] { return runsImage(width, 20, 70, uint32_t(width)); }});
        }
    }
    return cases;
}

class GeneratedImages : public ::testing::TestWithParam<GeneratedCase> {};

TEST_P(GeneratedImages, MatchLibtiff) {
    checkAgainstLibtiff(GetParam().make());
}

INSTANTIATE_TEST_SUITE_P(Codec, GeneratedImages, ::testing::ValuesIn(generatedCases()),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

class CorpusPages : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusPages, MatchLibtiff) {
    oracle::Page page;
    ASSERT_TRUE(
        oracle::readPage(std::string(CALS_TEST_DATA_DIR) + "/" + GetParam() + ".tif", page));
    // The stored stream is decoded here because `checkAgainstLibtiff` takes only the pixels and
    // encodes them anew.
    EXPECT_TRUE(samePixels(page.image, ourDecode(page.stream, page.image.width, page.image.height)))
        << "our decoding of the stored stream";
    checkAgainstLibtiff(page.image);
}

// Without a name generator the tests are numbered by their place in `pageNames`, so reordering the
// pages renumbers them.
INSTANTIATE_TEST_SUITE_P(Codec, CorpusPages,
                         ::testing::ValuesIn(std::vector<std::string>(
                             std::begin(corpus::pageNames), std::end(corpus::pageNames))));

}  // namespace
