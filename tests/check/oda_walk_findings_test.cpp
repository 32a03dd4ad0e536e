// The check of an ODA document watches the loader's own walk: at each place the walk refuses a
// body, the check's error stands at the fault's byte and names the result that a load gives,
// and watching changes nothing the walk reads or gives.
#include "check/oda_walk_findings.h"

#include <calsfilter/calsfilter.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "dispatch/formats.h"
#include "io/memory_streams.h"
#include "tests/check/check_files.h"

namespace {

using check_files::Bytes;

constexpr std::size_t body = 2048;
// In the drawing's body as the filter writes it (1100 x 700, 3 x 2 tiles): the second [2]
// element, the tile index element, the tile sequence header and the first tile's header.
constexpr std::size_t secondElement = body + 252;
constexpr std::size_t tileIndex = body + 355;
constexpr std::size_t tileSequence = body + 379;
constexpr std::size_t firstTile = body + 385;
// In the document alone: the 4 bytes of the width and of the height in its raster attributes.
constexpr std::size_t aloneWidth = 329;
constexpr std::size_t aloneHeight = 335;

// Where tile `tile`'s element header begins, as a load locates it.
std::size_t tileHeaderAt(const Bytes& file, std::size_t tile) {
    cals_layout layout{};
    EXPECT_EQ(cals_locate_memory(file.data(), file.size(), &layout), CALS_OK);
    const std::size_t at = layout.piece_count > tile ? layout.pieces[tile].offset - 6 : 0;
    cals_layout_free(&layout);
    return at;
}

struct RefusalCase {
    const char* name;
    bool alone;  // the document without its text header
    std::function<Bytes(Bytes)> damage;
    std::function<std::size_t(const Bytes&)> offset;  // of the error, in the damaged file
    const char* words;
    int result;  // that a load gives, named in the error
};

std::function<Bytes(Bytes)> setByte(std::size_t at, uint8_t value) {
    return [at, value](Bytes file) {
        file[at] = value;
        return file;
    };
}
std::function<Bytes(Bytes)> cutAt(std::size_t size) {
    return [size](Bytes file) {
        file.resize(size);
        return file;
    };
}
std::function<std::size_t(const Bytes&)> at(std::size_t offset) {
    return [offset](const Bytes&) { return offset; };
}

void setBigEndian32(Bytes& file, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

const RefusalCase refusalCases[] = {
    {"profile_length_form", false, setByte(body + 1, 0x80), at(body + 1),
     "the document profile's length form 0x80 is not read", resultBadFormat},
    {"element_tag", false, setByte(secondElement, 0x31), at(secondElement),
     "an element with the tag 0x31 where [2] (0xA2) or [3] (0xA3) belongs", resultBadFormat},
    {"element_length_form", false, setByte(secondElement + 1, 0x83), at(secondElement + 1),
     "an element length form 0x83 not read", resultBadFormat},
    {"index_short_length", false, setByte(tileIndex + 1, 0x07), at(tileIndex),
     "the tile index holds 7 bytes; 6 tiles need 18", resultBadFormat},
    {"index_indefinite_not_closed", false, setByte(tileIndex + 1, 0x80), at(tileIndex + 2 + 18),
     "the tile index of indefinite length is not closed by two zero bytes after its 6 entries",
     resultBadFormat},
    {"sequence_tag", false, setByte(tileSequence, 0x31), at(tileSequence),
     "the tile sequence begins with 0x31, not 0x30 or 0x24", resultBadFormat},
    {"tile_tag", false,
     [](Bytes file) {
         file[tileHeaderAt(file, 1)] = 0x05;
         return file;
     },
     [](const Bytes&) { return tileHeaderAt(check_files::savedDrawing(formatCalsTiled), 1); },
     "tile 1 begins with 0x05, not 0x04", resultBadFormat},
    {"tile_length_form", false,
     [](Bytes file) {
         file[tileHeaderAt(file, 1) + 1] = 0x83;
         return file;
     },
     [](const Bytes&) { return tileHeaderAt(check_files::savedDrawing(formatCalsTiled), 1) + 1; },
     "tile 1 has the length form 0x83", resultBadFormat},
    {"ends_in_the_profile", false, cutAt(body + 4), at(body),
     "the file ends in the document profile; the filter stops there", resultReadFailed},
    {"ends_before_the_anchor", false, cutAt(body + 330), at(body + 330),
     "the file ends in the tile index; the filter stops there", resultReadFailed},
    {"ends_behind_the_tile_index", false, cutAt(tileSequence), at(tileSequence),
     "the file ends in front of the tile sequence; the filter stops there", resultReadFailed},
    {"ends_in_the_first_tile_header", false, cutAt(firstTile + 4), at(firstTile),
     "the file ends in the header of tile 0; the filter stops there", resultReadFailed},
    {"alone_profile_length", true, setByte(1, 0x82), at(1),
     "the document profile's length is not in the form 0x81 and one byte", resultBadFormat},
    {"alone_more_tiles_than_counted", true,
     [](Bytes file) {
         setBigEndian32(file, aloneWidth, 200000);
         setBigEndian32(file, aloneHeight, 200000);
         return file;
     },
     at(0), "152881 tiles are more than 65535; the filter refuses the body", resultBadFormat},
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

Bytes original(const RefusalCase& c) {
    const Bytes& type2 = check_files::savedDrawing(formatCalsTiled);
    return c.alone ? Bytes(type2.begin() + body, type2.end()) : type2;
}

class OdaWalkRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(OdaWalkRefusals, AreErrorsAtTheFaultWithTheLoadsResult) {
    const RefusalCase& c = GetParam();
    const Bytes damaged = c.damage(original(c));
    host_images::OwnedBitmap loaded;
    ASSERT_EQ(check_files::loadBytes(damaged, loaded), c.result) << "the filter's own answer";
    const check_files::Report report = check_files::check(damaged);
    EXPECT_EQ(report.worst, CALS_SEVERITY_ERROR) << report.text();
    const std::string result = "(result " + std::to_string(c.result) + ")";
    bool found = false;
    for (std::size_t i = 0; i < report.findings.size(); ++i) {
        const std::string& message = report.messages[i];
        if (report.findings[i].severity != CALS_SEVERITY_ERROR ||
            message.find(c.words) == std::string::npos)
            continue;
        found = true;
        EXPECT_EQ(report.findings[i].offset, c.offset(damaged)) << message;
        EXPECT_NE(message.find(result), std::string::npos) << message;
    }
    EXPECT_TRUE(found) << report.text();
}

INSTANTIATE_TEST_SUITE_P(Check, OdaWalkRefusals, ::testing::ValuesIn(refusalCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A tile whose code runs past the end of the file: the tiles before it are listed for salvage,
// and the error says how much is missing.
TEST(OdaWalkFindingsTest, ATileCutShortSaysWhatItNeeds) {
    Bytes file = check_files::savedDrawing(formatCalsTiled);
    const std::size_t third = tileHeaderAt(file, 3);
    file.resize(third + 6 + 10);
    const check_files::Report report = check_files::check(file);
    EXPECT_EQ(report.worst, CALS_SEVERITY_ERROR);
    EXPECT_TRUE(report.has(CALS_SEVERITY_ERROR, "tile 3 needs ")) << report.text();
    EXPECT_TRUE(report.has(CALS_SEVERITY_ERROR, "bytes; the file ends 10 bytes on"))
        << report.text();
    EXPECT_FALSE(report.has(CALS_SEVERITY_ERROR, "the file ends in the header of tile 4"))
        << report.text();
}

// Every read and move that a walk makes on its stream, with what came back. Queries of the
// position (a seek by 0 from it) move nothing and are left out: a watched walk asks them to say
// where a landmark stands.
class RecordingReader final : public cals::ByteStream {
  public:
    explicit RecordingReader(const Bytes& file) : inner_(file.data(), file.size()) {}
    int32_t read(void* buffer, int32_t count) override {
        return log('r', count, 0, inner_.read(buffer, count));
    }
    int32_t write(const void* buffer, int32_t count) override {
        return log('w', count, 0, inner_.write(buffer, count));
    }
    int32_t seek(int32_t offset, int32_t origin) override {
        const int32_t result = inner_.seek(offset, origin);
        if (offset == 0 && origin == seekFromCurrent) return result;  // moves nothing
        return log('s', offset, origin, result);
    }
    std::string calls;

  private:
    int32_t log(char call, int32_t a, int32_t b, int32_t result) {
        calls +=
            call + std::to_string(a) + "," + std::to_string(b) + "=" + std::to_string(result) + " ";
        return result;
    }
    cals::MemoryReader inner_;
};

struct Walked {
    ResultCode result;
    std::string calls;
    std::vector<CodedPiece> pieces;
    int32_t dataOffset;
};

Walked walk(const Bytes& file, OdaWalkObserver* observer) {
    RecordingReader in(file);
    cals::CodedLayout layout;
    Walked walked{cals::locateFile(in, &layout, observer), "", layout.pieces,
                  layout.descriptor.dataOffset};
    walked.calls = in.calls;
    return walked;
}

// The observer only watches: the same reads and moves on the stream, the same result and
// pieces, over every damaged body above and the whole files.
TEST(OdaWalkFindingsTest, WatchingChangesNothingTheWalkReadsOrGives) {
    std::vector<Bytes> files;
    for (const RefusalCase& c : refusalCases) files.push_back(c.damage(original(c)));
    const Bytes& type2 = check_files::savedDrawing(formatCalsTiled);
    files.push_back(type2);
    files.push_back(Bytes(type2.begin() + body, type2.end()));
    for (const Bytes& file : files) {
        OdaWalkFindings observer(file.data(), file.size());
        const Walked watched = walk(file, &observer);
        const Walked alone = walk(file, nullptr);
        EXPECT_TRUE(observer.observed());
        EXPECT_EQ(watched.result, alone.result);
        EXPECT_EQ(watched.calls, alone.calls);
        EXPECT_EQ(watched.dataOffset, alone.dataOffset);
        ASSERT_EQ(watched.pieces.size(), alone.pieces.size());
        for (std::size_t i = 0; i < alone.pieces.size(); ++i) {
            EXPECT_EQ(watched.pieces[i].offset, alone.pieces[i].offset);
            EXPECT_EQ(watched.pieces[i].length, alone.pieces[i].length);
        }
    }
}

}  // namespace
