// The decoder's builds, for any processor, for processors with LZCNT, and the one that checks
// vertical strings code by code, must agree on every input: pixels and result alike. The other
// codec tests check whichever build this processor runs against libtiff.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/g4codec.h"
#include "tests/codec/decoder_builds.h"
#include "tests/codec/generated_images.h"

namespace {

using oracle::Image;

void expectVariantsAgree(const std::vector<uint8_t>& stream, int32_t width, int32_t height) {
    const std::vector<oracle::DecoderBuild> builds = oracle::decoderBuilds();
    Image first(width, height);
    g4::DecodeProgress firstProgress;
    const g4::Status firstStatus =
        builds[0].decode(stream.data(), stream.size(), width, height, first.pixels.data(),
                         first.stride, &firstProgress);
    for (std::size_t i = 1; i < builds.size(); ++i) {
        Image other(width, height);
        g4::DecodeProgress otherProgress;
        const g4::Status otherStatus =
            builds[i].decode(stream.data(), stream.size(), width, height, other.pixels.data(),
                             other.stride, &otherProgress);
        EXPECT_EQ(firstStatus, otherStatus) << builds[i].name;
        EXPECT_TRUE(first.pixels == other.pixels) << builds[i].name;
        EXPECT_EQ(firstProgress.rows, otherProgress.rows) << builds[i].name;
        EXPECT_EQ(firstProgress.bitsRead, otherProgress.bitsRead) << builds[i].name;
    }
}

std::vector<uint8_t> encoded(const Image& image) {
    std::vector<uint8_t> stream;
    EXPECT_EQ(g4::encode(image.pixels.data(), image.stride, image.width, image.height, stream),
              g4::statusOk);
    return stream;
}

TEST(DecoderVariants, AgreeOnGoodAndDamagedStreams) {
    // Text, and a dithered page, whose one-pixel runs stop many vertical strings early.
    oracle::Page text;
    ASSERT_TRUE(oracle::readPage(std::string(CALS_TEST_DATA_DIR) + "/refcard-1.tif", text));
    oracle::Page dither;
    ASSERT_TRUE(oracle::readPage(std::string(CALS_TEST_DATA_DIR) + "/dither.tif", dither));
    const std::vector<Image> images = {
        text.image,
        dither.image,
        oracle::noiseImage(1000, 60, 50, 1),
        oracle::runsImage(20000, 12, 6000, 5),
        oracle::shapesImage(2550, 300, 6),
        oracle::stripesImage(1000, 6),
        oracle::blackImage(1, 5),
    };
    std::mt19937 random(42);
    for (const Image& image : images) {
        const std::vector<uint8_t> stream = encoded(image);
        expectVariantsAgree(stream, image.width, image.height);
        // Cut short, and with bytes overwritten: every error path and the rows before it.
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<uint8_t> damaged = stream;
            damaged.resize(random() % (stream.size() + 1));
            expectVariantsAgree(damaged, image.width, image.height);
            damaged = stream;
            for (int i = 0; i < 3 && !damaged.empty(); ++i)
                damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
            expectVariantsAgree(damaged, image.width, image.height);
        }
    }
}

}  // namespace
