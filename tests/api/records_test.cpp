// CALS text records: a load returns them as the file holds them, a save writes the descriptive
// ones it is given, so that CALS to CALS keeps a drawing's identity; and the C++ layer carries
// them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "calsfilter/calsfilter.hpp"
#include "tests/api/api_images.h"
#include "tests/support/temp_folder.h"

namespace {

// An image with seven text records is saved to bytes in memory, and the tests load those bytes, or
// a changed or cut copy, and look at the records that come back. The fixture builds the image and
// save() writes it in the format a test asks for. image_ owns nothing: its pixels and records
// point at the fixture's vectors, so a test that puts other records in must keep them alive
// through the call. A Field is one keyword with the value expected back.
struct Field {
    const char* keyword;
    const char* value;
};

// Listed in the order of the header, with notes last; the test of the C++ layer picks notes by its
// index, 6.
const Field drawingRecords[] = {
    {"srcdocid", "DWG-4711"},
    {"dstdocid", "ARCHIVE 2"},
    {"txtfilid", "TXT-9"},
    {"figid", "SHEET 3/7"},
    {"srcgph", "SCANNER A"},
    {"doccls", "CONFIDENTIAL"},
    {"notes", "rev B, redrawn 1987; see ECO 12"},
};

class Records : public testing::Test {
  protected:
    Records() : pixels_(static_cast<std::size_t>(stride_) * height_, 0) {
        // Draws a stepped diagonal: row 20 gets its mark in byte 20 / 8 = 2. The last row, 599,
        // reaches byte 74 of 88, so each mark lies within the 700 columns. 0x81 sets the two outer
        // pixels of the byte.
        for (int32_t y = 0; y < height_; ++y) pixels_[y * stride_ + y / 8 % stride_] = 0x81;
        for (const Field& field : drawingRecords)
            records_.push_back({const_cast<char*>(field.keyword), const_cast<char*>(field.value)});
        image_.width = width_;
        image_.height = height_;
        image_.stride = stride_;
        image_.pixels = pixels_.data();
        image_.x_dpi = image_.y_dpi = 400;
        // Taken only once the vector is full, since adding a record could move its storage.
        image_.records = records_.data();
        image_.record_count = records_.size();
    }

    std::vector<uint8_t> save(int32_t format) {
        void* data = nullptr;
        size_t size = 0;
        // ASSERT_EQ returns without a value, so it cannot stand in a method that returns a vector.
        EXPECT_EQ(cals_save_memory(&image_, format, nullptr, &data, &size), CALS_OK);
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        cals_free(data);
        return bytes;
    }

    // These three must stay above pixels_: members are initialised in the order of their
    // declaration, and the constructor computes the size of pixels_ from them.
    const int32_t width_ = 700;
    const int32_t height_ = 600;
    const int32_t stride_ = 88;
    std::vector<uint8_t> pixels_;
    std::vector<cals_record> records_;
    cals_image image_{};
};

TEST_F(Records, CalsToCalsKeepsTheDescriptiveRecords) {
    for (int32_t format : {CALS_FORMAT_TYPE1, CALS_FORMAT_TYPE2}) {
        SCOPED_TRACE(format);
        std::vector<uint8_t> first = save(format);
        cals_image loaded{};
        ASSERT_EQ(cals_load_memory(first.data(), first.size(), nullptr, &loaded), CALS_OK);
        // Eleven records in the header's order: six descriptive, the four of the image, notes.
        ASSERT_EQ(loaded.record_count, 11u);
        EXPECT_STREQ(loaded.records[0].keyword, "srcdocid");
        // Six descriptive records fill the places 0 to 5, so the image's own records begin at 6.
        EXPECT_STREQ(loaded.records[6].keyword, "rtype");
        EXPECT_STREQ(loaded.records[6].value, format == CALS_FORMAT_TYPE1 ? "1" : "2");
        EXPECT_STREQ(cals_image_record(&loaded, "rpelcnt"), "000700,000600");
        EXPECT_STREQ(cals_image_record(&loaded, "rdensty"), "0400");
        for (const Field& field : drawingRecords)
            EXPECT_STREQ(cals_image_record(&loaded, field.keyword), field.value) << field.keyword;
        // Saved again from what was loaded: the same file.
        void* data = nullptr;
        size_t size = 0;
        // The loaded image also carries rtype, rpelcnt and the like. Equal bytes show that the
        // save does not write them a second time.
        ASSERT_EQ(cals_save_memory(&loaded, format, nullptr, &data, &size), CALS_OK);
        EXPECT_EQ(
            std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size),
            first);
        cals_free(data);
        cals_image_free(&loaded);
    }
}

// An image that states no classification gets none: doccls says NONE, as every other record.
TEST_F(Records, MissingRecordsAreWrittenAsNone) {
    image_.records = nullptr;
    image_.record_count = 0;
    std::vector<uint8_t> bytes = save(CALS_FORMAT_TYPE1);
    cals_image loaded{};
    ASSERT_EQ(cals_load_memory(bytes.data(), bytes.size(), nullptr, &loaded), CALS_OK);
    EXPECT_STREQ(cals_image_record(&loaded, "figid"), "NONE");
    EXPECT_STREQ(cals_image_record(&loaded, "doccls"), "NONE");
    EXPECT_STREQ(cals_image_record(&loaded, "notes"), "NONE");
    // A lookup in a loaded image minds the letter case of the keyword.
    EXPECT_EQ(cals_image_record(&loaded, "FIGID"), nullptr);
    cals_image_free(&loaded);
}

TEST_F(Records, RecordsBeyondTheOnesReadAreReturnedToo) {
    std::vector<uint8_t> bytes = save(CALS_FORMAT_TYPE1);
    const char extra[] = "fosi: drawing.fos";
    // Byte 1536 is the start of record 13, while the eleven written records end at byte 1408. The
    // reader must therefore pass the gap at record 12 to reach this one. The end mark of the
    // string is left out, so the rest of the record stays as the save wrote it.
    std::memcpy(bytes.data() + 12 * 128, extra, sizeof extra - 1);
    cals_image loaded{};
    ASSERT_EQ(cals_load_memory(bytes.data(), bytes.size(), nullptr, &loaded), CALS_OK);
    EXPECT_EQ(loaded.record_count, 12u);
    EXPECT_STREQ(cals_image_record(&loaded, "fosi"), "drawing.fos");
    cals_image_free(&loaded);
}

TEST_F(Records, FormatsWithoutTextHeaderGiveNone) {
    std::vector<uint8_t> tiles = save(CALS_FORMAT_G4TILE);
    std::vector<uint8_t> type2 = save(CALS_FORMAT_TYPE2);
    // Dropping the 2048 byte header leaves the bare document, which must still load but has no
    // text records to give.
    std::vector<uint8_t> documentAlone(type2.begin() + 2048, type2.end());
    for (const std::vector<uint8_t>* bytes : {&tiles, &documentAlone}) {
        cals_image loaded{};
        ASSERT_EQ(cals_load_memory(bytes->data(), bytes->size(), nullptr, &loaded), CALS_OK);
        EXPECT_EQ(loaded.record_count, 0u);
        EXPECT_EQ(loaded.records, nullptr);
        EXPECT_EQ(loaded.height, height_);
        cals_image_free(&loaded);
    }
}

TEST_F(Records, RecordsAHeaderCannotHoldAreRefused) {
    // With "notes: " in front the record would be 7 + 125 = 132 characters, four more than its
    // 128.
    const std::string tooLong(125, 'x');
    struct Case {
        const char* keyword;
        const char* value;
        int expected;
    } cases[] = {
        {"notes", tooLong.c_str(), CALS_E_NOT_SUPPORTED},
        {"figid", "line\nbreak", CALS_E_NOT_SUPPORTED},
        {"figid", nullptr, CALS_E_INVALID_ARGUMENT},
        {nullptr, "value", CALS_E_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        cals_record record{const_cast<char*>(c.keyword), const_cast<char*>(c.value)};
        image_.records = &record;
        image_.record_count = 1;
        void* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(cals_save_memory(&image_, CALS_FORMAT_TYPE1, nullptr, &data, &size), c.expected);
        // A refused save must leave the caller's pointer as it was, so there is nothing to free.
        EXPECT_EQ(data, nullptr);
    }
    image_.records = nullptr;
    // A count without an array is refused, whereas no array with a count of 0 is a valid image
    // without records.
    image_.record_count = 2;
    void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(cals_save_memory(&image_, CALS_FORMAT_TYPE1, nullptr, &data, &size),
              CALS_E_INVALID_ARGUMENT);
}

TEST_F(Records, TheCppLayerCarriesRecordsAndPixels) {
    test_support::TempFolder folder;
    const std::string path = folder.path("drawing.cal");
    std::vector<uint8_t> bytes = save(CALS_FORMAT_TYPE2);
    cals::Image loaded = cals::load(bytes.data(), bytes.size());
    EXPECT_EQ(loaded.record("figid"), "SHEET 3/7");
    EXPECT_EQ(loaded.width(), width_);
    cals::Image moved = std::move(loaded);
    // Moving hands the pixels over, so the image moved from has none left.
    EXPECT_EQ(loaded.pixels(), nullptr);
    cals::save(path, moved, cals::Format::type1);
    cals::Image again = cals::load(path);
    EXPECT_EQ(again.record("notes"), drawingRecords[6].value);
    // The pixels have gone from the fixture to Type 2 bytes, through a move, into a Type 1 file
    // and back, and must still be the fixture's.
    EXPECT_EQ(api_tests::compareRows(api_tests::rowsOf(image_), api_tests::rowsOf(*again.c())), "");
    EXPECT_EQ(cals::identify(path).format, CALS_FORMAT_TYPE1);

    try {
        // 100 bytes are less than a single record of 128. FAIL is reached only when the load does
        // not throw.
        cals::load(bytes.data(), 100);
        FAIL() << "a cut file loaded";
    } catch (const cals::Error& error) {
        EXPECT_LT(error.code(), 0);
        EXPECT_STREQ(error.what(), cals_strerror(error.code()));
    }
}

}  // namespace
