// toolinputbench: calstool's reading of gray TIFF input, one strip of the whole page against
// strips of 64 rows, with libtiff's own scanline and RGBA readers of the same file as anchors.
// One strip costs what many do: each strip is decoded once.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/image_files.h"

namespace {

constexpr uint32_t side = 4000;

// A deflated 8-bit gray page of side x side, a dark mark on each row, in strips of `rows`.
std::string grayPage(uint32_t rows) {
    const std::string path =
        "/tmp/toolinputbench-" + std::to_string(getpid()) + "-" + std::to_string(rows) + ".tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
    std::vector<uint8_t> row(side);
    for (uint32_t y = 0; y < side; ++y) {
        std::fill(row.begin(), row.end(), 240);
        row[(y * 7) % side] = 10;
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
    return path;
}

const std::string& pageOf(uint32_t rows) {
    static const std::string oneStrip = grayPage(side);
    static const std::string manyStrips = grayPage(64);
    return rows == side ? oneStrip : manyStrips;
}

void calstoolRead(benchmark::State& state) {
    const std::string& path = pageOf(static_cast<uint32_t>(state.range(0)));
    ReadSettings settings;
    for (auto _ : state) {
        HostBitmap image;
        ImageFacts facts;
        if (!readImageFile(path, settings, image, facts).ok) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image.row(0));
    }
}

void libtiffScanlines(benchmark::State& state) {
    const std::string& path = pageOf(static_cast<uint32_t>(state.range(0)));
    std::vector<uint8_t> line(side);
    for (auto _ : state) {
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        for (uint32_t y = 0; y < side; ++y) TIFFReadScanline(tiff, line.data(), y, 0);
        TIFFClose(tiff);
        benchmark::DoNotOptimize(line.data());
    }
}

void libtiffRgbaWhole(benchmark::State& state) {
    const std::string& path = pageOf(static_cast<uint32_t>(state.range(0)));
    std::vector<uint32_t> pixels(static_cast<std::size_t>(side) * side);
    for (auto _ : state) {
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        if (!TIFFReadRGBAImageOriented(tiff, side, side, pixels.data(), ORIENTATION_TOPLEFT, 0))
            state.SkipWithError("libtiff cannot read the page as RGBA");
        TIFFClose(tiff);
        benchmark::DoNotOptimize(pixels.data());
    }
}

BENCHMARK(calstoolRead)->Arg(side)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(libtiffScanlines)->Arg(side)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(libtiffRgbaWhole)->Arg(side)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (uint32_t rows : {side, 64u}) std::remove(pageOf(rows).c_str());
    return 0;
}
