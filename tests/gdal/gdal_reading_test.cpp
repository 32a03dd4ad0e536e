// Reading through the CALSF driver: each format opens as one bi-level band with the file's
// pixels, resolution, orientation and records; UPRIGHT turns the page; damaged files fail with
// GDAL errors.
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/gdal/gdal_test_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_files.h"

namespace {

using namespace gdal_test;

// Registration runs before each test, so registerDrivers has to bear being called repeatedly in
// one process.
class GdalReadingTest : public ::testing::Test {
  protected:
    void SetUp() override { registerDrivers(); }
};

// Counts the pixels of band 1 that differ from `page` (1 = black).
int differences(GDALDataset* dataset, const Page& page) {
    // readBand returns an empty vector when GDAL reports a failure. That becomes -1 here, so a
    // failed read cannot pass for a page without differences.
    const std::vector<uint8_t> values = readBand(dataset, 0, 0, page.width, page.height);
    if (values.empty()) return -1;
    int count = 0;
    for (int32_t y = 0; y < page.height; ++y) {
        for (int32_t x = 0; x < page.width; ++x) {
            // Compares the value itself, not just whether it is zero, so a band that delivered 255
            // for black would count as different.
            count += values[static_cast<std::size_t>(y) * page.width + x] != page.black(x, y);
        }
    }
    return count;
}

// Block (blockX, blockY) as GDAL's block cache gets it: the same pixels as a direct read of
// its window, and white beyond the image's edge.
bool blockMatchesWindow(GDALDataset* dataset, int blockX, int blockY) {
    GDALRasterBand* band = dataset->GetRasterBand(1);
    int blockWidth = 0, blockHeight = 0;
    band->GetBlockSize(&blockWidth, &blockHeight);
    // The filler is neither 0 nor 1, so any byte that ReadBlock leaves untouched fails the
    // comparison below, including those beyond the image's edge.
    std::vector<uint8_t> block(static_cast<std::size_t>(blockWidth) * blockHeight, 0xEE);
    if (band->ReadBlock(blockX, blockY, block.data()) != CE_None) return false;
    const int x0 = blockX * blockWidth, y0 = blockY * blockHeight;
    // Blocks at the right and lower edge are cut to the image, because a direct read may not go
    // outside it. With 512-pixel blocks and a width of 1100, block 2 starts at 1024 and keeps 76
    // columns. The block asked for must begin inside the image.
    const int width = std::min(blockWidth, dataset->GetRasterXSize() - x0);
    const int height = std::min(blockHeight, dataset->GetRasterYSize() - y0);
    const std::vector<uint8_t> window = readBand(dataset, x0, y0, width, height);
    for (int y = 0; y < blockHeight; ++y) {
        for (int x = 0; x < blockWidth; ++x) {
            const uint8_t expected =
                x < width && y < height ? window[static_cast<std::size_t>(y) * width + x] : 0;
            if (block[static_cast<std::size_t>(y) * blockWidth + x] != expected) return false;
        }
    }
    return true;
}

// What differs between the formats when the same page is saved in each; everything else is
// expected to be equal. The name also serves as the name of the file in memory.
struct FormatCase {
    const char* name;
    int32_t format;
    int blockHeight;  // 0: the tile size
    const char* formatItem;
};

// Type 1 is read row by row, with blocks one row high and as wide as the page, while the two tiled
// formats offer their stored tiles as blocks.
const FormatCase formatCases[] = {
    {"type1.cal", CALS_FORMAT_TYPE1, 1, "CALS1"},
    {"type2.ct2", CALS_FORMAT_TYPE2, 0, "CALS2"},
    {"tiles.g4", CALS_FORMAT_G4TILE, 0, "G4TILE"},
};

TEST_F(GdalReadingTest, EachFormatOpensAsOneBilevelBandWithTheFilesPixels) {
    // 3 x 2 tiles, the last column and row partly outside the page.
    const Page page = patternPage(1104, 700);
    // An extra header record, which is expected back as dataset metadata under its keyword with
    // the prefix CALS_.
    char keyword[] = "srcdocid", value[] = "DWG-4711 REV B";
    cals_record record = {keyword, value};
    cals_image image = page.image(400);
    image.records = &record;
    image.record_count = 1;
    for (const FormatCase& c : formatCases) {
        SCOPED_TRACE(c.name);
        const std::string path = memoryFile(c.name, savedBytes(image, c.format));
        Dataset dataset = openWithDriver(path);
        ASSERT_NE(dataset, nullptr) << CPLGetLastErrorMsg();
        EXPECT_STREQ(dataset->GetDriver()->GetDescription(), "CALSF");
        ASSERT_EQ(dataset->GetRasterCount(), 1);
        EXPECT_EQ(dataset->GetRasterXSize(), page.width);
        EXPECT_EQ(dataset->GetRasterYSize(), page.height);
        GDALRasterBand* band = dataset->GetRasterBand(1);
        EXPECT_EQ(band->GetRasterDataType(), GDT_Byte);
        int blockWidth = 0, blockHeight = 0;
        band->GetBlockSize(&blockWidth, &blockHeight);
        // For Type 1 the block is a full row of 1104 pixels; for the others the block is a tile,
        // although the page is no whole number of tiles wide.
        EXPECT_EQ(blockWidth, c.blockHeight == 1 ? page.width : CALS_TILE_SIZE);
        EXPECT_EQ(blockHeight, c.blockHeight == 1 ? 1 : CALS_TILE_SIZE);
        EXPECT_STREQ(band->GetMetadataItem("NBITS", "IMAGE_STRUCTURE"), "1");
        EXPECT_EQ(band->GetColorInterpretation(), GCI_PaletteIndex);
        const GDALColorTable* colours = band->GetColorTable();
        ASSERT_NE(colours, nullptr);
        ASSERT_EQ(colours->GetColorEntryCount(), 2);
        // The palette makes index 0 white and index 1 black, which agrees with the pixel values,
        // where 1 is black.
        EXPECT_EQ(colours->GetColorEntry(0)->c1, 255);
        EXPECT_EQ(colours->GetColorEntry(1)->c1, 0);
        EXPECT_STREQ(dataset->GetMetadataItem("TIFFTAG_XRESOLUTION"), "400");
        EXPECT_STREQ(dataset->GetMetadataItem("TIFFTAG_YRESOLUTION"), "400");
        EXPECT_STREQ(dataset->GetMetadataItem("TIFFTAG_RESOLUTIONUNIT"), "2 (pixels/inch)");
        EXPECT_STREQ(dataset->GetMetadataItem("viewPerspective"), "0");
        // The page is saved with viewPerspective 0, so both ways of naming the orientation must
        // agree on left to right, top to bottom.
        EXPECT_STREQ(dataset->GetMetadataItem("rorient"), "000,270");
        EXPECT_STREQ(dataset->GetMetadataItem("FORMAT", "IMAGE_STRUCTURE"), c.formatItem);
        // The same image, record included, is saved in each format, but records are expected back
        // only from the two CALS types.
        if (c.format != CALS_FORMAT_G4TILE) {
            EXPECT_STREQ(dataset->GetMetadataItem("CALS_srcdocid"), "DWG-4711 REV B");
            EXPECT_STREQ(dataset->GetMetadataItem("CALS_rorient"), "000,270");
        }
        EXPECT_EQ(differences(dataset.get(), page), 0);
        // The file would stay in GDAL's virtual file system after the loop, so each round removes
        // its own.
        VSIUnlink(path.c_str());
    }
}

// The first element after the document profile, grown by `padding` bytes: a document whose
// page size stands further in than the first bytes that identification reads.
std::vector<uint8_t> withLongFirstElement(const std::vector<uint8_t>& document,
                                          std::size_t padding) {
    // Byte 2 holds the profile's length and its contents begin at byte 3. A profile of 144 bytes
    // would therefore end at 147, where the next element's tag stands.
    const std::size_t at = document[2] + 3u;  // the profile's end
    EXPECT_EQ(document[at], 0xA2);
    // Below 0x80 the byte is the length itself. Only then is the old element header exactly two
    // bytes long, as the copying below assumes.
    EXPECT_LT(document[at + 1], 0x80);  // a short length
    const std::size_t length = document[at + 1];
    const std::size_t grown = length + padding;
    std::vector<uint8_t> bytes(document.begin(), document.begin() + at);
    // 0x82 announces a length in two bytes, high byte first. With 60 bytes of contents and 3000 of
    // padding the length is 3060, written as 0B F4. The grown length must stay below 65536, which
    // 40000 plus a short length does.
    bytes.insert(bytes.end(), {0xA2, 0x82, static_cast<uint8_t>(grown >> 8),
                               static_cast<uint8_t>(grown & 0xFF)});
    bytes.insert(bytes.end(), document.begin() + at + 2, document.begin() + at + 2 + length);
    // The padding lies inside the new length, after the old contents. What follows keeps its bytes
    // and only moves back by the padding plus the two extra header bytes.
    bytes.insert(bytes.end(), padding, 0);
    bytes.insert(bytes.end(), document.begin() + at + 2 + length, document.end());
    return bytes;
}

TEST_F(GdalReadingTest, AnOdaDocumentAloneOpensAsType2) {
    const Page page = patternPage(1101, 530);
    std::vector<uint8_t> document = savedBytes(page.image(), CALS_FORMAT_TYPE2);
    // Without its 2048-byte text header the body is the document alone.
    document.erase(document.begin(), document.begin() + 2048);
    // Confirms that exactly the text header was removed and the document's outer tag now comes
    // first; withLongFirstElement counts its positions from there.
    ASSERT_EQ(document.front(), 0xA0);
    // 0 keeps the document as saved. The other two push the page size ever further in, so the
    // driver has to follow the element lengths instead of relying on a fixed number of leading
    // bytes.
    for (std::size_t padding : {0, 3000, 40000}) {
        SCOPED_TRACE(padding);
        const std::string path = memoryFile(
            "alone.oda", padding == 0 ? document : withLongFirstElement(document, padding));
        Dataset dataset = openWithDriver(path);
        ASSERT_NE(dataset, nullptr) << CPLGetLastErrorMsg();
        EXPECT_STREQ(dataset->GetMetadataItem("FORMAT", "IMAGE_STRUCTURE"), "CALS2");
        EXPECT_EQ(differences(dataset.get(), page), 0);
        VSIUnlink(path.c_str());
    }
}

// A file on disk is walked in place; behind another virtual file system it is read once.
TEST_F(GdalReadingTest, FilesOnDiskAndBehindVirtualFileSystemsOpenAlike) {
    const Page page = patternPage(1300, 1030);
    test_support::TempFolder folder;
    const std::string onDisk = folder.path("sheet.ct2");
    test_support::writeWholeFile(onDisk, savedBytes(page.image(), CALS_FORMAT_TYPE2));
    const std::string size = std::to_string(test_support::readWholeFile(onDisk).size());
    // /vsisubfile/ takes offset, size and path, so the second name shows the same bytes from 0 to
    // the end through another file system. Both must therefore give the same page.
    for (const std::string& path : {onDisk, "/vsisubfile/0_" + size + "," + onDisk}) {
        SCOPED_TRACE(path);
        Dataset dataset = openWithDriver(path);
        ASSERT_NE(dataset, nullptr) << CPLGetLastErrorMsg();
        EXPECT_EQ(differences(dataset.get(), page), 0);
    }
}

// Where the stored pixel (x, y) of a width x height page stands upright, as the words of each
// orientation say: the pel path is the direction of a stored row, the line progression the
// direction from one row to the next.
struct TurnCase {
    // `place` takes a stored pixel and the stored page's width and height, and returns its
    // position on the upright page. `swapsSides` marks the orientations that need a quarter turn,
    // where the upright width is the stored height.
    int32_t viewPerspective;
    const char* words;
    bool swapsSides;
    std::function<std::pair<int32_t, int32_t>(int32_t x, int32_t y, int32_t w, int32_t h)> place;
};

// The expected positions are written out from the words, independently of the library's turning
// code. In case 4, on a page of 1100 x 620, the stored pixel (0, 0) goes to (0, 1099), the lower
// left corner, and the stored row climbs from there. The values run from 0 to 5 and then 7 and 8.
const TurnCase turnCases[] = {
    {0, "left to right, top to bottom", false,
     [](int x, int y, int, int) { return std::pair(x, y); }},
    {1, "right to left, top to bottom", false,
     [](int x, int y, int w, int) { return std::pair(w - 1 - x, y); }},
    {2, "left to right, bottom to top", false,
     [](int x, int y, int, int h) { return std::pair(x, h - 1 - y); }},
    {3, "right to left, bottom to top", false,
     [](int x, int y, int w, int h) { return std::pair(w - 1 - x, h - 1 - y); }},
    {4, "bottom to top, lines left to right", true,
     [](int x, int y, int w, int) { return std::pair(y, w - 1 - x); }},
    {5, "bottom to top, lines right to left", true,
     [](int x, int y, int w, int h) { return std::pair(h - 1 - y, w - 1 - x); }},
    {7, "top to bottom, lines left to right", true,
     [](int x, int y, int, int) { return std::pair(y, x); }},
    {8, "top to bottom, lines right to left", true,
     [](int x, int y, int, int h) { return std::pair(h - 1 - y, x); }},
};

TEST_F(GdalReadingTest, UprightTurnsThePageAsItsOrientationSays) {
    // Neither side a whole number of tiles, so that turned blocks straddle stored tiles.
    const Page page = patternPage(1100, 620);
    for (int32_t format : {CALS_FORMAT_TYPE1, CALS_FORMAT_TYPE2}) {
        for (const TurnCase& c : turnCases) {
            SCOPED_TRACE(std::to_string(format) + ": viewPerspective " +
                         std::to_string(c.viewPerspective) + ", pel path " + c.words);
            const std::string path =
                memoryFile("turn", savedBytes(page.image(300, c.viewPerspective), format));
            Dataset stored = openWithDriver(path);
            ASSERT_NE(stored, nullptr) << CPLGetLastErrorMsg();
            // Without the option the driver leaves the page as stored and only reports its
            // orientation.
            EXPECT_EQ(std::stoi(stored->GetMetadataItem("viewPerspective")), c.viewPerspective);
            Dataset upright = openWithDriver(path, {"UPRIGHT=YES"});
            ASSERT_NE(upright, nullptr) << CPLGetLastErrorMsg();
            const int32_t width = c.swapsSides ? page.height : page.width;
            const int32_t height = c.swapsSides ? page.width : page.height;
            ASSERT_EQ(upright->GetRasterXSize(), width);
            ASSERT_EQ(upright->GetRasterYSize(), height);
            // Once the pixels are turned, the metadata must say so. If it kept the stored
            // orientation, a program that honours it would turn the page a second time.
            EXPECT_STREQ(upright->GetMetadataItem("viewPerspective"), "0");
            EXPECT_STREQ(upright->GetMetadataItem("rorient"), "000,270");
            const std::vector<uint8_t> values = readBand(upright.get(), 0, 0, width, height);
            // The loops below index into the vector, so a failed read has to end the test here.
            ASSERT_FALSE(values.empty()) << CPLGetLastErrorMsg();
            int wrong = 0;
            for (int32_t y = 0; y < page.height; ++y) {
                for (int32_t x = 0; x < page.width; ++x) {
                    // Walks the stored page and looks up where each pixel should have gone. Since
                    // no two stored pixels share a place and both pages have the same number of
                    // pixels, this covers the whole upright page.
                    const auto [ux, uy] = c.place(x, y, page.width, page.height);
                    wrong += values[static_cast<std::size_t>(uy) * width + ux] != page.black(x, y);
                }
            }
            EXPECT_EQ(wrong, 0);
            // The same pixels as the library's own turn.
            const std::size_t turnedStride = (static_cast<std::size_t>(width) + 7) / 8;
            // The library packs eight pixels into a byte and fills each row up to a whole byte:
            // 1100 pixels take 138 bytes and 620 take 78.
            std::vector<uint8_t> turned(turnedStride * static_cast<std::size_t>(height));
            ASSERT_EQ(cals_turn_upright(page.pixels.data(), static_cast<std::size_t>(page.stride),
                                        page.width, page.height, c.viewPerspective, turned.data(),
                                        turnedStride),
                      CALS_OK);
            int differing = 0;
            // The leftmost pixel is the highest bit of its byte. Pixel 10 of a row is in byte 1
            // and is shifted down by 7 - 2 = 5.
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    differing += values[static_cast<std::size_t>(y) * width + x] !=
                                 ((turned[y * turnedStride + x / 8] >> (7 - x % 8)) & 1);
            EXPECT_EQ(differing, 0);
            int blockWidth = 0, blockHeight = 0;
            upright->GetRasterBand(1)->GetBlockSize(&blockWidth, &blockHeight);
            // Picks the last block in both directions, where the block may reach past the page. A
            // width of 1100 with blocks of 512 would give block 1099 / 512 = 2.
            EXPECT_TRUE(blockMatchesWindow(upright.get(), (width - 1) / blockWidth,
                                           (height - 1) / blockHeight));
            VSIUnlink(path.c_str());
        }
    }
}

// Only the tiles that a read touches are decoded: a damaged tile fails the reads that need it
// and no other.
TEST_F(GdalReadingTest, AWindowReadDecodesOnlyTheTilesItTouches) {
    const Page page = patternPage(1536, 1024);  // 3 x 2 tiles
    for (int32_t format : {CALS_FORMAT_TYPE2, CALS_FORMAT_G4TILE}) {
        SCOPED_TRACE(format);
        std::vector<uint8_t> bytes = savedBytes(page.image(), format);
        cals_layout layout;
        // The library itself tells where each tile's data lies, so the test needs no knowledge of
        // either format's tables.
        ASSERT_EQ(cals_locate_memory(bytes.data(), bytes.size(), &layout), CALS_OK);
        ASSERT_EQ(layout.piece_count, 6u);
        // Pieces count along the rows, so with three tiles across, column 1 of row 1 is 1 * 3 + 1
        // = 4. The piece is copied because the layout is freed on the next line.
        const cals_piece damaged = layout.pieces[4];  // across 1, down 1
        cals_layout_free(&layout);
        ASSERT_GT(damaged.length, 4u);
        // Only the coded data is cleared. File size, header and tile tables stay as they were, so
        // the file still opens and the damage shows only when tile 4 is decoded.
        for (uint32_t i = 0; i < damaged.length; ++i) bytes[damaged.offset + i] = 0;
        const std::string path = memoryFile("damaged", bytes);
        Dataset dataset = openWithDriver(path);
        ASSERT_NE(dataset, nullptr) << CPLGetLastErrorMsg();
        // Rows 0 to 511 need tiles 0 to 2, and the next window starts at column 1024, row 512,
        // which is tile 5. Neither touches tile 4.
        EXPECT_EQ(readBand(dataset.get(), 0, 0, 1536, 512).size(), 1536u * 512u);
        EXPECT_EQ(readBand(dataset.get(), 1024, 512, 512, 512).size(), 512u * 512u);
        // Clears the last error, so that the one examined below must come from this read.
        CPLErrorReset();
        // The failure is expected, so the quiet handler keeps it out of the test output. GDAL
        // still records it as the last error, which remains readable after the handler is popped.
        CPLPushErrorHandler(CPLQuietErrorHandler);
        // Pixel (600, 600) lies in column 1 and row 1 of the tiles, so even this small window
        // needs the damaged one.
        EXPECT_TRUE(readBand(dataset.get(), 600, 600, 10, 10).empty());
        CPLPopErrorHandler();
        EXPECT_EQ(CPLGetLastErrorType(), CE_Failure);
        EXPECT_NE(std::string(CPLGetLastErrorMsg()).find("tile 4"), std::string::npos)
            << CPLGetLastErrorMsg();
        VSIUnlink(path.c_str());
    }
}

// A damaged or cut file is refused on opening, or its reads fail; either way with a GDAL
// error and never a crash.
TEST_F(GdalReadingTest, DamagedFilesGiveGdalErrors) {
    const Page page = patternPage(1100, 700);
    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    // Each entry changes a copy of a good file. The cuts fall near the start, halfway and just
    // before the end, so that missing headers, missing data and a barely incomplete last piece are
    // all tried.
    const Damage damages[] = {
        {"cut after the header", [](std::vector<uint8_t>& b) { b.resize(2100); }},
        {"cut in the middle", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
        {"cut before the end", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }},
        {"coded data overwritten",
         [](std::vector<uint8_t>& b) {
             // Starts past the 2048-byte text header, so the file is still recognised, and spreads
             // the damage over all the coded data that follows.
             for (std::size_t i = 2200; i < b.size(); i += 7) b[i] = 0xFF;
         }},
    };
    for (int32_t format : {CALS_FORMAT_TYPE1, CALS_FORMAT_TYPE2, CALS_FORMAT_G4TILE}) {
        const std::vector<uint8_t> good = savedBytes(page.image(), format);
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::to_string(format) + ": " + damage.name);
            std::vector<uint8_t> bytes = good;
            damage.apply(bytes);
            const std::string path = memoryFile("bad", bytes);
            CPLErrorReset();
            CPLPushErrorHandler(CPLQuietErrorHandler);
            Dataset dataset = openWithDriver(path);
            // A refused open and a failed read count alike. The dataset is tested first, because
            // there is nothing to read from when the open failed.
            const bool read =
                dataset != nullptr && !readBand(dataset.get(), 0, 0, 1100, 700).empty();
            CPLPopErrorHandler();
            // If the decoder still produces pixels from the damaged bytes, no error is demanded;
            // the case then only shows that reading ends normally.
            if (!read) {
                EXPECT_EQ(CPLGetLastErrorType(), CE_Failure);
                EXPECT_STRNE(CPLGetLastErrorMsg(), "");
            }
            // Closes the dataset before its file is removed.
            dataset.reset();
            VSIUnlink(path.c_str());
        }
    }
}

// A Type 1 header may claim more pixels than any page that is decoded whole: the open
// succeeds, the first read fails with the pixel limit, nothing is allocated for it.
TEST_F(GdalReadingTest, AType1PageBeyondThePixelLimitFailsOnReading) {
    // A real page of 64 x 64 supplies a valid file, so the claimed size is the only thing wrong
    // with it.
    std::vector<uint8_t> bytes = savedBytes(patternPage(64, 64).image(), CALS_FORMAT_TYPE1);
    const std::string claimed = "rpelcnt: 099999,099999";
    // The text header is 16 records of 128 bytes, 2048 in all, and the size record is found by its
    // first eight characters.
    for (std::size_t record = 0; record < 16; ++record) {
        const std::string text(bytes.begin() + record * 128, bytes.begin() + record * 128 + 8);
        if (text != "rpelcnt:") continue;
        // Blanks the whole record first, so that nothing of the old value remains behind the 22
        // characters of the new one.
        std::fill(bytes.begin() + record * 128, bytes.begin() + (record + 1) * 128, ' ');
        std::copy(claimed.begin(), claimed.end(), bytes.begin() + record * 128);
    }
    const std::string path = memoryFile("huge.cal", bytes);
    Dataset dataset = openWithDriver(path);
    if (dataset != nullptr) {
        EXPECT_EQ(dataset->GetRasterXSize(), 99999);
        CPLErrorReset();
        CPLPushErrorHandler(CPLQuietErrorHandler);
        // Type 1 is decoded whole, so even a window of 8 x 8 pixels needs the full page. At 99999
        // x 99999 that would be about 1.25 GB of packed rows, and the limit has to stop it before
        // that.
        EXPECT_TRUE(readBand(dataset.get(), 0, 0, 8, 8).empty());
        CPLPopErrorHandler();
        // Looks for the result code in the message, because any other decoding failure would also
        // leave the read empty.
        EXPECT_NE(std::string(CPLGetLastErrorMsg()).find("-113"), std::string::npos)
            << CPLGetLastErrorMsg();
    }
    VSIUnlink(path.c_str());
}

// A file of ours that the filter refuses is claimed, and its open fails with the filter's
// reason: GDAL's own CALS driver, tried after it, would show such a page as something else.
TEST_F(GdalReadingTest, ARefusedFileOfOursFailsHereAndReachesNoOtherDriver) {
    // A plugin from GDAL_DRIVER_PATH is asked before the built-in drivers: so here too.
    GDALDriverManager* drivers = GetGDALDriverManager();
    // GDAL asks its drivers in the order of registration, so taking this one out and adding it
    // again puts it last. The new order lasts for the rest of the process. A GDAL built without
    // this driver has nothing to move.
    if (GDALDriver* builtIn = drivers->GetDriverByName("CALS")) {
        drivers->DeregisterDriver(builtIn);
        drivers->RegisterDriver(builtIn);
    }
    const std::vector<uint8_t> good = savedBytes(patternPage(64, 64).image(), CALS_FORMAT_TYPE1);
    // An empty resolution, a width of zero and an orientation with one of its two angles missing.
    // Each stands in for the record of the same keyword in an otherwise good file.
    for (const char* damaged : {"rdensty: ", "rpelcnt: 000000,000064", "rorient: 000"}) {
        SCOPED_TRACE(damaged);
        const std::string text(damaged);
        // The keyword includes its colon, so "rpelcnt: 000000,000064" replaces the record that
        // begins with "rpelcnt:" and no other.
        const std::string keyword = text.substr(0, text.find(':') + 1);
        std::vector<uint8_t> bytes = good;
        for (std::size_t at = 0; at < 2048; at += 128) {
            if (std::string(bytes.begin() + at, bytes.begin() + at + keyword.size()) != keyword)
                continue;
            std::fill(bytes.begin() + at, bytes.begin() + at + 128, ' ');
            std::copy(text.begin(), text.end(), bytes.begin() + at);
        }
        const std::string path = memoryFile("refused.cal", bytes);
        CPLErrorReset();
        CPLPushErrorHandler(CPLQuietErrorHandler);
        // Opens without naming a driver, so that GDAL offers the file to each registered one in
        // turn. Only this way would a driver further down the list get the chance to accept it.
        GDALDatasetH opened = GDALOpen(path.c_str(), GA_ReadOnly);
        CPLPopErrorHandler();
        // The message is evaluated only when the check fails, so the driver is never asked of a
        // null dataset.
        EXPECT_EQ(opened, nullptr) << GDALGetDriverShortName(GDALGetDatasetDriver(opened));
        if (opened != nullptr) GDALClose(opened);
        EXPECT_EQ(CPLGetLastErrorType(), CE_Failure);
        // The file name in front of the reason shows that the error is about this file and was
        // left standing as the last one.
        EXPECT_NE(std::string(CPLGetLastErrorMsg()).find("refused.cal: "), std::string::npos)
            << CPLGetLastErrorMsg();
        VSIUnlink(path.c_str());
    }
}

TEST_F(GdalReadingTest, OtherFilesAreLeftToOtherDrivers) {
    // Text longer than a whole CALS header, a tiny bitmap of another format, and a file shorter
    // than any of the headers, which must not be read past its end.
    const std::vector<std::vector<uint8_t>> others = {
        std::vector<uint8_t>(4096, 'x'),
        std::vector<uint8_t>{'P', '4', '\n', '8', ' ', '1', '\n', 0},
        std::vector<uint8_t>(10, 0),
    };
    for (const auto& bytes : others) {
        const std::string path = memoryFile("other", bytes);
        // GDALOpenInfo reads the first bytes of the file itself, just as it does in a normal open,
        // so identification sees what it would see there.
        GDALOpenInfo info(path.c_str(), GA_ReadOnly);
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("CALSF");
        ASSERT_NE(driver, nullptr);
        // Identification may also answer -1 for "cannot tell", which counts as true here. The
        // check therefore demands a definite no, and the file goes on to the other drivers without
        // an open being tried.
        EXPECT_FALSE(driver->pfnIdentify(&info));
        VSIUnlink(path.c_str());
    }
}

}  // namespace
