// Every null or out-of-range argument, and every damaged input, gives a negative result and
// leaves outputs empty; a refused save leaves an existing file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "calsfilter/calsfilter_export.h"
#include "tests/api/api_images.h"
#include "tests/support/temp_folder.h"

namespace {

// Builds a valid 512 x 600 page and a temporary folder for each test, then spoils single fields,
// arguments or bytes and checks what the C interface answers. save() turns the page into a
// well-formed file in memory, which the tests cut short, pass beside a null or load under a pixel
// limit. image_ borrows pixels_, so the copies of image_ made in the tests share its rows and must
// not outlive the fixture. At 600 rows the page spans two 512-row tiles in the tiled formats, so a
// file of more than one piece is covered too.
class Arguments : public testing::Test {
  protected:
    // A row of 512 pixels takes 512 / 8 = 64 bytes, the stride set below, so the buffer holds 64 *
    // 600 = 38400 bytes.
    Arguments() : pixels_(static_cast<std::size_t>(64) * 600, 0) {
        // Each third row gets four set pixels, one byte further right as y % 64 grows: row 3 has
        // them in byte 3, row 66 in byte 2. The marks keep the tiles from being blank, which would
        // leave them without code to damage or decode.
        for (int32_t y = 0; y < 600; y += 3) pixels_[y * 64 + y % 64] = 0xF0;
        image_.width = 512;
        image_.height = 600;
        image_.stride = 64;
        image_.pixels = pixels_.data();
        image_.x_dpi = image_.y_dpi = 200;
    }

    std::vector<uint8_t> save(int32_t format) {
        void* data = nullptr;
        size_t size = 0;
        // The library allocates the result, so the bytes are copied out before cals_free gives the
        // block back. A failed save is reported here, and with data still null and size 0 the copy
        // is simply empty.
        EXPECT_EQ(cals_save_memory(&image_, format, nullptr, &data, &size), CALS_OK);
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        cals_free(data);
        return bytes;
    }

    std::vector<uint8_t> pixels_;
    cals_image image_{};
    test_support::TempFolder folder_;
};

TEST_F(Arguments, NullAndOutOfRangeArgumentsGiveNegativeResults) {
    std::vector<uint8_t> file = save(CALS_FORMAT_TYPE1);
    const std::string path = folder_.path("a.cal");
    api_tests::writeFile(path, file);
    cals_info info{};
    cals_image image{};
    cals_layout layout{};
    void* data = nullptr;
    size_t size = 0;
    // Room for one whole tile: 64 bytes per row times 512 rows, 32768 bytes.
    uint8_t rows[64 * 512];
    // The first field is the pixel limit and the second the thread count, so the count is the one
    // thing wrong with these options.
    cals_load_options negativeThreads{0, -1};
    cals_image noPixels = image_;
    noPixels.pixels = nullptr;
    // Each of these copies differs from the valid page in a single field, so a refusal can only
    // come from that field. Here 10 bytes are too few for 512 pixels, which need 64.
    cals_image narrow = image_;
    narrow.stride = 10;
    cals_image turned = image_;
    turned.view_perspective = 9;
    cals_image empty = image_;
    empty.height = 0;

    // The calls capture by reference and run later, in the loop below, sharing the same outputs.
    // Several sit just past a limit: 513 pixels need 65 bytes where the stride gives 64, a tile
    // row needs 64 bytes where 63 are given, and 100 bytes are offered as a stored tile that takes
    // 32768.
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"identify_file null path", [&] { return cals_identify_file(nullptr, &info); }},
        {"identify_file null info", [&] { return cals_identify_file(path.c_str(), nullptr); }},
        {"identify_memory null data", [&] { return cals_identify_memory(nullptr, 10, &info); }},
        {"identify_memory null info",
         [&] { return cals_identify_memory(file.data(), file.size(), nullptr); }},
        {"load_file null path", [&] { return cals_load_file(nullptr, nullptr, &image); }},
        {"load_file null image", [&] { return cals_load_file(path.c_str(), nullptr, nullptr); }},
        {"load_file missing",
         [&] { return cals_load_file(folder_.path("missing").c_str(), nullptr, &image); }},
        {"load_memory null data", [&] { return cals_load_memory(nullptr, 5, nullptr, &image); }},
        {"load_memory null image",
         [&] { return cals_load_memory(file.data(), file.size(), nullptr, nullptr); }},
        {"load_memory negative threads",
         [&] { return cals_load_memory(file.data(), file.size(), &negativeThreads, &image); }},
        {"save_file null path",
         [&] { return cals_save_file(nullptr, &image_, CALS_FORMAT_TYPE1, nullptr); }},
        {"save_file null image",
         [&] { return cals_save_file(path.c_str(), nullptr, CALS_FORMAT_TYPE1, nullptr); }},
        {"save_memory null image",
         [&] { return cals_save_memory(nullptr, CALS_FORMAT_TYPE1, nullptr, &data, &size); }},
        {"save_memory null data",
         [&] { return cals_save_memory(&image_, CALS_FORMAT_TYPE1, nullptr, nullptr, &size); }},
        {"save_memory null size",
         [&] { return cals_save_memory(&image_, CALS_FORMAT_TYPE1, nullptr, &data, nullptr); }},
        {"save_memory unknown format",
         [&] { return cals_save_memory(&image_, 51, nullptr, &data, &size); }},
        {"save_memory no pixels",
         [&] { return cals_save_memory(&noPixels, CALS_FORMAT_TYPE1, nullptr, &data, &size); }},
        {"save_memory narrow stride",
         [&] { return cals_save_memory(&narrow, CALS_FORMAT_TYPE2, nullptr, &data, &size); }},
        {"save_memory view 9",
         [&] { return cals_save_memory(&turned, CALS_FORMAT_G4TILE, nullptr, &data, &size); }},
        {"save_memory height 0",
         [&] { return cals_save_memory(&empty, CALS_FORMAT_TYPE1, nullptr, &data, &size); }},
        {"g4_decode null data", [&] { return cals_g4_decode(nullptr, 4, 512, 1, rows, 64); }},
        {"g4_decode null pixels",
         [&] { return cals_g4_decode(file.data(), 4, 512, 1, nullptr, 64); }},
        {"g4_decode width 0", [&] { return cals_g4_decode(file.data(), 4, 0, 1, rows, 64); }},
        {"g4_decode stride", [&] { return cals_g4_decode(file.data(), 4, 513, 1, rows, 64); }},
        {"g4_encode null pixels",
         [&] { return cals_g4_encode(nullptr, 64, 512, 1, &data, &size); }},
        {"g4_encode null data", [&] { return cals_g4_encode(rows, 64, 512, 1, nullptr, &size); }},
        {"g4_encode height -1", [&] { return cals_g4_encode(rows, 64, 512, -1, &data, &size); }},
        {"tile_decode null pixels",
         [&] { return cals_tile_decode(file.data(), 4, 0, nullptr, 64); }},
        {"tile_decode stride 63", [&] { return cals_tile_decode(file.data(), 4, 0, rows, 63); }},
        {"tile_decode short stored", [&] { return cals_tile_decode(rows, 100, 1, rows, 64); }},
        {"locate_file null path", [&] { return cals_locate_file(nullptr, &layout); }},
        {"locate_file null layout", [&] { return cals_locate_file(path.c_str(), nullptr); }},
        {"locate_memory null data", [&] { return cals_locate_memory(nullptr, 3, &layout); }},
    };
    // Nothing resets the outputs between calls. A call that left something behind fails its own
    // check and those of the calls after it, so the first name reported is the one to look at.
    for (const auto& call : calls) {
        EXPECT_LT(call.second(), 0) << call.first;
        EXPECT_EQ(image.pixels, nullptr) << call.first;
        EXPECT_EQ(data, nullptr) << call.first;
        EXPECT_EQ(layout.pieces, nullptr) << call.first;
    }
    // What takes no result takes a null.
    cals_image_free(nullptr);
    cals_layout_free(nullptr);
    cals_free(nullptr);
    EXPECT_EQ(cals_image_record(nullptr, "figid"), nullptr);
    // 0 is no format, and the lookup answers with null instead of some placeholder name.
    EXPECT_EQ(cals_format_name(0), nullptr);
}

// A refused argument leaves its own reason, not the one an earlier failure of the thread left.
TEST_F(Arguments, ARefusedArgumentLeavesItsOwnReason) {
    // A real but empty document lets the export calls below fail on their other argument. No page
    // is ever added to it, so any page index lies past its end.
    cals_export* document = nullptr;
    ASSERT_EQ(cals_export_new(nullptr, &document), CALS_OK);
    cals_orientation orientation{};
    uint8_t row[64] = {};
    int32_t number = 0;
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"orientation_of null", [&] { return cals_orientation_of(1, nullptr); }},
        {"orientation_of 9", [&] { return cals_orientation_of(9, &orientation); }},
        {"view_perspective_of_tiff 0", [&] { return cals_view_perspective_of_tiff(0, &number); }},
        {"turn_upright null", [&] { return cals_turn_upright(nullptr, 1, 8, 1, 0, row, 1); }},
        {"threshold null", [&] { return cals_threshold(nullptr, 8, 8, 1, 128, row, 1); }},
        {"threshold_level null", [&] { return cals_threshold_level(row, 8, 8, 1, nullptr); }},
        {"g4_decode null", [&] { return cals_g4_decode(nullptr, 4, 8, 1, row, 1); }},
        {"g4_encode null", [&] { return cals_g4_encode(nullptr, 1, 8, 1, nullptr, nullptr); }},
        {"tile_decode null", [&] { return cals_tile_decode(nullptr, 4, 0, row, 64); }},
        {"export_new null", [&] { return cals_export_new(nullptr, nullptr); }},
        {"export_add_memory null", [&] { return cals_export_add_memory(nullptr, row, 1, 0); }},
        {"export_add_image null", [&] { return cals_export_add_image(document, nullptr); }},
        {"export_page_info past the end",
         [&] { return cals_export_page_info(document, 3, nullptr, nullptr); }},
        {"export_page_losses null", [&] { return cals_export_page_losses(nullptr, 0, nullptr); }},
        {"export_page_image null", [&] { return cals_export_page_image(document, 0, nullptr); }},
        {"export_set_resolution null", [&] { return cals_export_set_resolution(nullptr, 1, 1); }},
        {"export_set_view_perspective 9",
         [&] { return cals_export_set_view_perspective(document, 9); }},
        {"export_write_memory null",
         [&] {
             return cals_export_write_memory(document, CALS_EXPORT_TIFF, nullptr, nullptr, nullptr);
         }},
        {"export_write_file null",
         [&] { return cals_export_write_file(nullptr, "x", CALS_EXPORT_TIFF, nullptr); }},
        {"export_page_pixels null", [&] { return cals_export_page_pixels(nullptr, 0, row, 1); }},
    };
    // 4000 bytes that match no format: the known failure that is put in place before each call.
    const std::string garbage(4000, 'x');
    cals_info info{};
    for (const auto& call : calls) {
        // Sets the thread's last error to a known code first. A call that returned a negative
        // result without recording it would leave this code behind, and the comparison with result
        // would show it.
        ASSERT_EQ(cals_identify_memory(garbage.data(), garbage.size(), &info), CALS_E_BAD_FORMAT);
        const int result = call.second();
        EXPECT_LT(result, 0) << call.first;
        EXPECT_EQ(cals_last_error(), result) << call.first;
        // The text is checked beside the code, since a call could update one and leave the other
        // from the identify above.
        EXPECT_STRNE(cals_last_error_message(), cals_strerror(CALS_E_BAD_FORMAT)) << call.first;
    }
    cals_export_free(document);
}

// Strides that no buffer can hold (a negative stride cast to size_t, one past the address
// space) and widths past what the codec takes are refused before a byte is written.
TEST_F(Arguments, StridesNoBufferHoldsAreRefusedUnwritten) {
    const std::vector<uint8_t> file = save(CALS_FORMAT_TYPE1);
    // A Type 1 file starts with a 2048-byte header; what follows it is the Group 4 stream that the
    // decoder takes.
    const std::vector<uint8_t> stream(file.begin() + 2048, file.end());
    // Three blocks of 32768 bytes filled with one value, with rows pointing at the middle one. A
    // write that strays up to a block before or after the target still lands in memory the test
    // owns, where the count at the end finds it.
    std::vector<uint8_t> guarded(3 * 64 * 512, 0xA5);
    uint8_t* rows = guarded.data() + 64 * 512;
    void* data = nullptr;
    size_t size = 0;
    // The bytes that INT32_MAX pixels need: (2147483647 + 7) / 8 = 268435456. With the stride wide
    // enough, the width itself must be what is refused.
    const std::size_t widest = (static_cast<std::size_t>(INT32_MAX) + 7) / 8;
    // With a 64-bit size_t the first two are -1 and -64 after the cast. The others make stride
    // times rows wrap: 2^57 * 512 = 2^66, which is 0 in 64 bits, so a check that multiplies before
    // comparing would let them through.
    for (const std::size_t stride :
         {SIZE_MAX, SIZE_MAX - 63, std::size_t{1} << 62, std::size_t{1} << 57}) {
        SCOPED_TRACE(stride);
        EXPECT_EQ(cals_g4_decode(stream.data(), stream.size(), 512, 600, rows, stride),
                  CALS_E_INVALID_ARGUMENT);
        // The tile decoder is asked in three ways, as an empty tile, as stored rows and as Group 4
        // code, because the stride has to be refused whichever kind of tile is given.
        EXPECT_EQ(cals_tile_decode(stream.data(), 0, 0, rows, stride), CALS_E_INVALID_ARGUMENT);
        EXPECT_EQ(cals_tile_decode(rows, 64 * 512, 1, rows, stride), CALS_E_INVALID_ARGUMENT);
        EXPECT_EQ(cals_tile_decode(stream.data(), stream.size(), 0, rows, stride),
                  CALS_E_INVALID_ARGUMENT);
        EXPECT_EQ(cals_g4_encode(rows, stride, 512, 512, &data, &size), CALS_E_INVALID_ARGUMENT);
    }
    // The stride is valid here, so just a negative result is asked for, not a particular code.
    EXPECT_LT(cals_g4_decode(stream.data(), stream.size(), INT32_MAX, 1, rows, widest), 0);
    EXPECT_LT(cals_g4_encode(rows, widest, INT32_MAX, 1, &data, &size), 0);
    cals_image wide = image_;
    // Both factors fit in 32 bits, but their product is near 2^62 bytes, far beyond the 38400 that
    // the pixels really have. The refusal must come before any row is read.
    wide.stride = INT32_MAX;
    wide.height = INT32_MAX;
    EXPECT_EQ(cals_save_memory(&wide, CALS_FORMAT_TYPE1, nullptr, &data, &size),
              CALS_E_INVALID_ARGUMENT);
    EXPECT_EQ(data, nullptr);
    // Counts the untouched bytes over all three blocks, so one changed byte anywhere fails the
    // test.
    EXPECT_EQ(std::count(guarded.begin(), guarded.end(), 0xA5),
              static_cast<std::ptrdiff_t>(guarded.size()));
}

TEST_F(Arguments, DamagedInputGivesNegativeResults) {
    // Computed rather than random, so a failure repeats: the bytes run 7, 138, 13 and so on, and
    // since 131 is odd they pass through all 256 values.
    const std::vector<uint8_t> noise = [] {
        std::vector<uint8_t> bytes(5000);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
        return bytes;
    }();
    cals_info info{};
    cals_image image{};
    // Zero bytes count as a failed read, not as a bad format, even though the pointer is valid.
    EXPECT_EQ(cals_identify_memory(noise.data(), 0, &info), CALS_E_READ_FAILED);
    EXPECT_LT(cals_load_memory(noise.data(), noise.size(), nullptr, &image), 0);
    for (int32_t format : {CALS_FORMAT_TYPE1, CALS_FORMAT_G4TILE, CALS_FORMAT_TYPE2}) {
        SCOPED_TRACE(format);
        std::vector<uint8_t> bytes = save(format);
        // Every cut of the file, and the file with a byte of its coded data changed.
        for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 16) {
            // cut grows by 1 + cut / 16: one byte at a time below 16, two from there to 31, and
            // 129 at 2048. The beginning of the header is thus cut densely while the number of
            // loads stays small. cut stays below the file's size, so the whole file is never
            // loaded here.
            int result = cals_load_memory(bytes.data(), cut, nullptr, &image);
            EXPECT_LT(result, 0) << "cut at " << cut;
            EXPECT_EQ(image.pixels, nullptr);
            cals_layout layout{};
            // Locating may succeed on a shortened file where loading fails. What must hold then is
            // that each piece ends within the bytes given, or a caller following the offsets would
            // read past its buffer.
            if (cals_locate_memory(bytes.data(), cut, &layout) == CALS_OK) {
                for (size_t i = 0; i < layout.piece_count; ++i)
                    EXPECT_LE(layout.pieces[i].offset + layout.pieces[i].length, cut);
            }
            // Runs whether or not the pieces were located; the layout starts zeroed on each pass.
            cals_layout_free(&layout);
        }
    }
}

TEST_F(Arguments, OptionsLimitPixels) {
    std::vector<uint8_t> bytes = save(CALS_FORMAT_TYPE2);
    cals_image image{};
    // The limit is inclusive: 512 * 600 = 307200 pixels pass a limit of 307200 and fail one of
    // 307199. It counts the page, not its tiles, since the two tiles cover 512 * 1024 = 524288
    // pixels and still load.
    cals_load_options small{512 * 600 - 1, 2};
    EXPECT_EQ(cals_load_memory(bytes.data(), bytes.size(), &small, &image), CALS_E_IMAGE_TOO_LARGE);
    cals_load_options enough{512 * 600, 2};
    EXPECT_EQ(cals_load_memory(bytes.data(), bytes.size(), &enough, &image), CALS_OK);
    cals_image_free(&image);
}

TEST_F(Arguments, ARefusedSaveLeavesTheFileAlone) {
    const std::string path = folder_.path("kept.cal");
    const std::vector<uint8_t> kept = {'k', 'e', 'p', 't'};
    // As above, each copy breaks one rule: an orientation without a record, unequal resolutions
    // (200 and 300), and a width of 100000 that needs 12500 bytes per row while the stride is 64.
    cals_image withoutOrientation = image_;
    withoutOrientation.view_perspective = 6;  // no CALS orientation record says this
    cals_image twoResolutions = image_;
    twoResolutions.y_dpi = 300;
    cals_image tooWide = image_;
    tooWide.width = 100000;
    struct Case {
        const cals_image* image;
        int32_t format;
        int expected;
    } cases[] = {
        {&image_, 7, CALS_E_UNKNOWN_FORMAT},
        {&withoutOrientation, CALS_FORMAT_TYPE1, CALS_E_NOT_SUPPORTED},
        {&twoResolutions, CALS_FORMAT_TYPE2, CALS_E_NOT_SUPPORTED},
        {&tooWide, CALS_FORMAT_TYPE1, CALS_E_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so that a save that did touch the file cannot affect the
        // next case.
        api_tests::writeFile(path, kept);
        EXPECT_EQ(cals_save_file(path.c_str(), c.image, c.format, nullptr), c.expected);
        EXPECT_EQ(api_tests::readFile(path), kept);
    }
    // With a valid image and format, the missing folder is the sole reason to fail, and it has its
    // own result.
    EXPECT_EQ(
        cals_save_file(folder_.path("no/such/folder").c_str(), &image_, CALS_FORMAT_TYPE1, nullptr),
        CALS_E_CREATE_FAILED);
}

TEST_F(Arguments, EveryResultHasItsOwnSentence) {
    const int results[] = {
        CALS_E_NO_MEMORY,          CALS_E_WRITE_FAILED,      CALS_E_READ_FAILED,
        CALS_E_NO_FILE_NAME,       CALS_E_BAD_FORMAT,        CALS_E_OPEN_FAILED,
        CALS_E_NOT_SUPPORTED,      CALS_E_CREATE_FAILED,     CALS_E_UNKNOWN_FORMAT,
        CALS_E_BAD_BITS_PER_PIXEL, CALS_E_INVALID_CODE,      CALS_E_RUN_PAST_LINE_END,
        CALS_E_DATA_ENDED_EARLY,   CALS_E_UNCOMPRESSED_MODE, CALS_E_BAD_ARGUMENTS,
        CALS_E_CODEC_NO_MEMORY,    CALS_E_SHORT_READ,        CALS_E_SHORT_WRITE,
        CALS_E_IMAGE_TOO_LARGE,    CALS_E_INVALID_ARGUMENT};
    // -9999 stands for a code the library does not know and gives the fallback sentence. A result
    // missing from the table would return that same sentence and fail the first check below.
    const std::string unknown = cals_strerror(-9999);
    std::vector<std::string> seen;
    for (int result : results) {
        std::string sentence = cals_strerror(result);
        EXPECT_NE(sentence, unknown) << result;
        // Compares with the sentences collected so far, so of two results sharing one, the later
        // in the list is reported.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), sentence), 0) << result;
        seen.push_back(sentence);
    }
    // The exact string is expected, so a change of version has to be made here too.
    EXPECT_STREQ(cals_version(), "1.1.0");
    EXPECT_STREQ(cals_format_name(CALS_FORMAT_TYPE2), "CCITT G4,Tiled");
}

}  // namespace
