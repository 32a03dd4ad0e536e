// Files as the filter writes them check ok, every corpus page in every format and the bundled
// samples, and a repair of a standard file gives it back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/check/check_files.h"
#include "tests/platform/test_images.h"
#include "tests/support/corpus_pages.h"
#include "tests/support/whole_files.h"

namespace {

using check_files::Bytes;

// Saves one corpus page through the filter and returns the file's bytes. The checks here are
// EXPECT because gtest's ASSERT needs a function that returns void, so after a failed save the
// function still goes on to read the path.
Bytes savedPage(const std::string& page, int32_t format) {
    host_images::OwnedBitmap bitmap;
    platform_tests::readTiffPage(platform_tests::corpusPath(page + ".tif"), bitmap);
    host_images::TempFolder folder;
    const std::string path = folder.path("page");
    EXPECT_EQ(host_images::save(path, bitmap.get(), format), resultSuccess);
    return test_support::readWholeFile(path);
}

// Notes are let through and a warning already fails. A report without findings passes too, since
// `worst` starts as a note.
void expectOk(const Bytes& file, const std::string& what) {
    const check_files::Report report = check_files::check(file);
    EXPECT_EQ(report.worst, CALS_SEVERITY_NOTE) << what << "\n" << report.text();
}

// A refused repair gives empty bytes, so it fails this comparison as well, and the message then
// carries the result code. Comparing inside EXPECT_TRUE keeps gtest from printing both files.
void expectRepairedAsItWas(const Bytes& file, const std::string& what) {
    int result = 0;
    EXPECT_TRUE(check_files::repair(file, &result) == file) << what << ": result " << result;
}

class CorpusPages : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusPages, CheckOkInEveryFormatAndRepairAsTheyWere) {
    const std::string page = GetParam();
    const Bytes type1 = savedPage(page, formatCalsType1);
    const Bytes type2 = savedPage(page, formatCalsTiled);
    expectOk(type1, page + ".ct1");
    expectOk(type2, page + ".ct2");
    // The text header is 16 records of 128 bytes, so the ODA document begins at byte 2048 and has
    // to check ok without it.
    expectOk(Bytes(type2.begin() + 2048, type2.end()), page + " ODA document alone");
    const Bytes tiles = savedPage(page, formatG4TileFile);
    expectOk(tiles, page + ".g4");
    expectRepairedAsItWas(type1, page + ".ct1");
    expectRepairedAsItWas(type2, page + ".ct2");
    expectRepairedAsItWas(tiles, page + ".g4");
}

INSTANTIATE_TEST_SUITE_P(Check, CorpusPages, ::testing::ValuesIn(corpus::pageNames),
                         [](const auto& caseInfo) {
                             std::string name = caseInfo.param;
                             // gtest takes only letters, digits and underscores in a parameter's
                             // name, so a page "a-b" runs as "a_b". Names must also stay distinct
                             // after this change.
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(Samples, CheckOkAndRepairAsTheyWere) {
    for (const char* name : {"sample.ct1", "sample.ct2", "sample.g4"}) {
        // These bytes come from the source tree and are not saved during the run, so they also
        // hold the check to files that the current writer did not just produce.
        const Bytes file =
            test_support::readWholeFile(std::string(CALS_SOURCE_DIR) + "/examples/" + name);
        expectOk(file, name);
        expectRepairedAsItWas(file, name);
    }
}

// Document records that are not NONE survive a repair as they stood.
TEST(Repair, KeepsTheDocumentRecords) {
    std::vector<std::string> records =
        check_files::headerRecords(check_files::savedDrawing(formatCalsType1));
    records[0] = "srcdocid: DWG-4711 REV C";
    records[5] = "doccls: CONFIDENTIAL";
    records[10] = "notes: scanned 1987, sheet 2 of 3";
    const Bytes standard =
        check_files::withRecords(check_files::savedDrawing(formatCalsType1), records);
    expectRepairedAsItWas(standard, "records with values");
    std::vector<std::string> lower = records;
    // The same value behind an upper-case keyword with no blank after its colon. The repair has to
    // restore "srcdocid: " and leave the value alone, which gives `standard` again byte for byte.
    lower[0] = "SRCDOCID:DWG-4711 REV C";
    int result = 0;
    const Bytes repaired = check_files::repair(
        check_files::withRecords(check_files::savedDrawing(formatCalsType1), lower), &result);
    EXPECT_TRUE(repaired == standard) << result;
}

TEST(Repair, DpiAndOrientationOverrideTheHeader) {
    cals_repair_options options{};
    options.dpi = 400;
    // The orientation has a flag of its own. A `dpi` left at 0 keeps the resolution of the header.
    options.set_view_perspective = 1;
    options.view_perspective = 8;
    int result = 0;
    const Bytes repaired =
        check_files::repair(check_files::savedDrawing(formatCalsType1), &result, &options);
    // A refused repair returns no bytes, so the test must stop before it takes records from them.
    ASSERT_EQ(result, CALS_OK);
    const std::vector<std::string> records = check_files::headerRecords(repaired);
    // Indexes count from 0: the eighth record holds viewPerspective 8 as "270,270", and the tenth
    // holds 400 dpi padded to four digits.
    EXPECT_EQ(records[7], "rorient: 270,270");
    EXPECT_EQ(records[9], "rdensty: 0400");
}

// A tile file records any resolution, and of the orientations only its mark (0) or none (4).
TEST(Repair, DpiAndOrientationOverrideATileFileHeader) {
    const Bytes& tiles = check_files::savedDrawing(formatG4TileFile);
    cals_repair_options options{};
    options.dpi = 250;
    options.set_view_perspective = 1;
    options.view_perspective = 4;
    int result = 0;
    const Bytes repaired = check_files::repair(tiles, &result, &options);
    ASSERT_EQ(result, CALS_OK);
    ASSERT_EQ(repaired.size(), tiles.size());
    // The resolution is stored low byte first here: 250 is 0xFA, 0x00. The shift binds tighter
    // than the OR.
    EXPECT_EQ(repaired[38] | repaired[39] << 8, 250);
    // Bytes 30 to 33 hold the orientation mark; viewPerspective 4 is recorded by leaving them
    // zero.
    EXPECT_EQ(std::vector<uint8_t>(repaired.begin() + 30, repaired.begin() + 34),
              std::vector<uint8_t>(4, 0));
    // From byte 41 on, the tile tables and the coded tiles must be untouched by the override.
    EXPECT_TRUE(std::equal(repaired.begin() + 41, repaired.end(), tiles.begin() + 41));
    // An orientation the format cannot record makes the repair refuse and return nothing, rather
    // than drop the request.
    options.view_perspective = 2;
    EXPECT_EQ(check_files::repair(tiles, &result, &options), Bytes());
    EXPECT_EQ(result, CALS_E_NOT_SUPPORTED);
}

TEST(Repair, RefusesToOverwriteItsInputAndWritesNothingWhenRefused) {
    host_images::TempFolder folder;
    const std::string input = folder.path("in.cal");
    const std::string output = folder.path("out.cal");
    // A copy, because `savedDrawing` hands out a const reference to the shared drawing.
    Bytes cut = check_files::savedDrawing(formatCalsType1);
    cut.resize(cut.size() / 2);
    test_support::writeWholeFile(input, cut);
    // The input is damaged too, yet the result names the argument: using one path for both takes
    // precedence over the broken data.
    EXPECT_EQ(cals_repair_file(input.c_str(), input.c_str(), nullptr, nullptr),
              CALS_E_INVALID_ARGUMENT);
    EXPECT_TRUE(test_support::readWholeFile(input) == cut);
    EXPECT_EQ(cals_repair_file(input.c_str(), output.c_str(), nullptr, nullptr),
              CALS_E_DATA_ENDED_EARLY);
    // Opening for reading creates nothing, so a null here shows that the refused repair left no
    // output file.
    EXPECT_EQ(std::fopen(output.c_str(), "rb"), nullptr);
    cals_repair_options keep{};
    // With `keep_data` the cut stream is accepted as it stands. The header is already standard, so
    // the output equals the input.
    keep.keep_data = 1;
    EXPECT_EQ(cals_repair_file(input.c_str(), output.c_str(), &keep, nullptr), CALS_OK);
    EXPECT_TRUE(test_support::readWholeFile(output) == cut);
}

}  // namespace

namespace {

// Every null or out-of-range argument gives a negative result, never a crash.
TEST(CheckApi, RefusesBadArguments) {
    // A whole, valid file, so that each refusal below comes from the argument under test and not
    // from the data.
    const Bytes& file = check_files::savedDrawing(formatCalsType1);
    cals_report report{};
    void* out = nullptr;
    std::size_t size = 0;
    cals_salvaged_image image{};
    EXPECT_EQ(cals_check_memory(file.data(), file.size(), nullptr, nullptr),
              CALS_E_INVALID_ARGUMENT);
    EXPECT_EQ(cals_check_memory(nullptr, 5, nullptr, &report), CALS_E_INVALID_ARGUMENT);
    EXPECT_EQ(cals_check_file(nullptr, nullptr, &report), CALS_E_NO_FILE_NAME);
    EXPECT_EQ(cals_check_file("/nonexistent/x.cal", nullptr, &report), CALS_E_OPEN_FAILED);
    EXPECT_EQ(cals_repair_memory(file.data(), file.size(), nullptr, nullptr, &size, nullptr),
              CALS_E_INVALID_ARGUMENT);
    cals_repair_options sixth{};
    sixth.set_view_perspective = 1;
    // 6 is refused although 8 is accepted elsewhere, so a check against an upper bound alone would
    // not do.
    sixth.view_perspective = 6;
    EXPECT_EQ(cals_repair_memory(file.data(), file.size(), &sixth, &out, &size, nullptr),
              CALS_E_INVALID_ARGUMENT);
    cals_repair_options dpi{};
    dpi.dpi = -3;
    EXPECT_EQ(cals_repair_memory(file.data(), file.size(), &dpi, &out, &size, nullptr),
              CALS_E_INVALID_ARGUMENT);
    // The refused repairs that were given `out` must leave it null, so there is nothing to free.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(cals_repair_file(nullptr, "out.cal", nullptr, nullptr), CALS_E_NO_FILE_NAME);
    EXPECT_EQ(cals_salvage_memory(file.data(), file.size(), nullptr, nullptr, nullptr),
              CALS_E_INVALID_ARGUMENT);
    EXPECT_EQ(cals_salvage_memory(nullptr, 9, nullptr, &image, nullptr), CALS_E_INVALID_ARGUMENT);
    // Both calls pass by returning: freeing null has to do nothing.
    cals_report_free(nullptr);
    cals_salvaged_image_free(nullptr);
}

}  // namespace
