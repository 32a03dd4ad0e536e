// What fltSave writes, byte for byte: every corpus page in the three formats, held to digests
// of the files that this filter has always written for them. A change anywhere behind the
// entry points (header, ODA body, tile table, codec) that moves a single byte shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "filter/entry_points.h"
#include "tests/support/corpus_pages.h"
#include "tests/support/owned_bitmap.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_files.h"

namespace {

struct SavedPage {
    const char* page;
    int32_t format;
    int32_t viewPerspective;
    uint64_t digest;  // FNV-1a, 64 bits, of the whole file
};

// Each page once per format; the orientations vary so that every rorient value the header
// writer knows is written at least once.
const SavedPage savedPages[] = {
#include "tests/filter/saved_bytes_digests.inc"
};

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3u;
    }
    return hash;
}

void fillBitmap(const oracle::Image& image, Bitmap& bitmap) {
    for (int32_t y = 0; y < image.height; ++y) {
        std::memcpy(bitmap.pixels + static_cast<std::size_t>(y) * bitmap.stride, image.row(y),
                    image.stride);
    }
}

TEST(SavedBytes, EveryCorpusPageIsWrittenAsBefore) {
    test_support::TempFolder folder;
    for (const SavedPage& expected : savedPages) {
        const oracle::Page page = corpus::readPage(expected.page);
        test_support::OwnedBitmap bitmap(page.image.width, page.image.height);
        fillBitmap(page.image, *bitmap.get());
        bitmap->resolution = 300;
        bitmap->viewPerspective = expected.viewPerspective;
        const std::string path = folder.path("saved");
        SaveRequest request{};
        request.fileName = path.c_str();
        request.bitmap = bitmap.get();
        request.bitsPerPixel = 1;
        request.format = expected.format;
        ASSERT_GE(fltSave(&request), 1) << expected.page << " " << expected.format;
        const uint64_t digest = fnv1a(test_support::readWholeFile(path));
        char line[128];
        std::snprintf(line, sizeof line, "{\"%s\", %d, %d, 0x%016llxu},", expected.page,
                      expected.format, expected.viewPerspective,
                      static_cast<unsigned long long>(digest));
        EXPECT_EQ(digest, expected.digest) << line;
    }
}

}  // namespace
