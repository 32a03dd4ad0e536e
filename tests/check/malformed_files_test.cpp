// Malformed headers and bodies, as producers write them or damage leaves them: what check
// finds in each, and for those a repair can mend, a repaired file that the filter loads with
// the pixels of the original.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cals/cals_orientation.h"
#include "check/oda_body_check.h"
#include "tests/check/check_files.h"
#include "tests/oda/oda_fixtures.h"

namespace {

using check_files::Bytes;
using Records = std::vector<std::string>;

// One table drives two tests. Each row names a format, a function that damages a file saved in it,
// a finding that check must report, the worst severity and whether repair can mend the file. The
// parameterised test runs a row through check, repair and load, and compares pixels. The last test
// goes through the same rows again and holds check's verdict against what the filter's loader does
// with the damaged file, so a new row has to satisfy both.
constexpr int32_t note = CALS_SEVERITY_NOTE;
constexpr int32_t warning = CALS_SEVERITY_WARNING;
constexpr int32_t error = CALS_SEVERITY_ERROR;

// severity and words describe one finding, worst the whole check, and the two may differ:
// line_ends_after_values expects a warning about line ends while the worst is an error.
struct MalformedCase {
    const char* name;
    int32_t format;  // of the file the damage starts from
    // Takes its bytes by value, so the damage never reaches the saved drawing that other cases
    // start from.
    std::function<Bytes(Bytes)> damage;
    int32_t severity;   // of a finding that must be there
    const char* words;  // in its message
    int32_t worst;      // the worst severity of the check
    // Checked both ways: a case marked false fails if repair succeeds after all.
    bool mendable;      // repair writes a file that loads as the original
};

// Turns an edit of the record list into a damage function for the table. The lambda holds its own
// copy of `edit`, since it runs long after this call has returned. An edit that removes a record
// should add one elsewhere, so that the body stays where it was.
std::function<Bytes(Bytes)> editRecords(std::function<void(Records&)> edit) {
    return [edit](Bytes file) {
        Records records = check_files::headerRecords(file);
        edit(records);
        return check_files::withRecords(file, records);
    };
}

// The eleven records as lines ending in CR LF, blanks up to `headerSize`, then the body.
std::function<Bytes(Bytes)> asLines(std::size_t headerSize) {
    return [headerSize](Bytes file) {
        Records records = check_files::headerRecords(file);
        std::string text;
        for (int i = 0; i < 11; ++i) text += records[i] + "\r\n";
        // resize would also cut a longer text, so the eleven lines have to fit in headerSize.
        text.resize(headerSize, ' ');
        Bytes result(text.begin(), text.end());
        // The body is taken from byte 2048 whatever headerSize is; with 1024 it therefore begins
        // 1024 bytes early.
        result.insert(result.end(), file.begin() + 2048, file.end());
        return result;
    };
}

CodedPiece tileOf(const Bytes& file, std::size_t tile) {
    Findings unused;
    return checkOdaBody(file.data(), file.size(), 2048, 1100, 700, unused).tiles.at(tile);
}

const MalformedCase malformedCases[] = {
    {"upper_case_keywords", formatCalsType1, editRecords([](Records& r) {
         for (int i = 0; i < 11; ++i)
             for (char& c : r[i]) c = static_cast<char>(std::toupper(c));
     }),
     error, "is not one the filter knows", error, true},
    {"blank_first_record", formatCalsType1, editRecords([](Records& r) {
         r.insert(r.begin(), "");
         r.pop_back();
     }),
     error, "blank before any notes record", error, true},
    {"no_rdensty", formatCalsType1, editRecords([](Records& r) {
         r.erase(r.begin() + 9);
         r.push_back("");
     }),
     error, "no rdensty record", error, false},  // the filter loads 0 dpi: --dpi settles it
    {"line_ends_after_values", formatCalsType1, editRecords([](Records& r) {
         for (int i = 0; i < 11; ++i) r[i] += "\r\n";
     }),
     warning, "holds line ends", error, true},
    {"line_ends_after_blanks", formatCalsType1, editRecords([](Records& r) {
         for (int i = 0; i < 11; ++i) r[i] += " \r\n";
     }),
     warning, "holds line ends", warning, true},
    {"records_reordered", formatCalsType1, editRecords([](Records& r) { std::swap(r[0], r[6]); }),
     warning, "rtype stands in record 1", warning, true},
    {"no_blank_after_colon", formatCalsType1, editRecords([](Records& r) { r[6] = "rtype:1"; }),
     warning, "instead of \": \"", warning, true},
    {"tab_separators", formatCalsType1, editRecords([](Records& r) { r[7] = "rorient:\t000,270"; }),
     warning, "holds a tab", warning, true},
    {"rdensity_spelling", formatCalsType1, editRecords([](Records& r) { r[9] = "rdensity: 0300"; }),
     warning, "for the conventional \"rdensty\"", warning, true},
    {"dtype_spelling", formatCalsType1, editRecords([](Records& r) { r[6] = "dtype: 1"; }), warning,
     "for the conventional \"rtype\"", warning, true},
    {"nul_padding", formatCalsType1,
     [](Bytes file) {
         std::fill(file.begin() + 14, file.begin() + 128, 0);
         return file;
     },
     warning, "padded with NUL bytes", warning, true},
    {"records_as_lines", formatCalsType1, asLines(2048), warning,
     "end at line ends instead of filling 128 bytes", error, true},
    {"header_of_1024_bytes", formatCalsType1, asLines(1024), error,
     "the header's text ends at byte 1024", error, true},
    // The body is walked from where the header's text ends, as a repair puts it behind 2048.
    {"type2_header_of_1024_bytes", formatCalsTiled, asLines(1024), error,
     "the header's text ends at byte 1024", error, true},
    {"header_of_15_records", formatCalsType1,
     [](Bytes file) {
         file.erase(file.begin() + 1920, file.begin() + 2048);
         return file;
     },
     error, "ends at byte 1920", error, true},
    {"rpelcnt_with_letters", formatCalsType1,
     editRecords([](Records& r) { r[8] = "rpelcnt: 001100,0007O0"; }), error,
     "is not two numbers of pixels", error, false},
    {"rtype_3", formatCalsType1, editRecords([](Records& r) { r[6] = "rtype: 3"; }), error,
     "neither 1 nor 2", error, true},
    {"rorient_no_orientation", formatCalsType1,
     editRecords([](Records& r) { r[7] = "rorient: 045,270"; }), error,
     "none of the eight orientations", error, true},
    {"rorient_of_imagemagick_270_000", formatCalsType1,
     editRecords([](Records& r) { r[7] = "rorient: 270,000"; }), warning,
     "rorient \"270,000\" has a direction the header rules do not define (other writers record "
     "it); read as \"270,090\"",
     warning, true},
    {"rorient_of_imagemagick_090_180", formatCalsTiled,
     editRecords([](Records& r) { r[7] = "rorient: 090,180"; }), warning, "read as \"090,090\"",
     warning, true},
    {"no_rorient", formatCalsType1, editRecords([](Records& r) {
         r.erase(r.begin() + 7);
         r.push_back("");
     }),
     error, "no rorient record", error, true},
    {"rdensty_between_steps", formatCalsType1,
     editRecords([](Records& r) { r[9] = "rdensty: 0250"; }), warning,
     "is not one of 200, 240, 300", warning, true},
    {"rpelcnt_without_zeros", formatCalsType1,
     editRecords([](Records& r) { r[8] = "rpelcnt: 1100,700"; }), warning,
     "rather than \"001100,000700\"", warning, true},
    {"unknown_keyword", formatCalsType1, editRecords([](Records& r) { r[4] = "author: J. Smith"; }),
     error, "\"author\" is not one the filter knows", error, true},
    {"byte_not_ascii", formatCalsType1, editRecords([](Records& r) { r[10] = "notes: caf\xE9"; }),
     warning, "0xE9 is not printable ASCII", warning, true},
    {"byte_0xA0_in_record_15", formatCalsType1,
     [](Bytes file) {
         file[14 * 128 + 8] = 0xA0;  // a record that begins with it reads as an ODA document
         return file;
     },
     warning, "the byte 0xA0 is not printable ASCII", warning, true},
    {"text_in_record_12", formatCalsType1, editRecords([](Records& r) { r[11] = "revision: B"; }),
     warning, "unknown record", warning, true},
    {"text_in_record_13", formatCalsType1, editRecords([](Records& r) { r[12] = "revision: B"; }),
     warning, "unknown record", warning, true},
    {"file_ends_in_header", formatCalsType1,
     [](Bytes file) {
         file.resize(1000);
         return file;
     },
     error, "ends inside the header", error, false},
    {"bytes_after_eofb", formatCalsType1,
     [](Bytes file) {
         file.insert(file.end(), 10, 0x55);
         return file;
     },
     warning, "10 bytes follow the end of the Group 4 stream", warning, true},
    {"stream_cut_in_half", formatCalsType1,
     [](Bytes file) {
         file.resize(2048 + (file.size() - 2048) / 2);
         return file;
     },
     error, "the Group 4 stream breaks in row", error, false},
    {"type1_says_rtype_2", formatCalsType1, editRecords([](Records& r) { r[6] = "rtype: 2"; }),
     error, "is no ODA document", error, true},
    {"type2_says_rtype_1", formatCalsTiled, editRecords([](Records& r) { r[6] = "rtype: 1"; }),
     error, "the header says Type 1", error, true},
    {"type2_without_rpelcnt", formatCalsTiled, editRecords([](Records& r) {
         r.erase(r.begin() + 8);
         r.push_back("");
     }),
     error, "no rpelcnt record", error, true},
    {"type2_index_disagrees", formatCalsTiled,
     [](Bytes file) {
         file[2048 + 299 + 61] += 3;  // the tile index's length: one entry more
         return file;
     },
     warning, "the tile index says 21 bytes (7 entries) for 6 tiles", warning, true},
    {"type2_raster_element_length", formatCalsTiled,
     [](Bytes file) {
         file[2048 + 298] += 2;  // the [3] element's length, past the last tile
         return file;
     },
     warning, "the [3] element says", warning, true},
    {"type2_set_length", formatCalsTiled,
     [](Bytes file) {
         file[2048 + 299 + 5] -= 3;  // the SET's length: its tile index cut short
         return file;
     },
     warning, "the SET that opens the [3] element says", warning, true},
    {"type2_index_entry_no_integer", formatCalsTiled,
     [](Bytes file) {
         file[2048 + 299 + 62 + 2 * 3] = 0x05;  // entry 2: 05 01 02
         return file;
     },
     warning, "1 of the 6 tile index entries are no one-byte INTEGER, the first (entry 2)", warning,
     true},
    {"type2_index_entry_value", formatCalsTiled,
     [](Bytes file) {
         file[2048 + 299 + 62 + 4 * 3 + 2] = 0x07;  // entry 4: 02 01 07
         return file;
     },
     note, "hold another value than 2, the first (entry 4) 0x02 0x01 0x07", note, true},
    {"type2_damaged_tile", formatCalsTiled,
     [](Bytes file) {
         CodedPiece tile = tileOf(file, 2);
         std::fill(file.begin() + tile.offset + 4, file.begin() + tile.offset + 40, 0);
         return file;
     },
     error, "tile 2 (column 2, row 0) breaks", error, false},
    {"type2_tile_tag", formatCalsTiled,
     [](Bytes file) {
         file[tileOf(file, 1).offset - 6] = 0x05;
         return file;
     },
     error, "tile 1 begins with 0x05, not 0x04", error, false},
    {"type2_bytes_after_tiles", formatCalsTiled,
     [](Bytes file) {
         file.insert(file.end(), 7, 0xEE);
         return file;
     },
     warning, "7 bytes follow the last tile", warning, true},
    {"g4tile_names_a_tile_outside", formatG4TileFile,
     [](Bytes file) {
         file[128 + 4] = 200;
         return file;
     },
     error, "names tile 200 of 6", error, false},
    {"g4tile_without_mark", formatG4TileFile,
     [](Bytes file) {
         std::fill(file.begin() + 30, file.begin() + 34, 0);
         return file;
     },
     warning, "no orientation mark: the filter describes and loads the image as viewPerspective 8",
     warning, true},
    {"g4tile_fields_a_writer_would_not_store", formatG4TileFile,
     [](Bytes file) {
         file[12] = 9;                                        // the tile count byte
         file[18] = 1;                                        // the height class
         file[28] = 0, file[29] = 0;                          // the header flag
         std::fill(file.begin() + 14, file.begin() + 18, 0);  // the second table's offset
         file[100] = 5;                                       // a reserved byte after the fields
         return file;
     },
     warning, "the tile count byte is 9; a writer of this image stores 6", warning, true},
    {"g4tile_header_kind_1", formatG4TileFile,
     [](Bytes file) {
         file[0] = 1;                    // the resolution is then big-endian
         std::swap(file[38], file[39]);  // 300
         return file;
     },
     note, "the header kind is 1", note, true},
    {"g4tile_width_rounded_down", formatG4TileFile,
     [](Bytes) {
         Bytes file = check_files::savedPattern(1028, 700, formatG4TileFile);
         file[6] = 128;  // 1028 / 8 rounded down; the tables stay laid out for 3 columns
         return file;
     },
     warning, "the width is recorded as 128 bytes, rounded down", warning, true},
    {"g4tile_data_offset_off", formatG4TileFile,
     [](Bytes file) {
         file[11] += 2;  // the tiles are said to begin 2 bytes later
         return file;
     },
     warning, "the tile data is said to begin at byte 170", error, true},
    {"g4tile_no_second_table", formatG4TileFile,
     [](Bytes file) {
         file[26] = 0;  // the loader then takes the tiles to begin behind the tile table
         return file;
     },
     note, "no second table", error, true},
    {"g4tile_data_offset_off_and_bytes_after", formatG4TileFile,
     [](Bytes file) {
         file[11] += 2;
         file.insert(file.end(), 5, 0xEE);  // the table no longer proves where the tiles begin
         return file;
     },
     warning, "the tile data is said to begin at byte 170", error, false},
    {"g4tile_header_flag_2", formatG4TileFile,
     [](Bytes file) {
         file[29] = 2;
         return file;
     },
     error, "the header flag is 2; the filter refuses the header", error, true},
    {"g4tile_reserved_byte_37", formatG4TileFile,
     [](Bytes file) {
         file[37] = 1;
         return file;
     },
     error, "the reserved header byte 37 is not 0", error, true},
    {"g4tile_no_height", formatG4TileFile,
     [](Bytes file) {
         file[4] = 0, file[5] = 0;
         return file;
     },
     error, "not a CALS raster or Group 4 tile file", error, false},
    {"g4tile_cut", formatG4TileFile,
     [](Bytes file) {
         file.resize(file.size() - 100);
         return file;
     },
     error, "the file ends first", error, false},
    // Bytes behind a value that the filter's reader never reaches: every loader reads the
    // header exactly, so they depart from the conventions only.
    {"rpelcnt_stray_byte_after_values", formatCalsType1,
     editRecords([](Records& r) { r[8] = "rpelcnt: 001100,000700 \x01"; }), warning,
     "the byte 0x01 is not printable ASCII", warning, true},
    // The header is whole and the stream ends 7 bytes on: where it breaks, not where the text
    // would end if the stream's first bytes were more header.
    {"type1_cut_after_7_bytes", formatCalsType1,
     [](Bytes file) {
         file.resize(2048 + 7);
         return file;
     },
     error, "the Group 4 stream breaks in row", error, false},
    {"not_a_cals_file", formatCalsType1,
     [](Bytes) {
         std::string text = "hello, world\n";
         return Bytes(text.begin(), text.end());
     },
     error, "not a CALS raster or Group 4 tile file", error, false},
};

class MalformedFiles : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedFiles, CheckFindsTheFaultAndRepairMendsWhatItCan) {
    const MalformedCase& c = GetParam();
    const Bytes& original = check_files::savedDrawing(c.format);
    // The damage functions index straight into the bytes, so an empty file must stop the test
    // here.
    ASSERT_FALSE(original.empty());
    const Bytes damaged = c.damage(original);
    const check_files::Report report = check_files::check(damaged);
    EXPECT_TRUE(report.has(c.severity, c.words)) << report.text();
    EXPECT_EQ(report.worst, c.worst) << report.text();

    int result = 0;
    const Bytes repaired = check_files::repair(damaged, &result);
    // Compares the outcome with the table in both directions.
    EXPECT_EQ(result == CALS_OK, c.mendable) << "repair gave " << result;
    // The rest needs a repaired file; a repair that failed against the table has been reported
    // already.
    if (!c.mendable || repaired.empty()) return;
    // A repaired file may still draw warnings or notes, but no error.
    EXPECT_NE(check_files::check(repaired).worst, error) << check_files::check(repaired).text();
    host_images::OwnedBitmap loaded;
    ASSERT_EQ(check_files::loadBytes(repaired, loaded), resultSuccess);
    if (c.format != formatG4TileFile) {
        EXPECT_EQ(host_images::compareBitmaps(check_files::drawing(), *loaded), "");
        return;
    }
    // A tile file holds whole bytes of width, and one without its orientation mark loads
    // turned: the repair loads as the damaged file does where that loads, else as the original.
    host_images::OwnedBitmap expected;
    // Which image to expect depends on the damage: g4tile_without_mark loads turned and must stay
    // turned, while g4tile_header_flag_2 is refused and falls back to the original.
    if (check_files::loadBytes(damaged, expected) != resultSuccess) {
        ASSERT_EQ(check_files::loadBytes(original, expected), resultSuccess);
    }
    EXPECT_EQ(host_images::compareBitmaps(*expected, *loaded), "");
    // Pixels alone would not show a resolution read in the wrong byte order.
    EXPECT_EQ(loaded->resolution, expected->resolution);
}

INSTANTIATE_TEST_SUITE_P(Check, MalformedFiles, ::testing::ValuesIn(malformedCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The first record that the filter does not read: its finding names the byte it begins at.
TEST(MalformedFilesFindings, PlaceWhatStandsInTheTwelfthRecord) {
    Records records = check_files::headerRecords(check_files::savedDrawing(formatCalsType1));
    records[11] = "revision: B";
    const check_files::Report report = check_files::check(
        check_files::withRecords(check_files::savedDrawing(formatCalsType1), records));
    ASSERT_EQ(report.findings.size(), 1u) << report.text();
    EXPECT_EQ(report.findings[0].severity, warning);
    EXPECT_EQ(report.findings[0].offset, 11u * 128u);
}

// Whether the header holds no rorient record that the filter reads as an orientation.
bool namesNoOrientation(const Bytes& file) {
    for (std::string record : check_files::headerRecords(file)) {
        record.erase(
            std::remove_if(record.begin(), record.end(),
                           [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
            record.end());
        if (record.rfind("rorient:", 0) != 0) continue;
        int rotation = -1, direction = -1;
        if (std::sscanf(record.c_str() + 8, "%d,%d", &rotation, &direction) != 2) continue;
        if (orientationBitForCals(CalsOrientation{rotation, direction}) != 0) return false;
    }
    return true;
}

// Check calls a damaged file an error exactly where the filter itself refuses it or loads
// something other than the file says: other pixels than the original's, no resolution, or an
// orientation that the file does not name.
TEST(MalformedFilesAgreeWithTheFilter, ErrorsAreWhatTheFilterRefuses) {
    const Bitmap& original = check_files::drawing();
    for (const MalformedCase& c : malformedCases) {
        const Bytes damaged = c.damage(check_files::savedDrawing(c.format));
        host_images::OwnedBitmap loaded;
        const bool loads = check_files::loadBytes(damaged, loaded) == resultSuccess;
        // A tile file without its orientation mark loads turned, as that format says.
        const bool wrong = loads && c.format != formatG4TileFile &&
                           (!host_images::compareBitmaps(original, *loaded).empty() ||
                            loaded->resolution <= 0 || namesNoOrientation(damaged));
        EXPECT_EQ(check_files::check(damaged).worst == error, !loads || wrong) << c.name;
    }
}

// An ODA document alone that states its own orientation: check names the viewPerspective that
// the filter describes it with, whatever it is.
TEST(MalformedFilesFindings, ADocumentAloneIsDescribedAsTheFilterDescribesIt) {
    using odafixtures::element;
    const Bytes filler = element(0xA2, {0x02, 0x01, 0x00});
    for (const Bytes& codes : {Bytes{0xA6, 0x06, 0x80, 0x01, 0x01, 0x81, 0x01, 0x03},
                               Bytes{0xA6, 0x06, 0x80, 0x01, 0x02, 0x81, 0x01, 0x01}, Bytes{}}) {
        Bytes contents(6, 0x00);
        odafixtures::append(contents, codes);
        odafixtures::BodyOptions options;
        options.walkedElements = {filler, filler, filler, element(0xA2, contents)};
        const Bytes document = odafixtures::buildBody(options);
        cals_info info{};
        ASSERT_EQ(cals_identify_memory(document.data(), document.size(), &info), CALS_OK);
        const std::string named =
            "the filter describes it as viewPerspective " + std::to_string(info.view_perspective);
        EXPECT_TRUE(check_files::check(document).has(note, named))
            << check_files::check(document).text();
    }
}

}  // namespace
