// The decoder's builds, for any processor, for processors with LZCNT, and the one that checks
// vertical strings code by code, must agree on every input: pixels and result alike. The other
// codec tests check whichever build this processor runs against libtiff.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/decode_variants.h"
#include "codec/g4codec.h"
#include "tests/codec/generated_images.h"

namespace {

using oracle::Image;

using Decoder = g4::Status (*)(const uint8_t*, std::size_t, int32_t, int32_t, uint8_t*,
                               std::size_t);

std::vector<Decoder> otherBuilds() {
    std::vector<Decoder> builds = {g4::variants::decodeCodeByCode};
    if (g4::variants::processorCountsLeadingZeros()) {
        builds.push_back(g4::variants::decodeCountingLeadingZeros);
    }
    return builds;
}

void expectVariantsAgree(const std::vector<uint8_t>& stream, int32_t width, int32_t height) {
    Image portable(width, height);
    const g4::Status portableStatus = g4::variants::decodePortable(
        stream.data(), stream.size(), width, height, portable.pixels.data(), portable.stride);
    for (const Decoder decode : otherBuilds()) {
        Image other(width, height);
        const g4::Status otherStatus =
            decode(stream.data(), stream.size(), width, height, other.pixels.data(), other.stride);
        EXPECT_EQ(portableStatus, otherStatus);
        EXPECT_TRUE(portable.pixels == other.pixels);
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
