// Salvage keeps what a damaged file still holds: every row of a Type 1 page before its stream
// breaks, every tile of a tiled file but the damaged one, pixel for pixel, the rest white.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "check/g4tile_check.h"
#include "check/oda_body_check.h"
#include "codec/g4codec.h"
#include "tests/check/check_files.h"

namespace {

using check_files::Bytes;

// The tests damage a saved file at a known place, salvage it and compare each pixel with the
// drawing: inside the surviving area it must match, elsewhere it must be white. Rows are packed
// with the leftmost pixel in the top bit, and a set bit is black. The Salvage object runs the call
// and owns the image until it goes out of scope. Two tests also repair the same bytes with the
// salvage option and expect the loaded file to show the salvaged pixels.
bool salvagedPixel(const cals_salvaged_image& image, int32_t x, int32_t y) {
    return (image.pixels[static_cast<std::size_t>(y) * image.stride + x / 8] >> (7 - x % 8)) & 1;
}

// The first pixel where `inside(x, y)` says the original's pixel belongs and it differs, or
// outside that a black pixel; empty when there is none. A tile file holds whole bytes across:
// its columns beyond the original's are white.
template <typename Inside>
std::string compareSalvage(const cals_salvaged_image& image, Inside inside) {
    const Bitmap& original = check_files::drawing();
    // Rounds up to whole bytes: the drawing's 1100 pixels become 1104 in a tile file.
    const bool wider = image.width == (original.width + 7) / 8 * 8;
    if ((image.width != original.width && !wider) || image.height != original.height)
        return "size differs";
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            // The width test comes first because pixelAt must not be asked for the columns that
            // only the salvaged image has.
            const bool expected =
                x < original.width && inside(x, y) && test_support::pixelAt(original, x, y);
            if (salvagedPixel(image, x, y) != expected)
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs";
        }
    }
    return "";
}

// Runs one salvage and owns its image, which the destructor frees, so the pixels are valid only
// while the object lives. The findings are copied into `report` before the C report is freed.
struct Salvage {
    int result = 0;
    cals_salvaged_image image{};
    check_files::Report report;
    explicit Salvage(const Bytes& file) {
        cals_report found{};
        result = cals_salvage_memory(file.data(), file.size(), nullptr, &image, &found);
        report.worst = found.worst;
        for (std::size_t i = 0; i < found.finding_count; ++i) {
            report.findings.push_back(found.findings[i]);
            report.messages.push_back(found.findings[i].message);
        }
        cals_report_free(&found);
    }
    ~Salvage() { cals_salvaged_image_free(&image); }
};

// The bits that the first `rows` rows of the stream take.
std::size_t bitsOfRows(const Bytes& stream, int32_t rows) {
    // Decodes just that many rows into a scratch buffer and takes the number of bits read; the
    // pixels are not used.
    const Bitmap& original = check_files::drawing();
    std::vector<uint8_t> pixels(static_cast<std::size_t>(original.width + 7) / 8 * rows);
    g4::DecodeProgress progress;
    g4::decode(stream.data(), stream.size(), original.width, rows, pixels.data(),
               (original.width + 7) / 8, &progress);
    return progress.bitsRead;
}

TEST(Salvage, KeepsEveryRowOfAType1PageBeforeItsCut) {
    Bytes file = check_files::savedDrawing(formatCalsType1);
    const Bytes stream(file.begin() + 2048, file.end());
    const std::size_t cut = stream.size() / 2;
    file.resize(2048 + cut);
    Salvage salvage(file);
    ASSERT_EQ(salvage.result, CALS_OK);
    int32_t kept = 0;
    for (const std::string& message : salvage.report.messages) {
        std::size_t at = message.find("kept the ");
        if (at != std::string::npos) kept = std::atoi(message.c_str() + at + 9);
    }
    ASSERT_GT(kept, 0) << salvage.report.text();
    // Row `kept` is the first whose codes reach beyond the cut.
    EXPECT_LE(bitsOfRows(stream, kept), cut * 8);
    EXPECT_GT(bitsOfRows(stream, kept + 1), cut * 8);
    EXPECT_EQ(compareSalvage(salvage.image, [kept](int32_t, int32_t y) { return y < kept; }), "");

    int result = 0;
    cals_repair_options options{};
    options.salvage = 1;
    const Bytes repaired = check_files::repair(file, &result, &options);
    ASSERT_EQ(result, CALS_OK);
    host_images::OwnedBitmap loaded;
    ASSERT_EQ(check_files::loadBytes(repaired, loaded), resultSuccess);
    for (int32_t y = 0; y < loaded->height; y += 7)
        for (int32_t x = 0; x < loaded->width; x += 3)
            ASSERT_EQ(test_support::pixelAt(*loaded, x, y), salvagedPixel(salvage.image, x, y));
}

// The offset of tile 2's coded data, the third tile of the first row.
int64_t damagedTileOffset(const Bytes& file, int32_t format) {
    Findings unused;
    if (format == formatG4TileFile)
        return checkG4TileFile(file.data(), file.size(), unused).tiles[2].offset;
    return checkOdaBody(file.data(), file.size(), 2048, 1100, 700, unused).tiles[2].offset;
}

// A Type 1 page cut 7 bytes into its stream: check and salvage name the same row, the first
// row count that does not decode, as convert reports it, and the same result.
TEST(Salvage, CheckAndSalvageAgreeWhereACutStreamBreaks) {
    Bytes file = check_files::savedPattern(300, 6, formatCalsType1);
    const Bytes stream(file.begin() + 2048, file.end());
    ASSERT_GT(stream.size(), 7u);
    file.resize(2048 + 7);
    std::vector<uint8_t> pixels(38 * 6);
    int32_t breaking = 1;
    while (breaking <= 6 &&
           g4::decode(stream.data(), 7, 300, breaking, pixels.data(), 38) == g4::statusOk)
        ++breaking;
    ASSERT_LE(breaking, 6);
    const std::string where =
        "the Group 4 stream breaks in row " + std::to_string(breaking) + " of 6";
    const check_files::Report checked = check_files::check(file);
    EXPECT_TRUE(checked.has(CALS_SEVERITY_ERROR, where + ": ")) << checked.text();
    EXPECT_TRUE(checked.has(CALS_SEVERITY_ERROR, "(result -103)")) << checked.text();
    Salvage salvage(file);
    ASSERT_EQ(salvage.result, CALS_OK) << salvage.report.text();
    EXPECT_TRUE(salvage.report.has(CALS_SEVERITY_WARNING, where + ", near byte"))
        << salvage.report.text();
}

class TiledSalvage : public ::testing::TestWithParam<int32_t> {};

TEST_P(TiledSalvage, KeepsEveryTileButTheDamagedOne) {
    const int32_t format = GetParam();
    Bytes file = check_files::savedDrawing(format);
    const int64_t at = damagedTileOffset(file, format);
    // Overwrites bytes without moving any, so the other tiles stay at their recorded offsets.
    std::fill(file.begin() + at + 4, file.begin() + at + 40, 0);
    Salvage salvage(file);
    ASSERT_EQ(salvage.result, CALS_OK);
    EXPECT_TRUE(salvage.report.has(CALS_SEVERITY_WARNING, "tile 2 does not decode"))
        << salvage.report.text();
    EXPECT_TRUE(salvage.report.has(CALS_SEVERITY_WARNING, "kept 5 of 6 tiles"))
        << salvage.report.text();
    // Tile 2 is the third of the first row: it starts at column 2 * 512 = 1024 and ends above row
    // 512.
    auto outsideTile2 = [](int32_t x, int32_t y) { return !(x >= 1024 && y < 512); };
    EXPECT_EQ(compareSalvage(salvage.image, outsideTile2), "");
    // Only the Type 2 file goes on to the repair.
    if (format != formatCalsTiled) return;

    int result = 0;
    cals_repair_options options{};
    options.salvage = 1;
    const Bytes repaired = check_files::repair(file, &result, &options);
    ASSERT_EQ(result, CALS_OK);
    // The lost tile must have been replaced by a valid one, since a tile that does not decode
    // would be an error.
    EXPECT_EQ(check_files::check(repaired).worst, CALS_SEVERITY_NOTE);
    host_images::OwnedBitmap loaded;
    ASSERT_EQ(check_files::loadBytes(repaired, loaded), resultSuccess);
    for (int32_t y = 0; y < loaded->height; ++y)
        for (int32_t x = 0; x < loaded->width; ++x)
            ASSERT_EQ(test_support::pixelAt(*loaded, x, y), salvagedPixel(salvage.image, x, y))
                << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Check, TiledSalvage, ::testing::Values(formatCalsTiled, formatG4TileFile));

TEST(Salvage, OfAWholeFileIsItsImage) {
    for (int32_t format : {formatCalsType1, formatCalsTiled, formatG4TileFile}) {
        Salvage salvage(check_files::savedDrawing(format));
        ASSERT_EQ(salvage.result, CALS_OK) << format;
        // Every pixel counts as inside, so a single lost one fails.
        EXPECT_EQ(compareSalvage(salvage.image, [](int32_t, int32_t) { return true; }), "")
            << format;
    }
}

}  // namespace
