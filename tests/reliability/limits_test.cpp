// Headers that claim huge images over a few bytes of data fail with the codec's image-too-large
// error before anything of that size is allocated; damaged Group 4 data fails with a codec
// error and never harms memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "cals/cals_header_writer.h"
#include "coding/codec_results.h"
#include "g4tile/g4tile_header.h"
#include "host/file_service.h"
#include "oda/oda_body_writer.h"
#include "tests/reliability/host_files.h"
#include "tests/support/handle_calls.h"
#include "tests/support/sanitizers.h"

namespace reliability {
namespace {

constexpr bool sanitized = test_support::builtWithSanitizers;

constexpr int32_t largestCalsSide = 99999;
constexpr int32_t largestTileFileWidth = 65528;  // 8191 bytes
constexpr int32_t largestTileFileHeight = 65535;

// Writes what `write` puts into a new file through the file service, then `tail`.
template <typename Write>
void writeThroughFileService(const std::string& path, Write write, const Bytes& tail) {
    int32_t file = fileOpen(path.c_str(), fileFlagsForSave, fileModeWrite);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file), resultSuccess);
    if (!tail.empty()) fileWrite(file, tail.data(), static_cast<int32_t>(tail.size()));
    fileClose(file);
}

SaveRequest requestFor(Bitmap& bitmap, int32_t width, int32_t height, int32_t format) {
    bitmap = Bitmap{};
    bitmap.width = width;
    bitmap.height = height;
    bitmap.resolution = 300;
    SaveRequest request{};
    request.bitmap = &bitmap;
    request.bitsPerPixel = 1;
    request.format = format;
    return request;
}

int64_t tilesOf(int32_t width, int32_t height) {
    return countTiles(width, height);
}

// A CALS header of `kind` for width x height, then `tail`.
void writeCalsFile(const std::string& path, int32_t width, int32_t height, CalsKind kind,
                   const Bytes& tail) {
    Bitmap bitmap;
    SaveRequest request = requestFor(bitmap, width, height, formatCalsTiled);
    int32_t preambleEnd = 0;
    writeThroughFileService(
        path,
        [&](int32_t file) {
            ResultCode result = writeCalsHeader(file, bitmap, kind);
            if (result != resultSuccess || kind != calsKindTiled) return result;
            return writeOdaBodyPreambles(file, &request, &preambleEnd);
        },
        tail);
}

// A tile sequence of empty tile elements, one for each tile, behind the tile index.
Bytes emptyTileSequence(int64_t tiles) {
    Bytes sequence = {0x30, 0x80};
    for (int64_t i = 0; i < tiles; ++i) sequence.insert(sequence.end(), {0x04, 0x00});
    sequence.insert(sequence.end(), 256, 0x00);
    return sequence;
}

// The header of the largest Group 4 tile file, its tile table of empty tiles and `extra`.
void writeLargestTileFile(const std::string& path, bool wholeTable) {
    Bitmap bitmap;
    SaveRequest request =
        requestFor(bitmap, largestTileFileWidth, largestTileFileHeight, formatG4TileFile);
    G4TileHeader header{};
    Bytes tables;
    if (wholeTable)
        tables.assign(4 * static_cast<std::size_t>(tilesOf(bitmap.width, bitmap.height) + 6), 0);
    writeThroughFileService(
        path, [&](int32_t file) { return writeG4TileHeader(file, &request, &header); }, tables);
}

// Loads the file in a child process whose address space may grow by little more than the
// working memory of the filter: a bitmap of the claimed size cannot be had there. Sanitizers
// reserve address space of their own, so there the load runs without the cap.
ResultCode loadWithAddressSpaceCap(const std::string& path) {
    if (sanitized) {
        Loaded loaded;
        loadFile(path, loaded);
        EXPECT_EQ(loaded.bitmap.pixels, nullptr);
        return loaded.result;
    }
    int channel[2];
    if (pipe(channel) != 0) return 0;
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        rlim_t headroom = rlim_t{256} << 20;
        rlimit cap{
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom,
            RLIM_INFINITY};
        cap.rlim_max = cap.rlim_cur;
        setrlimit(RLIMIT_AS, &cap);
        ResultCode result = 0;
        {
            Loaded loaded;
            loadFile(path, loaded, 1);
            result = loaded.bitmap.pixels ? 0 : loaded.result;
        }
        if (write(channel[1], &result, sizeof result) != sizeof result) _exit(2);
        _exit(0);
    }
    close(channel[1]);
    ResultCode result = 0;
    if (read(channel[0], &result, sizeof result) != sizeof result) result = 0;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the capped load crashed";
    return result;
}

struct HugeCase {
    const char* name;
    ResultCode expected;
    void (*write)(const std::string& path);
};

const HugeCase hugeCases[] = {
    {"CalsType1", codecImageTooLarge,
     [](const std::string& path) {
         writeCalsFile(path, largestCalsSide, largestCalsSide, calsKindType1, {0x00, 0x10, 0x01});
     }},
    {"CalsType2", codecImageTooLarge,
     [](const std::string& path) {
         writeCalsFile(path, largestCalsSide, largestCalsSide, calsKindTiled,
                       emptyTileSequence(tilesOf(largestCalsSide, largestCalsSide)));
     }},
    {"CalsType2EndingInItsTileIndex", resultReadFailed,
     [](const std::string& path) {
         // A Type 2 header whose body stops a few bytes into the tile index.
         writeCalsFile(path, largestCalsSide, largestCalsSide, calsKindTiled, {});
         Bytes bytes = readWholeFile(path);
         bytes.resize(2048 + 299 + 62 + 9);
         writeWholeFile(path, bytes);
     }},
    {"LargestTileFile", codecImageTooLarge,
     [](const std::string& path) { writeLargestTileFile(path, true); }},
    {"LargestTileFileWithoutTable", resultReadFailed,
     [](const std::string& path) { writeLargestTileFile(path, false); }},
};

void PrintTo(const HugeCase& c, std::ostream* out) {
    *out << c.name;
}

class HugeImage : public testing::TestWithParam<HugeCase> {};

TEST_P(HugeImage, FailsBeforeAllocatingTheBitmap) {
    TempFolder folder;
    std::string path = folder.path("huge");
    GetParam().write(path);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    EXPECT_EQ(loadWithAddressSpaceCap(path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Limits, HugeImage, testing::ValuesIn(hugeCases),
                         [](const testing::TestParamInfo<HugeCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace reliability
