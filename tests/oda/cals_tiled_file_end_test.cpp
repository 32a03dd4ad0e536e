// Type 2 bodies whose last bytes stand at the largest position the file service can tell: a
// length read there must not carry a position beyond 32 bits. The files are sparse: a huge
// [2] element passes over the hole.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "dispatch/file_identification.h"
#include "filter/host_loads.h"
#include "host/file_service.h"
#include "tests/oda/oda_fixtures.h"
#include "tests/platform/test_files.h"
#include "tests/support/handle_calls.h"

namespace {

using odafixtures::Bytes;

constexpr int64_t lastPosition = INT32_MAX;

// A text header, a document profile, a [2] element that runs up to `tail`, and `tail` as the
// file's last bytes.
void writeSparseBody(const std::string& path, const Bytes& profile, const Bytes& tail) {
    int64_t tailAt = lastPosition - static_cast<int64_t>(tail.size());
    int64_t walkedAt = 2048 + static_cast<int64_t>(profile.size());
    Bytes head(2048, ' ');
    odafixtures::append(head, profile);
    odafixtures::append(head, {0xA2, 0x84});
    odafixtures::append(head,
                        odafixtures::bigEndian32(static_cast<uint32_t>(tailAt - walkedAt - 6)));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()),
              static_cast<std::streamsize>(head.size()));
    out.seekp(tailAt);
    out.write(reinterpret_cast<const char*>(tail.data()),
              static_cast<std::streamsize>(tail.size()));
    ASSERT_TRUE(out) << path;
}

TEST(CalsTiledFileEnd, LengthsReadAtTheLastPositionsAreRefusedAsBeyondTheFile) {
    struct Case {
        const char* what;
        Bytes profile;
        Bytes tail;  // from the [3] element's tag to the end of the file
    };
    const Bytes longProfile = {0xA0, 0x81, 0x03, 0x81, 0x01, 0x31};
    const Bytes shortProfile = {0xA0, 0x03, 0x81, 0x01, 0x31};
    const Case cases[] = {
        {"short-profile layout: a SET of 255 bytes behind the last bytes",
         shortProfile,
         {0xA3, 0x81, 0x60, 0x31, 0xFF, 0x00, 0x00, 0x00}},
        {"a tile sequence header with 127 length bytes as the last two bytes",
         longProfile,
         {0xA3, 0x84, 0x00, 0x00, 0x00, 0x1F, 0x31, 0x1D, 0xA2, 0x1B, 0xA8, 0x06, 0x80,
          0x01, 0x00, 0x80, 0x01, 0x00, 0xA9, 0x03, 0x02, 0x01, 0x02, 0x30, 0xFF}},
    };
    platform_tests::TempFolder folder;
    for (const Case& c : cases) {
        std::string path = folder.path("end.ct2");
        writeSparseBody(path, c.profile, c.tail);
        platform_tests::OpenFile file(path, fileFlagsForLoad, fileModeRead);
        StreamDescriptor descriptor{};
        descriptor.width = 512;
        descriptor.height = 512;
        LoadRequest request{};
        EXPECT_EQ(loadCalsTiled(&request, &descriptor, file.handle(), calsKindTiled),
                  resultReadFailed)
            << c.what;
    }
}

// The first element behind the profile claims about 2 GiB, more than a 32-bit position can
// pass over: the file ends early, with the text header and without it. Had the walk gone on
// from where the refused seek left it, it would read the element's contents as the next head.
TEST(CalsTiledFileEnd, AnElementThatClaimsTwoGigabytesEndsTheFileEarly) {
    const Bytes hugeElement = {0xA2, 0x84, 0x7F, 0xFF, 0xFF, 0xFF};
    const Bytes contents(32, 0x00);
    platform_tests::TempFolder folder;
    for (bool textHeader : {true, false}) {
        SCOPED_TRACE(textHeader ? "with the text header" : "the document alone");
        Bytes body = {0xA0, 0x81, 0x03, 0x81, 0x01, 0x31};
        odafixtures::append(body, hugeElement);
        odafixtures::append(body, contents);
        const std::string path = folder.path("huge.ct2");
        platform_tests::writeWholeFile(path, textHeader ? odafixtures::withTextHeader(body) : body);
        platform_tests::OpenFile file(path, fileFlagsForLoad, fileModeRead);
        StreamDescriptor descriptor{};
        CalsKind kind = calsKindTiled;
        if (textHeader) {
            descriptor.width = 512;
            descriptor.height = 512;
            LoadRequest request{};
            EXPECT_EQ(loadCalsTiled(&request, &descriptor, file.handle(), kind), resultReadFailed);
        } else {
            EXPECT_EQ(readCalsHeader(file.handle(), &descriptor, &kind), resultReadFailed);
        }
    }
}

}  // namespace
