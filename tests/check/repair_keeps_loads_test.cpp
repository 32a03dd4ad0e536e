// Repair never changes what a load reads: over headers damaged in the ways producers and decay
// damage them, every file that loads is repaired to one that loads to the same size,
// resolutions, orientation, records and pixels. A header that only a lenient reading takes
// loads exactly as its repaired file, with a warning that names what was unusual. Through the
// public libraries, as a program links them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "calsfilter/calsfilter_check.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Records = std::vector<std::string>;
// A header is sixteen of these records, 16 * 128 = 2048 bytes, and the body starts right behind
// it. Both helpers that take a file apart and put it together rely on that.
constexpr std::size_t recordSize = 128;

// Loads a file and owns what the load allocated. The destructor frees the image, so a copy would
// free the same buffers twice, which is why copying is deleted. The image starts zeroed, so it has
// defined contents whatever the result is.
struct Loaded {
    int result = 0;
    cals_image image{};
    Loaded() = default;
    explicit Loaded(const Bytes& file) {
        result = cals_load_memory(file.data(), file.size(), nullptr, &image);
    }
    ~Loaded() { cals_image_free(&image); }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    // The records but those of the values compared on their own: type, orientation, size and
    // density.
    std::vector<std::pair<std::string, std::string>> records() const {
        std::vector<std::pair<std::string, std::string>> all;
        for (std::size_t i = 0; i < image.record_count; ++i) {
            const std::string keyword = image.records[i].keyword;
            if (keyword == "rtype" || keyword == "rorient" || keyword == "rpelcnt" ||
                keyword == "rdensty")
                continue;
            all.emplace_back(keyword, image.records[i].value);
        }
        // Sorted, so that two loads compare equal even where the repair wrote the records in
        // another order. Doubled records stay as separate entries.
        std::sort(all.begin(), all.end());
        return all;
    }
};

// A page with ink near every edge, saved with document records and a turned orientation.
Bytes savedPage(int32_t format) {
    // A width that is no multiple of 8 leaves padding at the end of each row: 1100 pixels need
    // (1100 + 7) / 8 = 138 bytes, or 1104 bits, of which the last 4 are no pixels.
    const int32_t width = 1100, height = 700;
    const int32_t stride = (width + 7) / 8;
    std::vector<uint8_t> pixels(static_cast<std::size_t>(stride) * height, 0);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool ink =
                (x + y) % 37 == 0 || x == width - 1 || y == 3 || (x / 9 + y / 11) % 13 == 0;
            // The leftmost pixel is the highest bit of its byte: x = 10 lies in byte 1 under the
            // mask 0x80 >> 2 = 0x20.
            if (ink) pixels[static_cast<std::size_t>(y) * stride + x / 8] |= 0x80 >> (x % 8);
        }
    }
    char k1[] = "srcdocid", v1[] = "DWG-4711 REV C", k2[] = "doccls", v2[] = "NONE", k3[] = "notes",
         v3[] = "sheet 2 of 3";
    cals_record records[] = {{k1, v1}, {k2, v2}, {k3, v3}};
    // Members are filled by position: the 3 before the records is the view perspective, the 3
    // behind them the record count. The pixels and records are borrowed from this function's
    // locals, which outlive the save.
    cals_image image{width, height, stride, pixels.data(), 400, 400, 3, records, 3};
    void* data = nullptr;
    size_t size = 0;
    // An ASSERT returns without a value and so does not compile in a function that returns Bytes;
    // a failed save is reported here and the function goes on.
    EXPECT_EQ(cals_save_memory(&image, format, nullptr, &data, &size), CALS_OK);
    Bytes file(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    cals_free(data);
    return file;
}

// Cuts the first 2048 bytes into sixteen strings without their trailing blanks, so that an edit
// can append to or replace a record as plain text. The file must hold a whole header.
Records headerRecords(const Bytes& file) {
    Records records;
    for (std::size_t i = 0; i < 16; ++i) {
        std::string record(file.begin() + i * recordSize, file.begin() + (i + 1) * recordSize);
        // A record of blanks only becomes empty: the search gives npos, npos + 1 wraps to 0, and
        // everything from there is erased.
        record.erase(record.find_last_not_of(' ') + 1);
        records.push_back(record);
    }
    return records;
}

// The reverse of headerRecords: each record is padded with blanks, or cut, to 128 bytes, and the
// body is copied unchanged from byte 2048 of the file. There must be sixteen records, or the body
// would move.
Bytes withRecords(const Bytes& file, const Records& records) {
    Bytes result;
    for (std::string record : records) {
        record.resize(recordSize, ' ');
        result.insert(result.end(), record.begin(), record.end());
    }
    result.insert(result.end(), file.begin() + 16 * recordSize, file.end());
    return result;
}

enum class Reading { strict, lenient };

// One way to damage a header, and how it is expected to load. A strict case must load without a
// warning; a lenient one must load with a warning that contains the given text, and its repair
// must keep the records exactly and the coded data in place.
struct Damage {
    const char* name;
    // Indexes count from 0, while the warnings count records from 1: an edit of r[3] is reported
    // as record 4.
    std::function<void(Records&)> edit;  // records 0 to 15: srcdocid ... notes at 10
    Reading reading;                     // strict: the filter's reader takes the header
    const char* named = "";              // lenient: what the warning names
};

constexpr Reading strict = Reading::strict;
constexpr Reading lenient = Reading::lenient;

// Edits address the saved page's records by index: 7 is the orientation, 8 the size, 9 the density
// and 10 the notes. Each damage listed here must still load, since the test asserts that. An edit
// may overwrite a record, as the doubled density does with the notes; the repaired file is
// compared with the damaged one, not with the saved page.
const Damage damages[] = {
    {"density with a stray digit", [](Records& r) { r[9] = "rdensty: 0400   5"; }, strict},
    {"density in two tokens", [](Records& r) { r[9] = "rdensty: 04 00"; }, strict},
    {"density with a stray control byte", [](Records& r) { r[9] = "rdensty: 0400 \x01"; }, strict},
    {"size with a stray control byte", [](Records& r) { r[8] = "rpelcnt: 001100,000700 \x02"; },
     strict},
    {"size without zeros", [](Records& r) { r[8] = "rpelcnt: 1100,700"; }, strict},
    {"size with a stray word", [](Records& r) { r[8] = "rpelcnt: 001100,000700 px"; }, strict},
    {"orientation with a stray word", [](Records& r) { r[7] = "rorient: 180,270 x"; }, strict},
    {"orientation of another writer (270,000)", [](Records& r) { r[7] = "rorient: 270,000"; },
     strict},
    {"orientation of another writer (090,180)", [](Records& r) { r[7] = "rorient: 090,180"; },
     strict},
    {"orientation of no rule", [](Records& r) { r[7] = "rorient: 045,270"; }, strict},
    {"orientation record missing", [](Records& r) { r[7] = "figid: ANOTHER"; }, strict},
    {"no blank after the colons",
     [](Records& r) {
         // Removes the blank behind the colon, so "rorient: 180,270" becomes "rorient:180,270".
         // The pair must be present: for a failed search, npos + 1 is 0 and the first letter would
         // go instead.
         for (int i = 6; i < 10; ++i) r[i].erase(r[i].find(": ") + 1, 1);
     },
     strict},
    {"tabs for blanks", [](Records& r) { r[7] = "rorient:\t180,270"; }, strict},
    {"a doubled document record", [](Records& r) { r[1] = "srcdocid: DWG-4711 SHEET 2"; }, strict},
    {"a doubled density", [](Records& r) { r[10] = "rdensty: 0300"; }, strict},
    {"records as lines",
     [](Records& r) {
         // Joins the eleven filled records as lines without padding, then cuts the text every 128
         // bytes, whatever the line ends, so that withRecords writes it back unbroken. At most 11
         // * (128 + 2) = 1430 bytes arise, which is 12 pieces and fits the sixteen records.
         std::string text;
         for (int i = 0; i < 11; ++i) text += r[i] + "\r\n";
         r.assign(16, "");
         r[0] = text.substr(0, recordSize);
         for (std::size_t at = recordSize, i = 1; at < text.size(); at += recordSize, ++i)
             r[i] = text.substr(at, recordSize);
     },
     lenient, "records written as lines"},
    {"upper-case keywords",
     [](Records& r) {
         // Values turn to upper case along with the keywords. The cast to unsigned char is needed
         // because toupper is undefined for negative values other than EOF.
         for (int i = 0; i < 11; ++i)
             for (char& c : r[i])
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
     },
     lenient, "keywords in upper case: \"SRCDOCID\", \"DSTDOCID\""},
    {"an unknown keyword in record 4", [](Records& r) { r[3] = "figure: 12"; }, lenient,
     "the unknown keyword \"figure\" in record 4"},
    {"GraphicsMagick's docls", [](Records& r) { r[5] = "docls: NONE"; }, lenient,
     "the unknown keyword \"docls\" in record 6"},
    {"docls with ImageMagick's 270,000",
     [](Records& r) {
         // The orientation alone is a strict case above and gives no warning. Together with the
         // unknown keyword the header is read leniently, and the warning must then tell how the
         // orientation was read.
         r[5] = "docls: NONE";
         r[7] = "rorient: 270,000";
     },
     lenient, "rorient \"270,000\" read as \"270,090\""},
};

// Every record the original load gave is in the repaired load; a record the repair adds is a
// missing document record, filled in as NONE.
void expectSameRecords(const Loaded& original, const Loaded& repaired) {
    auto wanted = original.records();
    auto got = repaired.records();
    for (const auto& record : wanted) {
        auto found = std::find(got.begin(), got.end(), record);
        EXPECT_NE(found, got.end()) << record.first << ": " << record.second;
        // Each match is used up, so a record that the original holds twice must be in the repaired
        // load twice, and what remains at the end is what the repair added. Erasing at end() would
        // be undefined, hence the check.
        if (found != got.end()) got.erase(found);
    }
    for (const auto& added : got) EXPECT_EQ(added.second, "NONE") << added.first;
}

// A lenient locate finds the coded data where the damaged file holds it: the same pieces as
// in the repaired file, moved by the difference of the two headers' lengths.
void expectSameLayout(const Bytes& damaged, const Bytes& mended) {
    cals_layout a{}, b{};
    ASSERT_EQ(cals_locate_memory(damaged.data(), damaged.size(), &a), CALS_OK);
    ASSERT_EQ(cals_locate_memory(mended.data(), mended.size(), &b), CALS_OK);
    EXPECT_EQ(a.info.width, b.info.width);
    EXPECT_EQ(a.info.view_perspective, b.info.view_perspective);
    ASSERT_EQ(a.piece_count, b.piece_count);
    // Signed, as the repaired file may be the longer one: if it is longer by 128 bytes, the shift
    // is -128, and a piece at 2176 there is expected at 2048 in the damaged file.
    const int64_t shift =
        static_cast<int64_t>(damaged.size()) - static_cast<int64_t>(mended.size());
    for (std::size_t i = 0; i < a.piece_count; ++i) {
        // Asserted, because the byte comparison below takes one length for both files.
        ASSERT_EQ(a.pieces[i].length, b.pieces[i].length);
        if (a.pieces[i].length == 0) continue;
        EXPECT_EQ(static_cast<int64_t>(a.pieces[i].offset),
                  static_cast<int64_t>(b.pieces[i].offset) + shift);
        EXPECT_TRUE(std::equal(
            damaged.begin() + static_cast<std::ptrdiff_t>(a.pieces[i].offset),
            damaged.begin() + static_cast<std::ptrdiff_t>(a.pieces[i].offset + a.pieces[i].length),
            mended.begin() + static_cast<std::ptrdiff_t>(b.pieces[i].offset)));
    }
    cals_layout_free(&a);
    cals_layout_free(&b);
}

TEST(RepairKeepsWhatLoads, EveryLoadableDamageRepairsToTheSameLoad) {
    for (int32_t format : {CALS_FORMAT_TYPE1, CALS_FORMAT_TYPE2}) {
        const Bytes page = savedPage(format);
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(damage.name) +
                         (format == CALS_FORMAT_TYPE1 ? ", Type 1" : ", Type 2"));
            // Taken afresh from the undamaged page for each case, so that edits do not add up.
            Records records = headerRecords(page);
            damage.edit(records);
            const Bytes damaged = withRecords(page, records);
            const Loaded original(damaged);
            ASSERT_EQ(original.result, CALS_OK);
            // Fetched right after the load, before the repair and the second load call the library
            // again.
            const char* warning = cals_last_warning_message();
            if (damage.reading == strict) {
                EXPECT_EQ(warning, nullptr) << warning;
            } else {
                ASSERT_NE(warning, nullptr);
                EXPECT_NE(std::string(warning).find(damage.named), std::string::npos) << warning;
            }
            void* data = nullptr;
            size_t size = 0;
            cals_repair_options options{};
            ASSERT_EQ(
                cals_repair_memory(damaged.data(), damaged.size(), &options, &data, &size, nullptr),
                CALS_OK);
            const Bytes mended(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            cals_free(data);
            const Loaded repaired(mended);
            ASSERT_EQ(repaired.result, CALS_OK);
            const cals_image& a = original.image;
            const cals_image& b = repaired.image;
            EXPECT_EQ(b.width, a.width);
            EXPECT_EQ(b.height, a.height);
            EXPECT_EQ(b.x_dpi, a.x_dpi);
            EXPECT_EQ(b.y_dpi, a.y_dpi);
            EXPECT_EQ(b.view_perspective, a.view_perspective);
            // The pixel comparison below walks both buffers with this one stride, padding bits
            // included: 138 * 700 = 96600 bytes for this page.
            ASSERT_EQ(b.stride, a.stride);
            EXPECT_TRUE(std::equal(
                a.pixels, a.pixels + static_cast<std::size_t>(a.stride) * a.height, b.pixels));
            // For a strict case the repair may add document records filled with NONE. For a
            // lenient one the lists must be equal, so nothing may be added either.
            if (damage.reading == strict) {
                expectSameRecords(original, repaired);
            } else {
                EXPECT_EQ(original.records(), repaired.records());
                expectSameLayout(damaged, mended);
            }
        }
    }
}

// Bytes that begin as an ODA document where the header's text ends early (record 12, behind
// the notes) do not make a file Type 2: the filter reads its body at byte 2048 as the header
// says, and so does its repair.
TEST(RepairKeepsWhatLoads, TheFirstBytesOfAnOdaDocumentInTheHeaderLeaveItsType) {
    for (int32_t format : {CALS_FORMAT_TYPE1, CALS_FORMAT_TYPE2}) {
        SCOPED_TRACE(format == CALS_FORMAT_TYPE1 ? "Type 1" : "Type 2");
        const Bytes page = savedPage(format);
        Records records = headerRecords(page);
        // Record 12 starts at byte 11 * 128 = 1408, inside the header. None of the bytes is zero,
        // so the literal is taken whole; withRecords fills the rest of the record with blanks.
        records[11] = "\xA0\x0E\x80\x04\x58\x02\x07\x02\xAA\x06\x86\x04\x58\x03";
        const Bytes damaged = withRecords(page, records);
        const Loaded original(damaged);
        ASSERT_EQ(original.result, CALS_OK);
        void* data = nullptr;
        size_t size = 0;
        cals_repair_options options{};
        ASSERT_EQ(
            cals_repair_memory(damaged.data(), damaged.size(), &options, &data, &size, nullptr),
            CALS_OK);
        const Bytes mended(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        cals_free(data);
        cals_info info{};
        ASSERT_EQ(cals_identify_memory(mended.data(), mended.size(), &info), CALS_OK);
        // The type is asked of the repaired file, so a repair that took these bytes for the start
        // of a body and rewrote the header to match would show here.
        EXPECT_EQ(info.format, format);
        const Loaded repaired(mended);
        ASSERT_EQ(repaired.result, CALS_OK);
        // Stride and height are asserted first because the comparison takes its byte count from
        // the original and reads as many bytes from the repaired image.
        ASSERT_EQ(repaired.image.stride, original.image.stride);
        ASSERT_EQ(repaired.image.height, original.image.height);
        EXPECT_TRUE(
            std::equal(original.image.pixels,
                       original.image.pixels +
                           static_cast<std::size_t>(original.image.stride) * original.image.height,
                       repaired.image.pixels));
    }
}

// A header that a repair refuses to mend without being told (no density it can read, no
// orientation) is refused by a load too, as the filter refuses it.
TEST(RepairKeepsWhatLoads, AHeaderThatRepairRefusesDoesNotLoad) {
    const Bytes page = savedPage(CALS_FORMAT_TYPE1);
    const std::pair<const char*, const char*> refusals[] = {
        {"rdensty: four hundred", "no resolution"},
        {"rorient: 045,270", "no orientation"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.first);
        Records records = headerRecords(page);
        // The unknown keyword brings on the lenient reading, on which the refusal depends:
        // "rorient: 045,270" in an otherwise intact header loads, as the table of damages shows.
        records[5] = "docls: NONE";
        // The second letter tells the records apart: "rdensty" goes to index 9, "rorient" to index
        // 7.
        records[refusal.first[1] == 'd' ? 9 : 7] = refusal.first;
        const Bytes damaged = withRecords(page, records);
        const Loaded original(damaged);
        EXPECT_EQ(original.result, CALS_E_BAD_FORMAT);
        // A refused load leaves no warning; the error result alone reports it.
        EXPECT_EQ(cals_last_warning_message(), nullptr);
        cals_info info{};
        EXPECT_EQ(cals_identify_memory(damaged.data(), damaged.size(), &info), CALS_E_BAD_FORMAT);
        cals_repair_options options{};
        void* data = nullptr;
        size_t size = 0;
        // Whichever error the repair gives, it is negative; the exact code is left open here,
        // unlike for the load and the identify above.
        EXPECT_LT(
            cals_repair_memory(damaged.data(), damaged.size(), &options, &data, &size, nullptr), 0);
        cals_free(data);
    }
}

}  // namespace
