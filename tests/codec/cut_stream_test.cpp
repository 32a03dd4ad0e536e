// A stream cut at any byte: every build of the decoder, and the check, says that the data ended
// early, keeps the rows before the cut and leaves the others white; only a cut that takes no
// more than the EOFB loses nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec/g4codec.h"
#include "tests/codec/decoder_builds.h"
#include "tests/codec/generated_images.h"

namespace {

using oracle::Image;

struct CutCase {
    const char* name;
    Image image;
};

// Small, so that every cut can be tried: dense noise, a sparse page and text-like shapes, at
// widths that end inside a byte. Cut 5 bytes short, the small noise image ends in codes that
// the zero bits supplied past the end complete: it decodes whole if the decoder forgets where
// the data ended.
std::vector<CutCase> cutCases() {
    return {
        {"noise", oracle::noiseImage(264, 37, 50, 3)},
        {"small noise", oracle::noiseImage(100, 20, 50, 12)},
        {"sparse", oracle::noiseImage(301, 90, 1, 4)},
        {"shapes", oracle::shapesImage(1001, 200, 1)},
    };
}

// The bits up to the end of the last row's codes: a cut at or after them holds every row.
std::size_t bitsOfTheRows(const std::vector<uint8_t>& stream, const Image& image) {
    Image decoded(image.width, image.height);
    g4::DecodeProgress progress;
    EXPECT_EQ(g4::decode(stream.data(), stream.size(), image.width, image.height,
                         decoded.pixels.data(), decoded.stride, &progress),
              g4::statusOk);
    EXPECT_EQ(decoded.pixels, image.pixels);
    return progress.bitsRead;
}

// The rows a failed decode reports are the original's, and every row after them is white.
void expectRowsBeforeTheCut(const Image& original, const Image& decoded, int32_t rows) {
    ASSERT_LE(rows, original.height);
    const std::vector<uint8_t> white(original.stride, 0);
    for (int32_t y = 0; y < original.height; ++y) {
        const bool kept = y < rows;
        const bool same = std::equal(decoded.row(y), decoded.row(y) + decoded.stride,
                                     kept ? original.row(y) : white.data());
        ASSERT_TRUE(same) << (kept ? "decoded row " : "white row ") << y;
    }
}

TEST(CutStreams, EveryCutEndsEarlyUnlessOnlyTheEofbIsLost) {
    for (const CutCase& c : cutCases()) {
        const Image& image = c.image;
        std::vector<uint8_t> stream;
        ASSERT_EQ(g4::encode(image.pixels.data(), image.stride, image.width, image.height, stream),
                  g4::statusOk);
        const std::size_t rowBits = bitsOfTheRows(stream, image);
        for (std::size_t cut = 0; cut < stream.size(); ++cut) {
            const std::string where = std::string(c.name) + ", cut at " + std::to_string(cut) +
                                      " of " + std::to_string(stream.size());
            const bool whole = cut * 8 >= rowBits;
            const g4::Status expected = whole ? g4::statusOk : g4::statusDataEndedEarly;
            for (const oracle::DecoderBuild& build : oracle::decoderBuilds()) {
                SCOPED_TRACE(where + ", " + build.name);
                Image decoded(image.width, image.height);
                g4::DecodeProgress progress;
                ASSERT_EQ(build.decode(stream.data(), cut, image.width, image.height,
                                       decoded.pixels.data(), decoded.stride, &progress),
                          expected);
                expectRowsBeforeTheCut(image, decoded, whole ? image.height : progress.rows);
            }
            ASSERT_EQ(g4::check(stream.data(), cut, image.width, image.height), expected) << where;
        }
    }
}

}  // namespace
