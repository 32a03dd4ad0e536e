// The GDAL driver: a 512 x 512 window of a 40000 x 30000 CALS Type 2 sheet against a full
// load of the sheet, in time and in memory peak (each run measured in a child process of its
// own), and gdal_translate of a Type 1 page to GTiff through CALSF against GDAL's own CALS.
#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "calsfilter/calsfilter.h"

extern "C" void GDALRegister_CALSF();

namespace {

constexpr int32_t sheetWidth = 40000, sheetHeight = 30000;

std::string scratch(const char* name) {
    static const std::string folder = [] {
        char pattern[] = "/tmp/gdalbench-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return folder + "/" + name;
}

void stop(const std::string& why) {
    std::fprintf(stderr, "gdalbench: %s\n", why.c_str());
    std::exit(1);
}

// A mostly white sheet, like a large drawing: a frame, grid lines every 5000 pixels and a few
// dense patches.
const std::string& sheetFile() {
    static const std::string path = [] {
        const int32_t stride = (sheetWidth + 31) / 32 * 4;
        std::vector<uint8_t> pixels(static_cast<std::size_t>(stride) * sheetHeight, 0);
        for (int32_t y = 0; y < sheetHeight; ++y) {
            uint8_t* row = &pixels[static_cast<std::size_t>(y) * stride];
            if (y < 8 || y >= sheetHeight - 8 || y % 5000 == 0) std::memset(row, 0xFF, stride);
            row[0] |= 0x80;
            for (int32_t x = 0; x < sheetWidth; x += 5000) row[x / 8] |= 0x80;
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
        GDALDataset* written = GetGDALDriverManager()->GetDriverByName("CALSF")->CreateCopy(
            file.c_str(), tiff, FALSE, nullptr, nullptr, nullptr);
        if (written == nullptr) stop("cannot write " + file);
        GDALClose(written);
        GDALClose(tiff);
        return file;
    }();
    return path;
}

GDALDataset* openWith(const std::string& path, const char* driver) {
    const char* const drivers[] = {driver, nullptr};
    GDALDataset* dataset =
        GDALDataset::Open(path.c_str(), GDAL_OF_RASTER, drivers, nullptr, nullptr);
    if (dataset == nullptr) stop(path + ": " + driver + " cannot open it");
    return dataset;
}

bool readWindow(const std::string& path, int x, int y) {
    GDALDataset* dataset = openWith(path, "CALSF");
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

// The memory peak (MiB) of `work` run in a child process, above that of a child that does
// nothing: the libraries, the sheet and whatever the parent holds are the same in both.
double childPeakMiB(const std::function<bool()>& work) {
    auto peakKiB = [](const std::function<bool()>& task) {
        const pid_t child = fork();
        if (child == 0) _exit(task() ? 0 : 1);
        int status = 0;
        struct rusage usage {};
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            stop("the measured child failed");
        }
        return static_cast<double>(usage.ru_maxrss);
    };
    const double idle = peakKiB([] { return true; });
    return (peakKiB(work) - idle) / 1024.0;
}

void BM_WindowOfType2Sheet(benchmark::State& state) {
    const std::string& sheet = sheetFile();
    for (auto _ : state) {
        if (!readWindow(sheet, 20480, 15360)) state.SkipWithError("the window read failed");
    }
    state.counters["peak_MiB"] = childPeakMiB([&] { return readWindow(sheet, 20480, 15360); });
    state.counters["bitmap_MiB"] =
        static_cast<double>(sheetWidth) * sheetHeight / 8 / (1024.0 * 1024.0);
}
BENCHMARK(BM_WindowOfType2Sheet)->Unit(benchmark::kMillisecond);

void BM_FullLoadOfType2Sheet(benchmark::State& state) {
    const std::string& sheet = sheetFile();
    for (auto _ : state) {
        if (!loadWhole(sheet)) state.SkipWithError("the load failed");
    }
    state.counters["peak_MiB"] = childPeakMiB([&] { return loadWhole(sheet); });
}
BENCHMARK(BM_FullLoadOfType2Sheet)->Unit(benchmark::kMillisecond);

// gdal_translate -of GTiff of the Type 1 page, opened by `driver`.
void translateType1(benchmark::State& state, const char* driver) {
    const std::string& page = type1Page();
    char* arguments[] = {const_cast<char*>("-of"), const_cast<char*>("GTiff"), nullptr};
    GDALTranslateOptions* options = GDALTranslateOptionsNew(arguments, nullptr);
    for (auto _ : state) {
        GDALDataset* source = openWith(page, driver);
        GDALDatasetH out = GDALTranslate("/vsimem/translated.tif", GDALDataset::ToHandle(source),
                                         options, nullptr);
        if (out == nullptr) state.SkipWithError("gdal_translate failed");
        GDALClose(out);
        GDALClose(source);
        VSIUnlink("/vsimem/translated.tif");
    }
    GDALTranslateOptionsFree(options);
    state.counters["peak_MiB"] = childPeakMiB([&] {
        GDALDataset* source = openWith(page, driver);
        GDALDatasetH out = GDALTranslate("/vsimem/translated.tif", GDALDataset::ToHandle(source),
                                         nullptr, nullptr);
        const bool done = out != nullptr;
        GDALClose(out);
        GDALClose(source);
        return done;
    });
}

void BM_TranslateType1_CALSF(benchmark::State& state) {
    translateType1(state, "CALSF");
}
void BM_TranslateType1_GdalCALS(benchmark::State& state) {
    translateType1(state, "CALS");
}
BENCHMARK(BM_TranslateType1_CALSF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranslateType1_GdalCALS)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    GDALAllRegister();
    GDALRegister_CALSF();
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    VSIUnlink(sheetFile().c_str());
    VSIUnlink(type1Page().c_str());
    rmdir(scratch("").c_str());
    return 0;
}
