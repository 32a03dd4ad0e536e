// The GDAL driver: a 512 x 512 window of a 40000 x 30000 CALS Type 2 sheet against a full
// load of the sheet, in time and in memory peak (each task measured once more in a fresh
// process of its own), and gdal_translate of a Type 1 page to GTiff through CALSF against
// GDAL's own CALS.
#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calsfilter/calsfilter.h"

// Declared by hand with C linkage, which has to match the driver's definition or the program does
// not link.
extern "C" void GDALRegister_CALSF();

namespace {

constexpr int32_t sheetWidth = 40000, sheetHeight = 30000;

// The folder is created on the first call and shared by later ones. The measured child processes
// never call this, so they leave no folders behind. An empty name yields the folder itself, which
// main uses to remove it.
std::string scratch(const char* name) {
    static const std::string folder = [] {
        char pattern[] = "/tmp/gdalbench-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return folder + "/" + name;
}

// Ends the process, so callers carry on after it as though their check had passed.
void stop(const std::string& why) {
    std::fprintf(stderr, "gdalbench: %s\n", why.c_str());
    std::exit(1);
}

// A mostly white sheet, like a large drawing: a frame, grid lines every 5000 pixels and a few
// dense patches.
const std::string& sheetFile() {
    static const std::string path = [] {
        // Rows are rounded up to whole 32-bit words: (40000 + 31) / 32 * 4 = 5000 bytes, or
        // 150,000,000 bytes for the sheet. The size is computed in size_t so that a larger sheet
        // would not overflow 32 bits.
        const int32_t stride = (sheetWidth + 31) / 32 * 4;
        std::vector<uint8_t> pixels(static_cast<std::size_t>(stride) * sheetHeight, 0);
        for (int32_t y = 0; y < sheetHeight; ++y) {
            uint8_t* row = &pixels[static_cast<std::size_t>(y) * stride];
            // Fills whole rows with black: the top and bottom eight, and each row at a multiple of
            // 5000.
            if (y < 8 || y >= sheetHeight - 8 || y % 5000 == 0) std::memset(row, 0xFF, stride);
            row[0] |= 0x80;
            // Each x is a multiple of 8 (5000 / 8 = 625 exactly), so the top bit of its byte is
            // exactly pixel x.
            for (int32_t x = 0; x < sheetWidth; x += 5000) row[x / 8] |= 0x80;
            // Gives five bands of 300 rows, starting at y = 0, 7000, 14000, 21000 and 28000. In
            // each, bytes 100 to 139, pixels 800 to 1119, get a pattern that shifts with y, so
            // neighbouring rows differ.
            if (y % 7000 < 300) {
                for (int32_t x = 0; x < 40; ++x) row[100 + x] = static_cast<uint8_t>(x * 37 + y);
            }
        }
        cals_image image{};
        image.width = sheetWidth;
        image.height = sheetHeight;
        image.stride = stride;
        image.pixels = pixels.data();
        image.x_dpi = image.y_dpi = 400;
        const std::string file = scratch("sheet.ct2");
        const int result = cals_save_file(file.c_str(), &image, CALS_FORMAT_TYPE2, nullptr);
        if (result != CALS_OK) stop(std::string("cannot save the sheet: ") + cals_strerror(result));
        return file;
    }();
    return path;
}

// drawing-e.tif, 13600 x 8800, as CALS Type 1, written through the driver.
const std::string& type1Page() {
    static const std::string path = [] {
        GDALDataset* tiff = GDALDataset::Open(CALS_BENCH_PAGE, GDAL_OF_RASTER);
        if (tiff == nullptr) stop("cannot open " CALS_BENCH_PAGE);
        const std::string file = scratch("drawing-e.cal");
        // The driver is looked up by name, so main must have registered it before this runs.
        GDALDataset* written = GetGDALDriverManager()->GetDriverByName("CALSF")->CreateCopy(
            file.c_str(), tiff, FALSE, nullptr, nullptr, nullptr);
        if (written == nullptr) stop("cannot write " + file);
        // Closing a dataset flushes what is still pending, so the file is complete before its path
        // is handed out.
        GDALClose(written);
        GDALClose(tiff);
        return file;
    }();
    return path;
}

// Limits GDAL to the one named driver. Two drivers here can read the same CALS file, and without
// the list GDAL would choose between them itself.
GDALDataset* openWith(const std::string& path, const char* driver) {
    const char* const drivers[] = {driver, nullptr};
    GDALDataset* dataset =
        GDALDataset::Open(path.c_str(), GDAL_OF_RASTER, drivers, nullptr, nullptr);
    if (dataset == nullptr) stop(path + ": " + driver + " cannot open it");
    return dataset;
}

// Opens and closes the dataset on each call, so the time includes opening and no open dataset is
// carried into the next iteration.
bool readWindow(const std::string& path, int x, int y) {
    GDALDataset* dataset = openWith(path, "CALSF");
    // One byte per pixel, although the sheet has one bit. The buffer has the same 512 x 512 size
    // as the window, so nothing is resampled.
    std::vector<uint8_t> window(512 * 512);
    const CPLErr error = dataset->GetRasterBand(1)->RasterIO(GF_Read, x, y, 512, 512, window.data(),
                                                             512, 512, GDT_Byte, 0, 0, nullptr);
    GDALClose(dataset);
    return error == CE_None;
}

bool loadWhole(const std::string& path) {
    cals_image image{};
    const int result = cals_load_file(path.c_str(), nullptr, &image);
    cals_image_free(&image);
    return result == CALS_OK;
}

bool translateToGtiff(const std::string& page, const char* driver) {
    GDALDataset* source = openWith(page, driver);
    char* arguments[] = {const_cast<char*>("-of"), const_cast<char*>("GTiff"), nullptr};
    GDALTranslateOptions* options = GDALTranslateOptionsNew(arguments, nullptr);
    // /vsimem keeps the output in memory: disk speed stays out of the timing, but the output file
    // counts towards the task's memory peak.
    GDALDatasetH out =
        GDALTranslate("/vsimem/translated.tif", GDALDataset::ToHandle(source), options, nullptr);
    const bool done = out != nullptr;
    GDALTranslateOptionsFree(options);
    GDALClose(out);
    GDALClose(source);
    // A /vsimem file lives until it is unlinked, so without this the result would stay in memory
    // after the call.
    VSIUnlink("/vsimem/translated.tif");
    return done;
}

// One measured task, run by a fresh copy of this program: `gdalbench --peak-of TASK FILE`.
bool runTask(const std::string& task, const std::string& file) {
    // The baseline: by this point main has registered the drivers, so this task costs start-up and
    // nothing more. An unknown name returns false, which becomes exit status 1 and stops the
    // parent.
    if (task == "idle") return true;
    if (task == "window") return readWindow(file, 20480, 15360);
    if (task == "load") return loadWhole(file);
    if (task == "translate-CALSF") return translateToGtiff(file, "CALSF");
    if (task == "translate-CALS") return translateToGtiff(file, "CALS");
    return false;
}

// The memory peak (MiB) of a task in a process of its own, above that of a process that does
// nothing but start GDAL.
double peakMiB(const std::string& task, const std::string& file) {
    auto peakKiB = [&file](const char* name) {
        const pid_t child = fork();
        if (child == 0) {
            // Starts this same executable again with four arguments, the count main tests for. The
            // list is variadic, so its terminator needs the explicit pointer type.
            execl("/proc/self/exe", "gdalbench", "--peak-of", name, file.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit skips the exit handlers and stdio buffers
            // inherited from the parent, and the non-zero status makes the parent stop.
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        // wait4 reports the usage of this one child; getrusage for children would give the largest
        // peak among all those waited for so far.
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            stop(std::string("the measured task ") + name + " failed");
        }
        return static_cast<double>(usage.ru_maxrss);
    };
    // Linux gives ru_maxrss in KiB: a task at 51,200 against an idle 40,960 comes to 10 MiB.
    return (peakKiB(task.c_str()) - peakKiB("idle")) / 1024.0;
}

void BM_WindowOfType2Sheet(benchmark::State& state) {
    // Built before the timed loop. Google Benchmark may call this function several times to settle
    // the iteration count, and the static path keeps the sheet from being rebuilt.
    const std::string& sheet = sheetFile();
    for (auto _ : state) {
        if (!readWindow(sheet, 20480, 15360)) state.SkipWithError("the window read failed");
    }
    state.counters["peak_MiB"] = peakMiB("window", sheet);
    // The size of the uncompressed sheet at one bit per pixel, about 143 MiB, as a yardstick for
    // the peaks.
    state.counters["bitmap_MiB"] =
        static_cast<double>(sheetWidth) * sheetHeight / 8 / (1024.0 * 1024.0);
}
BENCHMARK(BM_WindowOfType2Sheet)->Unit(benchmark::kMillisecond);

void BM_FullLoadOfType2Sheet(benchmark::State& state) {
    const std::string& sheet = sheetFile();
    for (auto _ : state) {
        if (!loadWhole(sheet)) state.SkipWithError("the load failed");
    }
    state.counters["peak_MiB"] = peakMiB("load", sheet);
}
BENCHMARK(BM_FullLoadOfType2Sheet)->Unit(benchmark::kMillisecond);

// gdal_translate -of GTiff of the Type 1 page, opened by `driver`.
void translateType1(benchmark::State& state, const char* driver) {
    const std::string& page = type1Page();
    for (auto _ : state) {
        if (!translateToGtiff(page, driver)) state.SkipWithError("gdal_translate failed");
    }
    // The joined name must match one of the task strings in runTask, so a new driver needs a line
    // there as well.
    state.counters["peak_MiB"] = peakMiB(std::string("translate-") + driver, page);
}

void BM_TranslateType1_CALSF(benchmark::State& state) {
    translateType1(state, "CALSF");
}
// Reads the same file as the CALSF case, one that the CALSF driver itself wrote.
void BM_TranslateType1_GdalCALS(benchmark::State& state) {
    translateType1(state, "CALS");
}
BENCHMARK(BM_TranslateType1_CALSF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranslateType1_GdalCALS)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    GDALAllRegister();
    GDALRegister_CALSF();
    // Stops GDAL from writing .aux.xml side files, which would also leave the scratch folder
    // non-empty for rmdir.
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    // The child's branch comes after driver registration, which its tasks need, and before Google
    // Benchmark sees the arguments.
    if (argc == 4 && std::strcmp(argv[1], "--peak-of") == 0)
        return runTask(argv[2], argv[3]) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    VSIUnlink(sheetFile().c_str());
    VSIUnlink(type1Page().c_str());
    // rmdir removes only an empty folder, so both files have to be unlinked first.
    rmdir(scratch("").c_str());
    return 0;
}
