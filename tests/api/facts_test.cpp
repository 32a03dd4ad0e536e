// The public facts of the formats: the orientation table against the TIFF and CALS meanings of
// its columns, the turn upright, gray levels to ink, the record rule shared by saves and
// exports, and the reason a failed call leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "calsfilter/calsfilter.hpp"
#include "calsfilter/calsfilter_export.h"

namespace {

// Small images made in memory go through the cals_ and cals:: functions, and the answers are held
// against tables written out here. The orientation test turns lone black pixels upright and works
// out from their places the steps and corners the library's table must state. RecordRule sends one
// record through a save and through an export and expects the same outcome. The ErrorReasons tests
// read the last error, which is kept per thread and replaced by a later failure, so they read it
// right after the call under test. A Point is a place on a page, with y running down, or the step
// between two places.
struct Point {
    int32_t x, y;
};

// EXPECT_EQ on two Points needs this operator.
bool operator==(const Point& a, const Point& b) {
    return a.x == b.x && a.y == b.y;
}

// TIFF 6.0, Orientation: the corner where stored row 0 and column 0 stand, and which way row 0
// runs, on an upright page of w x h.
struct TiffMeaning {
    bool rowsAreColumns;  // tags 5 to 8: row 0 runs up or down the page
    // Together they name the corner: both false is the top left, and both true on an upright page
    // of 3 x 5 is the point {2, 4}.
    bool originRight, originBottom;
    // The move on the upright page for one pixel to the right in the stored row.
    Point rowStep;
};
// Indexed by the tag itself. TIFF tags start at 1, so entry 0 is an empty filler.
constexpr TiffMeaning tiffMeanings[9] = {
    {},
    {false, false, false, {1, 0}},  // 1: top left
    {false, true, false, {-1, 0}},  // 2: top right
    {false, true, true, {-1, 0}},   // 3: bottom right
    {false, false, true, {1, 0}},   // 4: bottom left
    {true, false, false, {0, 1}},   // 5: left top
    {true, true, false, {0, 1}},    // 6: right top
    {true, true, true, {0, -1}},    // 7: right bottom
    {true, false, true, {0, -1}},   // 8: left bottom
};

// MIL-R-28002: angles counter-clockwise; on the page y runs down.
Point stepOfDegrees(int32_t degrees) {
    // The remainder lets callers pass sums: 270 + 270 = 540 gives 180, and a full 360 gives 0. The
    // default stands for 270, so callers must keep to multiples of 90 that are not negative.
    switch (degrees % 360) {
        case 0:
            return {1, 0};
        case 90:
            return {0, -1};
        case 180:
            return {-1, 0};
        default:
            return {0, 1};
    }
}

// Lists the set bits from top to bottom and from left to right. The leftmost pixel is the highest
// bit: x = 10 is in byte 1, shifted down by 7 - 2 = 5. The scan ends at width, so padding bits at
// the end of a row are not counted.
std::vector<Point> blackPoints(const std::vector<uint8_t>& rows, std::size_t stride, int32_t width,
                               int32_t height) {
    std::vector<Point> points;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if ((rows[y * stride + x / 8] >> (7 - x % 8)) & 1) points.push_back({x, y});
    return points;
}

// The upright place of a lone black stored pixel.
Point uprightPlaceOf(Point stored, int32_t view, int32_t width, int32_t height) {
    // Stored rows take 4 bytes and the upright buffer has 16 rows of 16 bytes, so a stored page
    // may be at most 32 pixels wide, and after a turn neither side may need more than 16 rows.
    std::vector<uint8_t> pixels(4 * height, 0);
    // For x = 10 this sets 0x80 >> 2 = 0x20 in byte 1 of the row.
    pixels[stored.y * 4 + stored.x / 8] = static_cast<uint8_t>(0x80 >> (stored.x % 8));
    cals_orientation facts{};
    cals_orientation_of(view, &facts);
    // Every byte of the upright rows is written, whatever the buffer held.
    std::vector<uint8_t> upright(16 * 16, 0xFF);
    EXPECT_EQ(cals_turn_upright(pixels.data(), 4, width, height, view, upright.data(), 16),
              CALS_OK);
    // The turned page is read with its sides exchanged when the table says so; with the wrong
    // sides the pixel could fall outside the scan.
    const std::vector<Point> points = blackPoints(upright, 16, facts.swaps_sides ? height : width,
                                                  facts.swaps_sides ? width : height);
    // More than one point would mean that bits of the 0xFF filling were left inside the page.
    EXPECT_EQ(points.size(), 1u);
    // No page holds {-1, -1}, so a lost pixel fails the caller's comparisons without reading an
    // empty vector.
    return points.empty() ? Point{-1, -1} : points[0];
}

TEST(OrientationFacts, EveryColumnOfTheTableSaysWhereTheTurnPutsThePixels) {
    // The sides differ, so a turn that forgets to exchange them cannot pass unseen.
    const int32_t w = 5, h = 3;
    for (int32_t view = 0; view <= 8; ++view) {
        SCOPED_TRACE(view);
        cals_orientation facts{};
        ASSERT_EQ(cals_orientation_of(view, &facts), CALS_OK);
        // Three probes fix the whole turn: the first pixel, its right neighbour and the one below
        // it. For a clockwise quarter turn of 5 x 3 they land on {2, 0}, {2, 1} and {1, 0}, which
        // gives a row step of {0, 1} and a line step of {-1, 0}.
        const Point origin = uprightPlaceOf({0, 0}, view, w, h);
        const Point rowNext = uprightPlaceOf({1, 0}, view, w, h);
        const Point lineNext = uprightPlaceOf({0, 1}, view, w, h);
        const Point rowStep{rowNext.x - origin.x, rowNext.y - origin.y};
        const Point lineStep{lineNext.x - origin.x, lineNext.y - origin.y};
        const int32_t uw = facts.swaps_sides ? h : w, uh = facts.swaps_sides ? w : h;

        EXPECT_EQ(rowStep, (Point{facts.pixel_step_x, facts.pixel_step_y}));
        EXPECT_EQ(lineStep, (Point{facts.row_step_x, facts.row_step_y}));

        // The value serves as an index, so it must lie between 1 and 8 for the checks below to
        // mean anything.
        const TiffMeaning& tiff = tiffMeanings[facts.tiff_orientation];
        EXPECT_EQ(tiff.rowsAreColumns, facts.swaps_sides != 0);
        // The far corner counts from 0, hence the minus 1 on the upright sides.
        EXPECT_EQ(origin, (Point{tiff.originRight ? uw - 1 : 0, tiff.originBottom ? uh - 1 : 0}));
        EXPECT_EQ(rowStep, tiff.rowStep);
        int32_t back = -1;
        ASSERT_EQ(cals_view_perspective_of_tiff(facts.tiff_orientation, &back), CALS_OK);
        // The way back from a tag is not one to one: views 0 and 6 both come back as 0, so a view
        // of 6 does not survive a trip through TIFF.
        EXPECT_EQ(back, view == 6 ? 0 : view);

        // View 6 has no angle: its rotation is -1 and it has no rorient text, so the checks in
        // degrees are left to the other views.
        if (view == 6) {
            EXPECT_EQ(facts.rotation, -1);
            EXPECT_EQ(origin, (Point{0, 0}));
            EXPECT_EQ(cals_rorient_text(view), nullptr);
        } else {
            char rorient[16];
            // Both angles are padded to three digits, as in "090,270", which with its end mark
            // fits well within the 16 bytes.
            std::snprintf(rorient, sizeof rorient, "%03d,%03d", facts.rotation, facts.direction);
            EXPECT_STREQ(cals_rorient_text(view), rorient);
            EXPECT_EQ(rowStep, stepOfDegrees(facts.rotation));
            // The direction is counted from the row, not from the page. Rotation 90 and direction
            // 270 add up to 360, so the rows run up the page and the lines follow one another to
            // the right.
            EXPECT_EQ(lineStep, stepOfDegrees(facts.rotation + facts.direction));
        }
        // A PDF turn is clockwise: the stored top left corner goes to the corner it names.
        if (facts.pdf_turn >= 0) {
            // The corners go clockwise from the top left, one for each quarter turn: a pdf_turn of
            // 90 picks entry 1, the top right.
            const Point corners[4] = {{0, 0}, {uw - 1, 0}, {uw - 1, uh - 1}, {0, uh - 1}};
            EXPECT_EQ(origin, corners[facts.pdf_turn / 90]);
            // stepOfDegrees counts the other way round, so a clockwise 90 is looked up as 270,
            // which is down the page.
            EXPECT_EQ(rowStep, stepOfDegrees(360 - facts.pdf_turn));
        }
    }
    cals_orientation none{};
    // The values on either side of the valid range 0 to 8.
    EXPECT_EQ(cals_orientation_of(9, &none), CALS_E_INVALID_ARGUMENT);
    EXPECT_EQ(cals_orientation_of(-1, &none), CALS_E_INVALID_ARGUMENT);
    EXPECT_EQ(cals_rorient_text(9), nullptr);
}

TEST(OrientationFacts, TheCppTurnSwapsSidesAndResolutionsAndKeepsRecords) {
    // The sides and the two resolutions all differ, so each exchange shows in the result.
    cals::Image image(700, 30, 300, 200);
    // Sets the top left pixel alone. View 4 carries it to the bottom left, which on the upright
    // page of 30 x 700 is (0, 699).
    image.row(0)[0] = 0x80;
    image.setViewPerspective(4);
    image.setRecords({{"figid", "A-12"}});
    const cals::Image upright = cals::upright(image);
    EXPECT_EQ(upright.width(), 30);
    EXPECT_EQ(upright.height(), 700);
    EXPECT_EQ(upright.xDpi(), 200);
    // The turn is now in the pixels, so the view goes back to 0; otherwise a reader would turn the
    // page a second time.
    EXPECT_EQ(upright.viewPerspective(), 0);
    EXPECT_TRUE(upright.black(0, 699));
    EXPECT_EQ(upright.record("figid"), "A-12");
}

TEST(DensityFacts, TheStepsOfTheHeader) {
    // Each pair is a given density and the step it must become. A step changes just above the
    // midpoint: 220 lies halfway between 200 and 240 and goes down, 221 goes up. Zero and negative
    // values give 200, and values above the highest step stay at 1200.
    const int32_t cases[][2] = {{-5, 200},  {0, 200},   {220, 200},  {221, 240},
                                {270, 240}, {271, 300}, {350, 300},  {500, 400},
                                {501, 600}, {900, 600}, {901, 1200}, {4000, 1200}};
    for (const auto& c : cases) EXPECT_EQ(cals_density_of(c[0]), c[1]) << c[0];
}

TEST(GrayLevels, BelowTheThresholdIsBlack) {
    // A white page with a black 20 x 20 square and a line of the levels around the default.
    const int32_t w = 100, h = 100;
    std::vector<uint8_t> gray(w * h, 255);
    for (int32_t y = 40; y < 60; ++y)
        for (int32_t x = 40; x < 60; ++x) gray[y * w + x] = 0;
    // A row of 100 pixels needs 13 bytes and gets 16. Starting from 0xFF, a pixel that the call
    // fails to clear would be counted as black.
    std::vector<uint8_t> ink(16 * h, 0xFF);
    // A threshold of 0 asks for the default level. The square gives 20 x 20 = 400 black pixels.
    ASSERT_EQ(cals_threshold(gray.data(), w, w, h, 0, ink.data(), 16), CALS_OK);
    EXPECT_EQ(blackPoints(ink, 16, w, h).size(), 400u);

    gray[0] = CALS_DEFAULT_THRESHOLD - 1;
    gray[1] = CALS_DEFAULT_THRESHOLD;
    ASSERT_EQ(cals_threshold(gray.data(), w, w, h, 0, ink.data(), 16), CALS_OK);
    // The mask keeps the first two pixels: one level below the default is black, the default
    // itself is white.
    EXPECT_EQ(ink[0] & 0xC0, 0x80);
    // 256 lies above the highest gray level, 255, so all 100 x 100 pixels turn black. It is the
    // last value taken; 257 is refused.
    ASSERT_EQ(cals_threshold(gray.data(), w, w, h, 256, ink.data(), 16), CALS_OK);
    EXPECT_EQ(blackPoints(ink, 16, w, h).size(), 10000u);
    EXPECT_EQ(cals_threshold(gray.data(), w, w, h, 257, ink.data(), 16), CALS_E_INVALID_ARGUMENT);
    EXPECT_NE(std::string(cals_last_error_message()).find("257"), std::string::npos);
}

// A page's own level parts its two kinds of gray: ink at 150 and paper at 230 part between
// them; a page of one level gets the default; noise around the two levels moves nothing.
TEST(Facts, ThresholdLevelPartsInkFromPaper) {
    const int32_t w = 64, h = 32;
    std::vector<uint8_t> gray(w * h, 230);
    // Each seventh pixel is ink, starting with the first: 293 of the 2048, which is what (2048 +
    // 6) / 7 gives further down.
    for (int32_t i = 0; i < w * h; i += 7) gray[i] = 150;
    int32_t level = 0;
    ASSERT_EQ(cals_threshold_level(gray.data(), w, w, h, &level), CALS_OK);
    // Black is strictly below the level, so it must be above 150 to catch the ink but may equal
    // 230 and still leave the paper white.
    EXPECT_GT(level, 150);
    EXPECT_LE(level, 230);
    std::vector<uint8_t> ink(8 * h, 0);
    ASSERT_EQ(cals_threshold(gray.data(), w, w, h, level, ink.data(), 8), CALS_OK);
    EXPECT_EQ(blackPoints(ink, 8, w, h).size(), static_cast<std::size_t>((w * h + 6) / 7));

    // Adds -2 to 2 by position, which spreads the ink over 148 to 152 and the paper over 228 to
    // 232. The bounds below are the inner edges of the two bands.
    for (int32_t i = 0; i < w * h; ++i) gray[i] = static_cast<uint8_t>(gray[i] + (i % 5) - 2);
    int32_t noisy = 0;
    ASSERT_EQ(cals_threshold_level(gray.data(), w, w, h, &noisy), CALS_OK);
    EXPECT_GT(noisy, 152);
    EXPECT_LE(noisy, 228);

    // With a single level there is nothing to part, so the default comes back, although 90 is
    // nowhere near the levels used before.
    std::fill(gray.begin(), gray.end(), 90);
    ASSERT_EQ(cals_threshold_level(gray.data(), w, w, h, &level), CALS_OK);
    EXPECT_EQ(level, CALS_DEFAULT_THRESHOLD);
    // A stride of 63 bytes cannot hold a row of 64 gray pixels.
    EXPECT_EQ(cals_threshold_level(gray.data(), w - 1, w, h, &level), CALS_E_INVALID_ARGUMENT);
}

// Holds a white image of 20 x 8 and two ways to put one record into a Type 1 header, so that a
// test can compare them.
class RecordRule : public testing::Test {
  protected:
    // 20 pixels need 3 bytes and the stride gives 4. image_ only points at the pixels, so pixels_
    // must not be resized afterwards.
    RecordRule() : pixels_(4 * 8, 0) {
        image_.width = 20;
        image_.height = 8;
        image_.stride = 4;
        image_.pixels = pixels_.data();
        image_.x_dpi = image_.y_dpi = 200;
    }

    // The result of a Type 1 save with one record, and the header it wrote.
    int save(const char* keyword, const char* value, std::string* header) {
        cals_record record{const_cast<char*>(keyword), const_cast<char*>(value)};
        // The record is a local, so this pointer is good only until save returns. A later use of
        // image_ must set or clear the records first, as exportWith does.
        image_.records = &record;
        image_.record_count = 1;
        void* data = nullptr;
        size_t size = 0;
        const int result = cals_save_memory(&image_, CALS_FORMAT_TYPE1, nullptr, &data, &size);
        // The header is the first 2048 bytes, 16 records of 128. After a failure the caller's
        // string stays as it was.
        if (result == CALS_OK) header->assign(static_cast<const char*>(data), 2048);
        cals_free(data);
        return result;
    }

    // The result of setting the record on an export of the same image, and the header written.
    int exportWith(const char* keyword, const char* value, std::string* header) {
        // Cleared so that the record can reach the file through cals_export_set_record alone.
        image_.records = nullptr;
        image_.record_count = 0;
        cals_export* document = nullptr;
        EXPECT_EQ(cals_export_new(nullptr, &document), CALS_OK);
        EXPECT_EQ(cals_export_add_image(document, &image_), CALS_OK);
        int result = cals_export_set_record(document, keyword, value);
        void* data = nullptr;
        size_t size = 0;
        // A refused record skips the write, and its code is what the method returns; otherwise the
        // code of the write takes its place.
        if (result == CALS_OK) {
            result = cals_export_write_memory(document, CALS_FORMAT_TYPE1, &data, &size, nullptr);
            if (result == CALS_OK) header->assign(static_cast<const char*>(data), 2048);
        }
        cals_free(data);
        cals_export_free(document);
        return result;
    }

    // Records are counted from 1, so number 6 starts at byte 640. Trailing blanks are cut; for a
    // record of blanks alone the search finds nothing, npos + 1 wraps to 0 and the result is
    // empty.
    static std::string record(const std::string& header, int number) {
        std::string text = header.substr(static_cast<std::size_t>(number - 1) * 128, 128);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    std::vector<uint8_t> pixels_;
    cals_image image_{};
};

TEST_F(RecordRule, SavesAndExportsTakeAndRefuseTheSameRecords) {
    // Longer than a whole record of 128 bytes, even before the keyword is added.
    const std::string long_value(130, 'x');
    // Keywords are taken in either letter case and written in small letters, and srcgrph is
    // written as srcgph, while the values stay as given. An unknown keyword and a value that does
    // not fit fail with different codes.
    struct Case {
        const char* keyword;
        const char* value;
        int result;
        int recordNumber;  // where the record stands when written
        const char* written;
    } cases[] = {
        {"DOCCLS", "SECRET", CALS_OK, 6, "doccls: SECRET"},
        {"Notes", "sheet 2", CALS_OK, 11, "notes: sheet 2"},
        {"srcgrph", "SCANNER", CALS_OK, 5, "srcgph: SCANNER"},
        {"classification", "SECRET", CALS_E_INVALID_ARGUMENT, 0, nullptr},
        {"specversion", "C", CALS_E_INVALID_ARGUMENT, 0, nullptr},
        {"notes", "two\nlines", CALS_E_NOT_SUPPORTED, 0, nullptr},
        {"notes", long_value.c_str(), CALS_E_NOT_SUPPORTED, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        std::string saved, exported;
        EXPECT_EQ(save(c.keyword, c.value, &saved), c.result);
        EXPECT_EQ(exportWith(c.keyword, c.value, &exported), c.result);
        if (c.result == CALS_OK) {
            EXPECT_EQ(record(saved, c.recordNumber), c.written);
            // The whole headers are compared, so the records that were not set must agree as well.
            EXPECT_EQ(exported, saved);
        } else {
            // This is the code the export left. cals_free and cals_export_free have run since, so
            // they must not disturb the last error.
            EXPECT_EQ(cals_last_error(), c.result);
        }
    }
}

TEST_F(RecordRule, ARefusedKeywordIsNamedWithTheOnesAHeaderHolds) {
    std::string header;
    ASSERT_EQ(save("classification", "SECRET", &header), CALS_E_INVALID_ARGUMENT);
    const std::string reason = cals_last_error_message();
    EXPECT_NE(reason.find("'classification'"), std::string::npos) << reason;
    // The message has to hold the macro's whole text, so a change of the keyword list must reach
    // the message too.
    EXPECT_NE(reason.find(CALS_DOCUMENT_KEYWORDS), std::string::npos) << reason;
}

TEST_F(RecordRule, RecordsOfTheRasterComeFromTheImage) {
    std::string header;
    // A save takes a record of the raster without complaint but ignores its value: the header
    // states the image's own 20 x 8. An export refuses such a record outright, as the rtype call
    // below shows.
    ASSERT_EQ(save("rpelcnt", "000001,000001", &header), CALS_OK);
    EXPECT_EQ(record(header, 9), "rpelcnt: 000020,000008");
    cals_export* document = nullptr;
    ASSERT_EQ(cals_export_new(nullptr, &document), CALS_OK);
    EXPECT_EQ(cals_export_set_record(document, "rtype", "2"), CALS_E_INVALID_ARGUMENT);
    cals_export_free(document);
}

TEST(ErrorReasons, AFailedSaveSaysWhyInCAndCpp) {
    // One row of 100000 pixels, the widest case. The tall cases state far more rows than this
    // buffer holds, so their size must be refused before pixels are read.
    std::vector<uint8_t> pixels(12500, 0);
    struct Case {
        int32_t width, height, format, view, yDpi;
        const char* reason;
    } cases[] = {
        {100000, 1, CALS_FORMAT_TYPE1, 0, 200,
         "A width of 100000 is more than a CALS header holds (99999)."},
        {8, 100000, CALS_FORMAT_TYPE2, 0, 200,
         "A height of 100000 is more than a CALS header holds (99999)."},
        {8, 70000, CALS_FORMAT_G4TILE, 0, 200,
         "A height of 70000 is more than a Group 4 tile file holds (65535)."},
        {8, 8, CALS_FORMAT_TYPE1, 6, 200, "A viewPerspective of 6 has no CALS orientation"},
        {8, 8, CALS_FORMAT_G4TILE, 0, 300, "The resolution differs across and down (200 x 300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        cals_image image{};
        image.width = c.width;
        image.height = c.height;
        image.stride = 12500;
        image.pixels = pixels.data();
        image.x_dpi = 200;
        image.y_dpi = c.yDpi;
        image.view_perspective = c.view;
        // 100000 pixels take 12500 bytes, and the cases 8 pixels wide take one byte a row.
        image.stride = c.width > 8 ? 12500 : 1;
        void* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(cals_save_memory(&image, c.format, nullptr, &data, &size), CALS_E_NOT_SUPPORTED);
        EXPECT_EQ(cals_last_error(), CALS_E_NOT_SUPPORTED);
        // Finding the text at position 0 makes this a test of how the message begins, since some
        // of the reasons in the table are only the start of a sentence.
        EXPECT_EQ(std::string(cals_last_error_message()).rfind(c.reason, 0), 0u)
            << cals_last_error_message();
    }
    cals::Image wide(100000, 1);
    try {
        // The save has to throw; the line after it is reached only when it does not.
        cals::save(wide, cals::Format::type1);
        ADD_FAILURE() << "saved";
    } catch (const cals::Error& error) {
        EXPECT_EQ(error.code(), CALS_E_NOT_SUPPORTED);
        EXPECT_STREQ(error.what(), "A width of 100000 is more than a CALS header holds (99999).");
    }
}

TEST(ErrorReasons, ALoadBeyondThePixelLimitSaysBothSizes) {
    cals::Image page(20, 8);
    const std::vector<uint8_t> file = cals::save(page, cals::Format::type2);
    // The first value is the pixel limit. The page has 20 x 8 = 160 pixels, so a limit of 10
    // refuses it.
    const cals_load_options options{10, 0};
    cals_image loaded{};
    EXPECT_EQ(cals_load_memory(file.data(), file.size(), &options, &loaded),
              CALS_E_IMAGE_TOO_LARGE);
    EXPECT_STREQ(cals_last_error_message(),
                 "An image of 20 x 8 pixels is more than the pixel limit (10).");
}

TEST(ErrorReasons, AnExportSaysWhyWithTheReportsWords) {
    std::vector<uint8_t> pixels(8, 0);
    cals_image page{};
    page.width = page.height = 8;
    page.stride = 1;
    page.pixels = pixels.data();
    cals_export* document = nullptr;
    ASSERT_EQ(cals_export_new(nullptr, &document), CALS_OK);
    ASSERT_EQ(cals_export_add_image(document, &page), CALS_OK);
    // The same page goes in twice because a PNG file holds a single image.
    ASSERT_EQ(cals_export_add_image(document, &page), CALS_OK);
    void* data = nullptr;
    size_t size = 0;
    cals_export_report report{};
    EXPECT_EQ(cals_export_write_memory(document, CALS_EXPORT_PNG, &data, &size, &report),
              CALS_E_NOT_SUPPORTED);
    // An empty message would be found in any reason, so this has to be ruled out before the search
    // below.
    ASSERT_STRNE(report.message, "");
    const std::string reason = cals_last_error_message();
    EXPECT_NE(reason.find(report.message), std::string::npos) << reason;
    cals_export_free(document);
}

// A TIFF or PDF file that cannot be read says why in its image library's words, not in the
// sentence of CALS files.
TEST(ErrorReasons, ADamagedPdfSaysWhatIsWrongWithIt) {
    cals_export* document = nullptr;
    ASSERT_EQ(cals_export_new(nullptr, &document), CALS_OK);
    const std::string path =
        std::string(CALS_TEST_DATA_DIR) + "/fuzz-regressions/export_readers/pdf-flate-rows-cut.pdf";
    // The fault comes to light when the file is added, before anything is written.
    EXPECT_EQ(cals_export_add_file(document, path.c_str(), -1), CALS_E_BAD_FORMAT);
    EXPECT_STREQ(cals_last_error_message(),
                 "The file cannot be read: page 1: the page's image: its data ends before its "
                 "last row");
    cals_export_free(document);
}

TEST(ErrorReasons, AFailureWithoutMoreToSayGivesTheResultsSentenceAndEachThreadKeepsItsOwn) {
    cals_info info{};
    const std::string garbage(4000, 'x');
    ASSERT_EQ(cals_identify_memory(garbage.data(), garbage.size(), &info), CALS_E_BAD_FORMAT);
    EXPECT_STREQ(cals_last_error_message(), cals_strerror(CALS_E_BAD_FORMAT));
    std::string other;
    int otherCode = 0;
    // The new thread has made no failing call, so it must see CALS_OK and an empty message in
    // spite of the failure above. The lambda writes to locals by reference, so the join has to
    // come before they are read.
    std::thread([&] {
        otherCode = cals_last_error();
        other = cals_last_error_message();
    }).join();
    EXPECT_EQ(otherCode, CALS_OK);
    EXPECT_EQ(other, "");
    // A success leaves the last failure as it was.
    EXPECT_EQ(cals_identify_memory(nullptr, 0, nullptr), CALS_E_INVALID_ARGUMENT);
    EXPECT_EQ(cals_last_error(), CALS_E_INVALID_ARGUMENT);
}

}  // namespace

namespace {

// Every result of the header has its own name and sentence in the library's one table.
TEST(ResultTable, EveryResultOfTheHeaderIsNamedAndSaid) {
// Pairs each constant with its own spelling, so a name in the table cannot drift from its code.
// The list is kept by hand: a result added to the header is tested only once it is added here.
#define CALS_RESULT(name) \
    { name, #name }
    const struct {
        int code;
        const char* name;
    } results[] = {
        CALS_RESULT(CALS_OK),
        CALS_RESULT(CALS_E_NO_MEMORY),
        CALS_RESULT(CALS_E_WRITE_FAILED),
        CALS_RESULT(CALS_E_READ_FAILED),
        CALS_RESULT(CALS_E_NO_FILE_NAME),
        CALS_RESULT(CALS_E_BAD_FORMAT),
        CALS_RESULT(CALS_E_OPEN_FAILED),
        CALS_RESULT(CALS_E_NOT_SUPPORTED),
        CALS_RESULT(CALS_E_CREATE_FAILED),
        CALS_RESULT(CALS_E_UNKNOWN_FORMAT),
        CALS_RESULT(CALS_E_BAD_BITS_PER_PIXEL),
        CALS_RESULT(CALS_E_INVALID_CODE),
        CALS_RESULT(CALS_E_RUN_PAST_LINE_END),
        CALS_RESULT(CALS_E_DATA_ENDED_EARLY),
        CALS_RESULT(CALS_E_UNCOMPRESSED_MODE),
        CALS_RESULT(CALS_E_BAD_ARGUMENTS),
        CALS_RESULT(CALS_E_CODEC_NO_MEMORY),
        CALS_RESULT(CALS_E_SHORT_READ),
        CALS_RESULT(CALS_E_SHORT_WRITE),
        CALS_RESULT(CALS_E_IMAGE_TOO_LARGE),
        CALS_RESULT(CALS_E_INVALID_ARGUMENT),
    };
#undef CALS_RESULT
    // The code -9999 belongs to no result, so this is the sentence for unknown codes. A real
    // result that gives the same sentence is missing from the library's table.
    const std::string unknown = cals_strerror(-9999);
    for (const auto& r : results) {
        EXPECT_STREQ(cals_result_name(r.code), r.name);
        EXPECT_NE(cals_strerror(r.code), unknown) << r.name;
    }
    // An unknown code has a sentence but no name, so callers of cals_result_name must expect a
    // null pointer.
    EXPECT_EQ(cals_result_name(-9999), nullptr);
}

}  // namespace
