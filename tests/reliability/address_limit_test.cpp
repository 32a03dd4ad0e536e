// Under a small address space (ulimit -v) every call returns a result: files larger than any
// image within the pixel limit, endless devices and threads that cannot start give errors or
// fewer threads, never an exception that ends the process.
#include <calsfilter/calsfilter.h>
#include <calsfilter/calsfilter_check.h>
#include <calsfilter/calsfilter_export.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/sanitizers.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr bool sanitized = test_support::builtWithSanitizers;

constexpr uint64_t megabyte = uint64_t{1} << 20;

uint64_t addressSpaceInUse() {
    unsigned long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

struct Ending {
    bool exited = false;  // false: ended by a signal (an abort from an uncaught exception)
    int result = 0;
};

// Runs `call` in a child whose address space may grow by `room` bytes beyond what it uses.
Ending runWithin(uint64_t room, const std::function<int()>& call) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const rlimit limit{addressSpaceInUse() + room, addressSpaceInUse() + room};
        setrlimit(RLIMIT_AS, &limit);
        int result = 0;
        try {
            result = call();
        } catch (...) {
            _exit(3);  // what escapes a C call ends the program that made it
        }
        if (write(channel[1], &result, sizeof result) != sizeof result) _exit(2);
        _exit(0);
    }
    close(channel[1]);
    Ending ending;
    int status = 0;
    const bool got = read(channel[0], &ending.result, sizeof ending.result) ==
                     static_cast<ssize_t>(sizeof ending.result);
    close(channel[0]);
    waitpid(child, &status, 0);
    ending.exited = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return ending;
}

class AddressLimit : public testing::Test {
  protected:
    void SetUp() override {
        if (sanitized) GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
    }
    test_support::TempFolder folder_;
};

// A file that says it holds 20 GB (a sparse file: no disk is used) behind a CALS header.
std::string makeHugeSparseFile(const std::string& path) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string header = "rtype: 1";
    header.resize(2048, ' ');
    EXPECT_EQ(write(file, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    EXPECT_EQ(ftruncate(file, static_cast<off_t>(20000) * static_cast<off_t>(megabyte)), 0);
    close(file);
    return path;
}

TEST_F(AddressLimit, AHugeSparseFileIsRefusedFromItsSize) {
    const std::string path = makeHugeSparseFile(folder_.path("huge.cal"));
    const std::string out = folder_.path("out.cal");
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"check_file",
         [&] {
             cals_report report{};
             return cals_check_file(path.c_str(), nullptr, &report);
         }},
        {"repair_file",
         [&] {
             cals_report report{};
             return cals_repair_file(path.c_str(), out.c_str(), nullptr, &report);
         }},
        {"salvage_file",
         [&] {
             cals_salvaged_image image{};
             cals_report report{};
             return cals_salvage_file(path.c_str(), nullptr, &image, &report);
         }},
        {"export_count_pages",
         [&] {
             int32_t pages = 0;
             return cals_export_count_pages(path.c_str(), &pages);
         }},
        {"export_add_file",
         [&] {
             cals_export* document = nullptr;
             if (cals_export_new(nullptr, &document) != CALS_OK) return 0;
             const int result = cals_export_add_file(document, path.c_str(), -1);
             cals_export_free(document);
             return result;
         }},
    };
    for (const auto& [name, call] : calls) {
        const Ending ending = runWithin(3000 * megabyte, call);
        EXPECT_TRUE(ending.exited) << name;
        EXPECT_LT(ending.result, 0) << name;
    }
}

// A TIFF's pages are counted from its directories: 20 GB of data behind them are not read.
TEST_F(AddressLimit, PagesOfAHugeTiffAreCountedFromItsDirectories) {
    std::vector<uint8_t> pixels(64 * 64 / 8, 0x81);
    cals_image image{};
    image.width = image.height = 64;
    image.stride = 8;
    image.pixels = pixels.data();
    image.x_dpi = image.y_dpi = 200;
    cals_export* document = nullptr;
    ASSERT_EQ(cals_export_new(nullptr, &document), CALS_OK);
    ASSERT_EQ(cals_export_add_image(document, &image), CALS_OK);
    ASSERT_EQ(cals_export_add_image(document, &image), CALS_OK);
    void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(cals_export_write_memory(document, CALS_EXPORT_TIFF, &data, &size, nullptr), CALS_OK);
    cals_export_free(document);
    const std::string path = folder_.path("huge.tif");
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(write(file, data, size), static_cast<ssize_t>(size));
    cals_free(data);
    EXPECT_EQ(ftruncate(file, static_cast<off_t>(20000) * static_cast<off_t>(megabyte)), 0);
    close(file);
    const Ending ending = runWithin(3000 * megabyte, [&] {
        int32_t pages = 0;
        const int result = cals_export_count_pages(path.c_str(), &pages);
        return result == CALS_OK ? pages : result;
    });
    EXPECT_TRUE(ending.exited);
    EXPECT_EQ(ending.result, 2);
}

TEST_F(AddressLimit, AnEndlessDeviceIsReadNoFurtherThanThePixelLimitNeeds) {
    cals_check_options small{};
    small.max_pixels = 1000000;
    const Ending bounded = runWithin(1000 * megabyte, [&] {
        cals_report report{};
        return cals_check_file("/dev/zero", &small, &report);
    });
    EXPECT_TRUE(bounded.exited);
    EXPECT_EQ(bounded.result, CALS_E_IMAGE_TOO_LARGE);
    // With the default limit the bytes may not fit in memory at all: a result all the same.
    const Ending unbounded = runWithin(1000 * megabyte, [&] {
        cals_report report{};
        return cals_check_file("/dev/zero", nullptr, &report);
    });
    EXPECT_TRUE(unbounded.exited);
    EXPECT_LT(unbounded.result, 0);
#ifdef CALSTOOL_PATH
    const std::string command = "ulimit -v 1000000; " + std::string(CALSTOOL_PATH) +
                                " check --max-pixels 1000000 /dev/zero >/dev/null 2>&1";
    const int status = std::system(("bash -c '" + command + "'").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << command;
#endif
}

// A few kilobytes of PDF whose streams are Flate behind Flate: the rows of an 8 x 8 image, a
// hundred gigabytes of zeros decoded (hours of inflating, were it decoded to its end), and the
// JBIG2 globals of a small page, a gigabyte.
TEST_F(AddressLimit, APdfStreamIsDecodedNoFurtherThanItsImageCanUse) {
    const std::string kept = std::string(CALS_TEST_DATA_DIR) + "/fuzz-regressions/export_readers/";
    const struct {
        const char* file;
        int result;
    } cases[] = {
        {"rows-that-inflate-to-a-hundred-gigabytes.pdf", CALS_OK},
        {"jbig2-globals-that-inflate-to-a-gigabyte.pdf", CALS_E_BAD_FORMAT},
    };
    for (const auto& made : cases) {
        const std::string path = kept + made.file;
        const Ending ending = runWithin(200 * megabyte, [&] {
            cals_export* document = nullptr;
            int result = cals_export_new(nullptr, &document);
            if (result == CALS_OK) result = cals_export_add_file(document, path.c_str(), -1);
            void* data = nullptr;
            size_t size = 0;
            if (result == CALS_OK)
                result =
                    cals_export_write_memory(document, CALS_EXPORT_TIFF, &data, &size, nullptr);
            cals_free(data);
            cals_export_free(document);
            return result;
        });
        EXPECT_TRUE(ending.exited) << made.file;
        EXPECT_EQ(ending.result, made.result) << made.file;
    }
}

// A page of 64 tiles, so that its export spreads over as many threads as it is given.
std::vector<uint8_t> tiledPage() {
    const int32_t side = 4096;
    std::vector<uint8_t> pixels(static_cast<std::size_t>(side / 8) * side, 0);
    for (std::size_t i = 0; i < pixels.size(); i += 97) pixels[i] = 0x3C;
    cals_image image{};
    image.width = image.height = side;
    image.stride = side / 8;
    image.pixels = pixels.data();
    image.x_dpi = image.y_dpi = 300;
    void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(cals_save_memory(&image, CALS_FORMAT_TYPE2, nullptr, &data, &size), CALS_OK);
    std::vector<uint8_t> file(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    cals_free(data);
    return file;
}

TEST_F(AddressLimit, ThreadsThatCannotStartLeaveTheWorkToFewer) {
    const std::vector<uint8_t> file = tiledPage();
    for (const int32_t format : {CALS_EXPORT_PNG, CALS_EXPORT_TIFF}) {
        const Ending ending = runWithin(40 * megabyte, [&] {
            cals_export_options options{};
            options.threads = 16;
            cals_export* document = nullptr;
            int result = cals_export_new(&options, &document);
            if (result == CALS_OK)
                result = cals_export_add_memory(document, file.data(), file.size(), -1);
            void* data = nullptr;
            size_t size = 0;
            if (result == CALS_OK)
                result = cals_export_write_memory(document, format, &data, &size, nullptr);
            cals_free(data);
            cals_export_free(document);
            return result;
        });
        EXPECT_TRUE(ending.exited) << format;
        EXPECT_EQ(ending.result, CALS_OK) << format;
    }
}

}  // namespace
