// Group 4 data cut short or with bits flipped, in every format: the load fails with a codec
// error or decodes something of the right size, never touches memory it does not own, and a
// failed load leaves no pixels behind.
#include <gtest/gtest.h>

#include <set>

#include "coding/codec_results.h"
#include "tests/reliability/host_files.h"

namespace reliability {
namespace {

const std::set<ResultCode> codecFailures = {
    codecInvalidCode,      codecRunPastLineEnd, codecDataEndedEarly,
    codecUncompressedMode, codecShortRead,
};

uint32_t big32(const Bytes& bytes, std::size_t at) {
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The byte ranges of Group 4 code in a file that our saver wrote, as [begin, end) pairs.
std::vector<std::pair<std::size_t, std::size_t>> codedRanges(int32_t format, const Bytes& file,
                                                             int64_t tiles) {
    if (format == formatCalsType1) return {{2048, file.size()}};
    if (format == formatG4TileFile) return {{big32(file, 8), file.size()}};
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t at = 2048 + 299 + 62 + 3 * static_cast<std::size_t>(tiles) + 6;
    while (at + 6 <= file.size() && file[at] == 0x04 && file[at + 1] == 0x84) {
        std::size_t length = big32(file, at + 2);
        ranges.push_back({at + 6, at + 6 + length});
        at += 6 + length;
    }
    return ranges;
}

struct Damage {
    const char* name;
    int32_t format;
};

void PrintTo(const Damage& d, std::ostream* out) {
    *out << d.name;
}

class DamagedData : public testing::TestWithParam<Damage> {
  protected:
    void SetUp() override {
        seeds::Image page = readPage("tasn1-01.tif");
        ASSERT_FALSE(page.pixels.empty());
        image_ = seeds::cropImage(page, 100, 200, 1300, 1100);  // 3 x 3 tiles
        ASSERT_EQ(saveImage(image_, GetParam().format, folder_.path("good")), resultSuccess);
        good_ = readWholeFile(folder_.path("good"));
        int64_t tiles = countTiles(image_.width, image_.height);
        ranges_ = codedRanges(GetParam().format, good_, tiles);
        ASSERT_FALSE(ranges_.empty());
    }

    // Loads the damaged file; returns its result after checking what must hold either way.
    ResultCode loadDamaged(const Bytes& bytes, bool containerMayNotice) {
        writeWholeFile(folder_.path("damaged"), bytes);
        Loaded loaded;
        loadFile(folder_.path("damaged"), loaded, 2);
        if (loaded.result == resultSuccess) {
            EXPECT_NE(loaded.bitmap.pixels, nullptr);
            EXPECT_EQ(loaded.bitmap.height, image_.height);
        } else {
            bool containerNoticed = containerMayNotice && loaded.result == resultReadFailed;
            EXPECT_TRUE(codecFailures.count(loaded.result) == 1 || containerNoticed)
                << "result " << loaded.result;
            EXPECT_EQ(loaded.bitmap.pixels, nullptr);
        }
        return loaded.result;
    }

    TempFolder folder_;
    seeds::Image image_;
    Bytes good_;
    std::vector<std::pair<std::size_t, std::size_t>> ranges_;
};

TEST_P(DamagedData, CutShortAnywhereInTheCodedData) {
    std::size_t start = ranges_.front().first;
    std::size_t coded = good_.size() - start;
    for (std::size_t keep : {std::size_t{0}, std::size_t{1}, coded / 3, coded / 2, coded - 40}) {
        SCOPED_TRACE("bytes kept behind the container's head: " + std::to_string(keep));
        Bytes cut(good_.begin(), good_.begin() + static_cast<std::ptrdiff_t>(start + keep));
        // In a Type 2 file the tile heads go too, and the container may notice first.
        bool containerMayNotice = GetParam().format == formatCalsTiled;
        EXPECT_NE(loadDamaged(cut, containerMayNotice), resultSuccess);
    }
}

TEST_P(DamagedData, BitsFlippedAllOverTheCodedData) {
    int failures = 0;
    for (const auto& range : ranges_) {
        std::size_t step = std::max<std::size_t>(1, (range.second - range.first) / 23);
        for (std::size_t at = range.first; at < range.second; at += step) {
            SCOPED_TRACE("bit flipped in byte " + std::to_string(at));
            Bytes flipped = good_;
            flipped[at] ^= static_cast<uint8_t>(1u << (at % 8));
            if (loadDamaged(flipped, false) != resultSuccess) ++failures;
        }
    }
    // Most single flips break Group 4 code; they are found, not decoded into garbage silently.
    EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, DamagedData,
                         testing::Values(Damage{"CalsType1", formatCalsType1},
                                         Damage{"CalsType2", formatCalsTiled},
                                         Damage{"TileFile", formatG4TileFile}),
                         [](const testing::TestParamInfo<Damage>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace reliability
