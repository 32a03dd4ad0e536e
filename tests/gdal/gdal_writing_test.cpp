// Writing through the CALSF driver (gdal_translate -of CALSF): any bi-level, gray or colour
// source becomes each format with the pixels, resolution, orientation and records asked for.
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gdal/gdal_test_support.h"

namespace {

using namespace gdal_test;

// Builds small rasters in memory, has GDAL's CreateCopy turn them into files under /vsimem/ and
// loads the written bytes with the library itself, so the CALSF writer is judged by something
// other than its own reader. A Page is the truth throughout: memorySource makes a dataset of it,
// copy writes that, loadFile decodes the result and differences counts the pixels that changed.
// The tests share GDAL's driver manager, error state and /vsimem/ names, so drivers are registered
// before a lookup and files are unlinked after use.
GDALDriver* driver(const char* name) {
    return GetGDALDriverManager()->GetDriverByName(name);
}

class GdalWritingTest : public ::testing::Test {
  protected:
    // Must come before a driver() call: the lookup gives null for a name not yet registered, and
    // copy and memorySource use the result unchecked. It runs before each test, so registerDrivers
    // has to bear being called again.
    void SetUp() override { registerDrivers(); }

    // A copy of `source` made by `driverName`; null when refused.
    static Dataset copy(const char* driverName, GDALDataset* source, const std::string& path,
                        const std::vector<std::string>& options = {}) {
        // Owns the option strings until CreateCopy has returned. With no options its List() is
        // null, which GDAL reads as none given.
        CPLStringList list;
        for (const std::string& option : options) list.AddString(option.c_str());
        // FALSE asks for a copy that need not be exact, so a driver may go on after a loss. The
        // caller owns the result; where a test only compares it with null, the temporary is closed
        // at the end of that statement, before the file is read back.
        return Dataset(
            driver(driverName)
                ->CreateCopy(path.c_str(), source, FALSE, list.List(), nullptr, nullptr));
    }
};

// A MEM dataset of `page` as the source GDAL would hand over: values 0 and 1 with a palette
// (black first, as a min-is-black TIFF has it), or gray, or red, green and blue.
enum class SourceKind { palette, gray, colour };

// Returns a dataset that holds the same picture in whichever form is asked for, so one Page can
// check every kind of source.
Dataset memorySource(const Page& page, SourceKind kind) {
    const int bands = kind == SourceKind::colour ? 3 : 1;
    Dataset dataset(driver("MEM")->Create("", page.width, page.height, bands, GDT_Byte, nullptr));
    std::vector<uint8_t> values(static_cast<std::size_t>(page.width) * page.height);
    for (int32_t y = 0; y < page.height; ++y) {
        for (int32_t x = 0; x < page.width; ++x) {
            const bool black = page.black(x, y);
            // The index runs against the Page's own bits: a black pixel is 1 in the Page but index
            // 0 here. A writer that took indexes for bits without looking at the palette would
            // give a negative.
            uint8_t value = black ? 0 : 1;
            // 40 and 220 lie on either side of the default threshold of 128. All three bands of a
            // colour source get the same values, so the gray level does not depend on how red,
            // green and blue are weighted.
            if (kind != SourceKind::palette) value = black ? 40 : 220;
            values[static_cast<std::size_t>(y) * page.width + x] = value;
        }
    }
    for (int band = 1; band <= bands; ++band) {
        GDALRasterBand* b = dataset->GetRasterBand(band);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns a Dataset.
        EXPECT_EQ(b->RasterIO(GF_Write, 0, 0, page.width, page.height, values.data(), page.width,
                              page.height, GDT_Byte, 0, 0, nullptr),
                  CE_None);
        if (kind == SourceKind::colour) {
            // Relies on GDAL numbering red, green and blue in a row: band 1 gives GCI_RedBand,
            // band 3 gives GCI_RedBand + 2, which is blue.
            b->SetColorInterpretation(static_cast<GDALColorInterp>(GCI_RedBand + band - 1));
        }
    }
    if (kind == SourceKind::palette) {
        GDALColorTable colours;
        const GDALColorEntry black = {0, 0, 0, 255}, white = {255, 255, 255, 255};
        colours.SetColorEntry(0, &black);
        colours.SetColorEntry(1, &white);
        dataset->GetRasterBand(1)->SetColorTable(&colours);
    }
    return dataset;
}

// Frees the loaded image at the end of the scope, also when an ASSERT leaves the test early. The
// image starts zeroed, so the destructor has defined fields to work on even before a load. Pass it
// by pointer, as loadFile does: a copy would hand the same image to cals_image_free twice.
struct Loaded {
    cals_image image{};
    int result = 0;
    ~Loaded() { cals_image_free(&image); }
};

// Keeps the result code instead of asserting on it, so each test must check result before it looks
// at the image.
void loadFile(const std::string& path, Loaded* loaded) {
    const std::vector<uint8_t> bytes = memoryFileBytes(path);
    loaded->result = cals_load_memory(bytes.data(), bytes.size(), nullptr, &loaded->image);
}

// Walks the size of the page, not of the image: the image must be at least as large, and columns
// added on the right by a tile file are not counted.
int differences(const cals_image& image, const Page& page) {
    int count = 0;
    for (int32_t y = 0; y < page.height; ++y) {
        for (int32_t x = 0; x < page.width; ++x) {
            // The most significant bit is the leftmost pixel: x = 10 is in byte 1 and is shifted
            // down by 7 - 2 = 5.
            const bool black = (image.pixels[y * image.stride + x / 8] >> (7 - x % 8)) & 1;
            count += black != page.black(x, y);
        }
    }
    return count;
}

TEST_F(GdalWritingTest, EachFormatIsWrittenFromEachKindOfSource) {
    // 1104 divides by 8 and by 16, so a tile file needs no white columns and the width check below
    // holds for each format. A width of 1001 would come back as 1008.
    const Page page = patternPage(1104, 600);
    struct Output {
        const char* file;
        std::vector<std::string> options;
        int32_t format;
    };
    // The rows fix the order of choice: FORMAT wins over the extension, the extension decides when
    // there is no FORMAT, and an extension that says nothing, such as .bin, gives Type 1. The
    // names are given in both cases, cals2 and G4TILE.
    const Output outputs[] = {
        {"out.cal", {}, CALS_FORMAT_TYPE1},
        {"out.ct1", {}, CALS_FORMAT_TYPE1},
        {"out.ct2", {}, CALS_FORMAT_TYPE2},
        {"out.g4", {}, CALS_FORMAT_G4TILE},
        {"out.bin", {"FORMAT=cals2"}, CALS_FORMAT_TYPE2},
        {"out.bin", {}, CALS_FORMAT_TYPE1},
        {"out.cal", {"FORMAT=G4TILE"}, CALS_FORMAT_G4TILE},
    };
    for (SourceKind kind : {SourceKind::palette, SourceKind::gray, SourceKind::colour}) {
        Dataset source = memorySource(page, kind);
        for (const Output& output : outputs) {
            SCOPED_TRACE(std::string(output.file) + " from source kind " +
                         std::to_string(static_cast<int>(kind)));
            const std::string path = "/vsimem/" + std::string(output.file);
            // Stays open while the file is read back, so the bytes must be complete when
            // CreateCopy returns, not only once the dataset is closed.
            Dataset written = copy("CALSF", source.get(), path, output.options);
            ASSERT_NE(written, nullptr) << CPLGetLastErrorMsg();
            EXPECT_STREQ(written->GetDriver()->GetDescription(), "CALSF");
            Loaded loaded;
            loadFile(path, &loaded);
            ASSERT_EQ(loaded.result, CALS_OK) << cals_strerror(loaded.result);
            cals_info info;
            const std::vector<uint8_t> bytes = memoryFileBytes(path);
            // A load that succeeds does not prove which format was written, so the format is asked
            // for separately.
            ASSERT_EQ(cals_identify_memory(bytes.data(), bytes.size(), &info), CALS_OK);
            EXPECT_EQ(info.format, output.format);
            EXPECT_EQ(loaded.image.width, page.width);
            EXPECT_EQ(loaded.image.x_dpi, 200);  // the source has no resolution
            EXPECT_EQ(differences(loaded.image, page), 0);
            written.reset();
            VSIUnlink(path.c_str());
            // VSIUnlink gives -1 for a name that does not exist, so this requires that no partial
            // file is left beside the finished one.
            EXPECT_EQ(VSIUnlink((path + ".partial").c_str()), -1);
        }
    }
}

TEST_F(GdalWritingTest, DensityAndOrientationComeFromOptionsOrFromTheSource) {
    const Page page = patternPage(700, 530);
    Dataset source = memorySource(page, SourceKind::palette);
    // 118.11 * 2.54 is 299.9994, so cutting off the fraction instead of rounding would give 299
    // and fail the cases below.
    source->SetMetadataItem("TIFFTAG_XRESOLUTION", "118.11");
    source->SetMetadataItem("TIFFTAG_YRESOLUTION", "118.11");
    source->SetMetadataItem("TIFFTAG_RESOLUTIONUNIT", "3 (pixels/cm)");
    struct Case {
        std::vector<std::string> options;
        int32_t dpi, viewPerspective;
    };
    // An option wins over the source: DPI=400 replaces the 300 from the metadata. ORIENTATION is
    // taken as a code or as a pair of angles, and 270,270 is recorded as 8.
    const Case cases[] = {
        {{}, 300, 0},  // 118.11 pixels per centimetre
        {{"DPI=400"}, 400, 0},
        {{"ORIENTATION=4"}, 300, 4},
        {{"ORIENTATION=270,270", "DPI=1200"}, 1200, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "no options" : c.options[0]);
        const std::string path = "/vsimem/oriented.ct2";
        ASSERT_NE(copy("CALSF", source.get(), path, c.options), nullptr) << CPLGetLastErrorMsg();
        Loaded loaded;
        loadFile(path, &loaded);
        ASSERT_EQ(loaded.result, CALS_OK);
        EXPECT_EQ(loaded.image.x_dpi, c.dpi);
        EXPECT_EQ(loaded.image.view_perspective, c.viewPerspective);
        // Compared with the page as it was drawn: the orientation is only recorded, and the pixels
        // must not be turned to suit it.
        EXPECT_EQ(differences(loaded.image, page), 0);
        VSIUnlink(path.c_str());
    }
}

// A resolution in pixels per centimetre becomes the nearest whole dpi: 157.48 per centimetre is
// 399.9992 dpi, recorded as 400 in a tile file, which holds any whole resolution.
TEST_F(GdalWritingTest, ResolutionInCentimetresIsRoundedToTheNearestDpi) {
    const Page page = patternPage(600, 520);
    Dataset source = memorySource(page, SourceKind::palette);
    source->SetMetadataItem("TIFFTAG_XRESOLUTION", "157.48");
    source->SetMetadataItem("TIFFTAG_YRESOLUTION", "157.48");
    source->SetMetadataItem("TIFFTAG_RESOLUTIONUNIT", "3 (pixels/cm)");
    const std::string path = "/vsimem/centimetres.g4";
    ASSERT_NE(copy("CALSF", source.get(), path, {}), nullptr) << CPLGetLastErrorMsg();
    Loaded loaded;
    loadFile(path, &loaded);
    ASSERT_EQ(loaded.result, CALS_OK);
    EXPECT_EQ(loaded.image.x_dpi, 400);
    EXPECT_EQ(loaded.image.y_dpi, 400);
    VSIUnlink(path.c_str());
}

// CALS to GTiff and back keeps the pixels, the resolution, the orientation and the records,
// which travel as the GTiff's metadata items.
TEST_F(GdalWritingTest, ACalsFileThroughGtiffAndBackKeepsWhatItCarries) {
    const Page page = patternPage(1030, 777);
    // Arrays and not string literals, because the record is given pointers to writable characters.
    // The image below only borrows them and the record, so all must outlive savedBytes and none
    // may go to cals_image_free.
    char keyword[] = "doccls", value[] = "CONFIDENTIAL";
    cals_record record = {keyword, value};
    // 600 dpi and orientation 7 differ from the defaults of 200 dpi and 0, so a value lost on the
    // way cannot pass for one that was kept.
    cals_image image = page.image(600, 7);
    image.records = &record;
    image.record_count = 1;
    const std::string original = memoryFile("original.ct2", savedBytes(image, CALS_FORMAT_TYPE2));
    Dataset calsFile = openWithDriver(original);
    ASSERT_NE(calsFile, nullptr);
    Dataset tiff = copy("GTiff", calsFile.get(), "/vsimem/page.tif");
    ASSERT_NE(tiff, nullptr) << CPLGetLastErrorMsg();
    // Closing writes the TIFF out and has to be a step of its own: in a single reset(Open(...))
    // the file would be opened before the old dataset was closed.
    tiff.reset();
    tiff.reset(GDALDataset::Open("/vsimem/page.tif", GDAL_OF_RASTER));
    ASSERT_NE(tiff, nullptr);
    ASSERT_NE(copy("CALSF", tiff.get(), "/vsimem/back.ct2"), nullptr) << CPLGetLastErrorMsg();
    Loaded loaded;
    loadFile("/vsimem/back.ct2", &loaded);
    ASSERT_EQ(loaded.result, CALS_OK);
    EXPECT_EQ(loaded.image.x_dpi, 600);
    EXPECT_EQ(loaded.image.view_perspective, 7);
    EXPECT_STREQ(cals_image_record(&loaded.image, "doccls"), "CONFIDENTIAL");
    EXPECT_EQ(differences(loaded.image, page), 0);
    for (const char* path : {"/vsimem/original.ct2", "/vsimem/page.tif", "/vsimem/back.ct2"}) {
        VSIUnlink(path);
    }
}

// Collects the messages of one class that GDAL reports while it lives.
class ReportedMessages {
  public:
    explicit ReportedMessages(CPLErr wanted) : wanted_(wanted) {
        // GDAL keeps the address of this object until the pop, so it must stay where it was made.
        // Handlers form a stack for each thread, hence a scoped object that is destroyed in
        // reverse order.
        CPLPushErrorHandlerEx(collect, this);
    }
    ~ReportedMessages() { CPLPopErrorHandler(); }
    std::string all() const { return text_; }

  private:
    static void CPL_STDCALL collect(CPLErr type, CPLErrorNum, const char* message) {
        // GDAL calls a plain function, so the object is recovered from the user data given at the
        // push.
        auto* self = static_cast<ReportedMessages*>(CPLGetErrorHandlerUserData());
        // Messages of another class are dropped here, so a failed copy shows in the warnings test
        // only by its null result.
        if (type == self->wanted_) self->text_ += std::string(message) + "\n";
    }
    CPLErr wanted_;
    std::string text_;
};

// What the written file cannot carry is said as a warning, and the copy goes on.
TEST_F(GdalWritingTest, WhatAFormatCannotCarryIsAWarning) {
    const Page page = patternPage(1001, 300);
    Dataset source = memorySource(page, SourceKind::palette);
    struct Case {
        const char* file;
        std::vector<std::string> options;
        const char* warning;  // null: none
    };
    // Each text is looked for as a part of what was reported, so further warnings do no harm:
    // turned.g4 is 1001 pixels wide too. Where the warning is null, nothing at all may be
    // reported.
    const Case cases[] = {
        {"plain.ct2", {"DPI=300"}, nullptr},
        {"plain.g4", {"DPI=300"}, "1008 pixels wide, with 7 white columns"},
        {"turned.g4", {"ORIENTATION=4"}, "records no orientation"},
        {"density.cal", {"DPI=250"}, "250 dpi is rounded to 240 dpi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = "/vsimem/" + std::string(c.file);
        ReportedMessages warnings(CE_Warning);
        EXPECT_NE(copy("CALSF", source.get(), path, c.options), nullptr);
        if (c.warning == nullptr) {
            EXPECT_EQ(warnings.all(), "");
        } else {
            EXPECT_NE(warnings.all().find(c.warning), std::string::npos) << warnings.all();
        }
        VSIUnlink(path.c_str());
    }
}

// A refused copy says why and leaves a file already at the path as it was.
TEST_F(GdalWritingTest, ARefusedCopySaysWhyAndLeavesTheOldFile) {
    const Page page = patternPage(300, 200);
    Dataset source = memorySource(page, SourceKind::palette);
    const std::string path = "/vsimem/kept.cal";
    const std::vector<uint8_t> before = {'o', 'l', 'd'};
    memoryFile("kept.cal", before);
    // One bad option to a list, so each refusal has a single cause: an unknown name, a number out
    // of range, or text after the number as in 300dpi.
    const std::vector<std::vector<std::string>> refused = {
        {"FORMAT=TIFF"},   {"DPI=0"},         {"DPI=70000"},    {"DPI=300dpi"},
        {"ORIENTATION=9"}, {"ORIENTATION=6"}, {"THRESHOLD=-1"},
    };
    for (const auto& options : refused) {
        SCOPED_TRACE(options[0]);
        // Clears the error of the round before, which would otherwise satisfy the checks below.
        // The quiet handler only keeps the message off the console; GDAL still records it as the
        // last error.
        CPLErrorReset();
        CPLPushErrorHandler(CPLQuietErrorHandler);
        EXPECT_EQ(copy("CALSF", source.get(), path, options), nullptr);
        CPLPopErrorHandler();
        EXPECT_EQ(CPLGetLastErrorType(), CE_Failure);
        EXPECT_STRNE(CPLGetLastErrorMsg(), "");
        EXPECT_EQ(memoryFileBytes(path), before);
    }
    VSIUnlink(path.c_str());
}

// The doors share one rule for gray pixels (a level below THRESHOLD, by default 128, is black),
// one for records and one sentence for a refusal.
TEST_F(GdalWritingTest, GrayRecordsAndRefusalsFollowTheLibrarysRules) {
    Dataset gray(driver("MEM")->Create("", 100, 100, 1, GDT_Byte, nullptr));
    std::vector<uint8_t> values(100 * 100, 255);
    for (int y = 40; y < 60; ++y)
        for (int x = 30; x < 50; ++x) values[y * 100 + x] = 0;
    ASSERT_EQ(gray->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 100, 100, values.data(), 100, 100,
                                               GDT_Byte, 0, 0, nullptr),
              CE_None);
    // The prefix CALS_ marks the item as a record, and the rest is matched in lower case:
    // CALS_DOCCLS is read back as doccls.
    gray->SetMetadataItem("CALS_DOCCLS", "SECRET");
    const std::string path = "/vsimem/square.cal";
    ASSERT_NE(copy("CALSF", gray.get(), path), nullptr) << CPLGetLastErrorMsg();
    Loaded loaded;
    loadFile(path, &loaded);
    ASSERT_EQ(loaded.result, CALS_OK);
    int black = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            black += (loaded.image.pixels[y * loaded.image.stride + x / 8] >> (7 - x % 8)) & 1;
    // The block covers rows 40 to 59 and columns 30 to 49, 20 * 20 = 400 pixels.
    EXPECT_EQ(black, 400);
    EXPECT_STREQ(cals_image_record(&loaded.image, "doccls"), "SECRET");
    VSIUnlink(path.c_str());

    struct Refusal {
        GDALDataset* source;
        const char* says;
    };
    Dataset wide(driver("MEM")->Create("", 100000, 1, 1, GDT_Byte, nullptr));
    // Set only after the good copy above, which this unknown record would have made fail.
    gray->SetMetadataItem("CALS_classification", "SECRET");
    for (const Refusal& r :
         {Refusal{wide.get(), "A width of 100000 is more than a CALS header holds (99999)."},
          Refusal{gray.get(),
                  "A CALS header holds no record 'classification': its records "
                  "are " CALS_DOCUMENT_KEYWORDS}}) {
        SCOPED_TRACE(r.says);
        CPLErrorReset();
        CPLPushErrorHandler(CPLQuietErrorHandler);
        EXPECT_EQ(copy("CALSF", r.source, path), nullptr);
        CPLPopErrorHandler();
        EXPECT_NE(std::string(CPLGetLastErrorMsg()).find(r.says), std::string::npos)
            << CPLGetLastErrorMsg();
    }
}

}  // namespace
