// Loading and saving one Group 4 stream through the codec service, on real files.
#include <gtest/gtest.h>

#include <cstring>

#include "coding/codec_results.h"
#include "host/codec_service.h"
#include "host/file_service.h"
#include "tests/platform/test_files.h"
#include "tests/platform/test_images.h"

namespace {

using namespace platform_tests;

constexpr int32_t streamOffset = 2048;

// The size comes from the caller because a bare Group 4 stream does not carry its own; a wrong
// width or height here makes the decoding fail or go astray.
StreamDescriptor describe(int32_t width, int32_t height, int32_t dataOffset, uint32_t flags) {
    StreamDescriptor descriptor{};
    descriptor.format = formatCodecLoad;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.bitsPerPixel = 1;
    descriptor.xResolution = 300;
    descriptor.yResolution = 300;
    descriptor.dataOffset = dataOffset;
    descriptor.flags = flags;
    return descriptor;
}

// A file of 2048 header-like bytes and the stream behind them.
std::vector<uint8_t> behindHeader(const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> bytes(streamOffset + stream.size(), ' ');
    if (!stream.empty()) std::memcpy(bytes.data() + streamOffset, stream.data(), stream.size());
    return bytes;
}

// Loads into the caller's bitmap and returns the codec's result unchecked, so the same helper
// serves good and bad streams. A pixelLimit of 0 does not mean zero pixels: whole pages load with
// it.
int32_t loadStream(const std::string& name, const StreamDescriptor& descriptor, OwnedBitmap& bitmap,
                   int32_t pixelLimit = 0) {
    OpenFile file(name, fileFlagsForLoad, fileModeRead);
    // The file stands elsewhere at the call; the stream is found through dataOffset.
    fileSeek(file.handle(), 1408, seekFromStart);
    // g4Load takes a pointer it may write through, so it gets a copy and the caller's descriptor
    // stays constant.
    StreamDescriptor copy = descriptor;
    LoadRequest request{};
    FileInfo info{};
    return g4Load(&request, file.handle(), &copy, &info, bitmap.get(), pixelLimit, 0, 0);
}

// The raw strip is taken out of the TIFF and placed behind a blank header, so both decoders work
// on the same coded bytes and must agree on every pixel.
TEST(StreamLoad, CorpusPagesDecodeAsLibtiffDecodesThem) {
    TempFolder folder;
    for (const char* page : {"refcard-1.tif", "dither.tif"}) {
        OwnedBitmap expected;
        readTiffPage(corpusPath(page), expected);
        std::string name = folder.path("page.ct1");
        writeWholeFile(name, behindHeader(readTiffRawStrip(corpusPath(page))));
        OwnedBitmap bitmap;
        ASSERT_EQ(loadStream(name, describe(expected->width, expected->height, streamOffset, 0x80),
                             bitmap),
                  codecSuccess)
            << page;
        EXPECT_EQ(compareBitmaps(*expected, *bitmap), "") << page;
        // Resolution comes from the descriptor, and the perspective of 3 belongs to the flag 0x80
        // passed above.
        EXPECT_EQ(bitmap->resolution, 300);
        EXPECT_EQ(bitmap->viewPerspective, 3);
    }
}

TEST(StreamLoad, BadStreamsAndSizesFailWithTheirOwnResults) {
    TempFolder folder;
    std::vector<uint8_t> page = readTiffRawStrip(corpusPath("refcard-1.tif"));
    // Half the coded bytes with the full height, so the data runs out before the last row.
    std::vector<uint8_t> half(page.begin(), page.begin() + page.size() / 2);
    std::string whole = folder.path("whole.ct1");
    std::string cut = folder.path("cut.ct1");
    std::string zeros = folder.path("zeros.ct1");
    std::string tiny = folder.path("tiny.ct1");
    writeWholeFile(whole, behindHeader(page));
    writeWholeFile(cut, behindHeader(half));
    writeWholeFile(zeros, behindHeader(std::vector<uint8_t>(4096, 0)));
    writeWholeFile(tiny, behindHeader(std::vector<uint8_t>(10, 0xAA)));
    struct Case {
        const char* what;
        std::string file;
        int32_t width, height, dataOffset, pixelLimit, result;
    };
    // The size is checked before the data. 99999 x 99999 is about 10 billion pixels and is refused
    // as too large, while 40000 x 50000 is 2 billion, just below 2^31, and gets through. It then
    // fails because 10 bytes hold 80 bits and 50000 rows need at least one bit each. A negative
    // offset cannot be reached and is a short read; one past the end can be, but finds no data.
    const Case cases[] = {
        {"width 0", whole, 0, 3508, streamOffset, 0, codecBadArguments},
        {"height below 0", whole, 2479, -3508, streamOffset, 0, codecBadArguments},
        {"99999 x 99999 over a few bytes", tiny, 99999, 99999, streamOffset, 0, codecImageTooLarge},
        {"below the limit but too few bytes for the rows", tiny, 40000, 50000, streamOffset, 0,
         codecDataEndedEarly},
        {"above a pixel limit set by the host", whole, 2479, 3508, streamOffset, 2479 * 3508 - 1,
         codecImageTooLarge},
        {"negative data offset", whole, 2479, 3508, -1, 0, codecShortRead},
        {"stream cut in half", cut, 2479, 3508, streamOffset, 0, codecDataEndedEarly},
        {"data offset past the end", whole, 2479, 3508, 1 << 28, 0, codecDataEndedEarly},
    };
    for (const Case& c : cases) {
        OwnedBitmap bitmap;
        EXPECT_EQ(
            loadStream(c.file, describe(c.width, c.height, c.dataOffset, 0), bitmap, c.pixelLimit),
            c.result)
            << c.what;
        // No rows may remain after a failure, even when decoding had already begun.
        EXPECT_EQ(bitmap->pixels, nullptr) << c.what;
    }
    OwnedBitmap bitmap;
    // Only a negative result is required here, as the test does not fix which error a run of zeros
    // gives.
    EXPECT_LT(loadStream(zeros, describe(2479, 3508, streamOffset, 0), bitmap), 0);
    EXPECT_EQ(bitmap->pixels, nullptr);
    OwnedBitmap exact;
    // The limit itself is still allowed: 8,696,332 pixels pass, while the case above with a limit
    // one lower is refused.
    EXPECT_EQ(loadStream(whole, describe(2479, 3508, streamOffset, 0), exact, 2479 * 3508),
              codecSuccess);
}

TEST(StreamSave, WritesFromTheCurrentPositionAndLoadsBack) {
    TempFolder folder;
    std::string name = folder.path("saved.ct1");
    OwnedBitmap bitmap;
    readTiffPage(corpusPath("tasn1-01.tif"), bitmap);
    {
        // The inner block closes the file before it is read back by name.
        OpenFile file(name, fileFlagsForSave, fileModeWrite);
        std::vector<uint8_t> header(streamOffset, 'h');
        // Leaves the position at 2048, which is where g4Save has to begin.
        ASSERT_EQ(fileWrite(file.handle(), header.data(), streamOffset), streamOffset);
        SaveRequest request{};
        ASSERT_EQ(
            g4Save(&request, file.handle(), bitmap.get(), 1, formatCalsType1, 0, 0, 0, 0, 0, 0, 0),
            codecSuccess);
        int32_t end = file.position();
        EXPECT_EQ(end, fileSeek(file.handle(), 0, 2));  // nothing behind the stream
    }
    std::vector<uint8_t> saved = readWholeFile(name);
    // The header must come back unchanged, which shows that saving did not start at offset 0.
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + streamOffset),
              std::vector<uint8_t>(streamOffset, 'h'));
    OwnedBitmap loaded;
    ASSERT_EQ(loadStream(name, describe(bitmap->width, bitmap->height, streamOffset, 0), loaded),
              codecSuccess);
    EXPECT_EQ(compareBitmaps(*bitmap, *loaded), "");
}

TEST(StreamSave, Failures) {
    TempFolder folder;
    std::string name = folder.path("out.ct1");
    // Creates the file first, so that the read-only open below has something to open.
    writeWholeFile(name, {});
    OwnedBitmap bitmap(100, 100);
    fillRandom(*bitmap.get(), 7, 40);
    OwnedBitmap empty;
    OpenFile writable(name, fileFlagsForSave, fileModeWrite);
    OpenFile readOnly(name, fileFlagsForLoad, fileModeRead);
    SaveRequest request{};
    EXPECT_EQ(g4Save(&request, writable.handle(), bitmap.get(), 8, 50, 0, 0, 0, 0, 0, 0, 0),
              codecBadArguments);
    EXPECT_EQ(g4Save(&request, writable.handle(), empty.get(), 1, 50, 0, 0, 0, 0, 0, 0, 0),
              codecBadArguments);
    EXPECT_EQ(g4Save(&request, writable.handle(), nullptr, 1, 50, 0, 0, 0, 0, 0, 0, 0),
              codecBadArguments);
    // The bitmap and the depth are valid here, so the call gets as far as writing and fails there.
    EXPECT_EQ(g4Save(&request, readOnly.handle(), bitmap.get(), 1, 50, 0, 0, 0, 0, 0, 0, 0),
              codecShortWrite);
}

}  // namespace
