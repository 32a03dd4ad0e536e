// exportbench: the exports against gdal_translate and ImageMagick's convert in one run, on a
// text page and on drawing-e, for CALS Type 1 -> TIFF, Type 2 -> tiled TIFF, Type 1 -> PDF and
// Type 1 -> PNG. Ours goes file to file through the export library; the peers are run as the
// programs a user would run (neither reads CALS Type 2, so they tile the Type 1 file). Counters
// give each one's milliseconds per conversion and the ratios peer / ours; a peer that refuses
// the conversion (Debian's ImageMagick policy forbids PDF and caps the pixel cache below
// drawing-e) shows 0. Also: TIFF pages of other compressions read into a document against
// libtiff's own row by row reading of them.
#include <benchmark/benchmark.h>
#include <calsfilter/calsfilter.h>
#include <calsfilter/calsfilter_export.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/cals_image_view.h"
#include "tests/support/tiff_oracle.h"

namespace {

using Clock = std::chrono::steady_clock;

// The initialiser runs before main. mkdtemp writes the unique suffix over the X characters, so the
// template has to be a writable array and not a string literal. Each input, peer output and
// temporary TIFF goes below this folder, which lets main clean up with a single removal.
const std::string folder = [] {
    // In memory, so that the disk (and our fsync before the rename) does not swamp the work.
    char name[] = "/dev/shm/exportbench.XXXXXX";
    return std::string(mkdtemp(name));
}();

// A corpus page saved as CALS Type 1 and Type 2, once.
struct Inputs {
    std::string type1;
    std::string type2;
};

// Saves both files on the first request for a page and answers later requests from the map. The
// reference stays valid while other pages are added, because std::map never moves its nodes.
// convertPage calls this ahead of its timed loop, so the saving is not measured. A page that
// cannot be read or saved ends the program, since nothing could be compared without it.
const Inputs& inputsOf(const std::string& page) {
    static std::map<std::string, Inputs> made;
    auto found = made.find(page);
    if (found != made.end()) return found->second;
    oracle::Page read;
    if (!oracle::readPage(std::string(CALS_TEST_DATA_DIR) + "/" + page, read)) std::abort();
    cals_image image = test_support::imageViewOf(read.image);
    Inputs inputs{folder + "/" + page + ".cal", folder + "/" + page + ".ct2"};
    if (cals_save_file(inputs.type1.c_str(), &image, CALS_FORMAT_TYPE1, nullptr) != CALS_OK ||
        cals_save_file(inputs.type2.c_str(), &image, CALS_FORMAT_TYPE2, nullptr) != CALS_OK) {
        std::abort();
    }
    return made.emplace(page, inputs).first->second;
}

// One row describes one conversion for all three programs. The option strings are pasted unquoted
// into shell commands, gdalOptions before the input path and magickOptions after it, so a single
// string may hold several arguments. The extension matters beyond the name, because convert picks
// its output format from it.
struct Conversion {
    const char* name;
    bool fromType2;
    int32_t format;
    const char* extension;
    const char* gdalOptions;
    const char* magickOptions;
};

// The registered benchmarks keep references to these rows, so the array needs static storage that
// outlives the runs.
constexpr Conversion conversions[] = {
    {"type1-tiff", false, CALS_EXPORT_TIFF, "tif", "-of GTiff -co COMPRESS=CCITTFAX4",
     "-compress Group4"},
    {"type2-tiled-tiff", true, CALS_EXPORT_TIFF, "tif",
     "-of GTiff -co COMPRESS=CCITTFAX4 -co TILED=YES -co BLOCKXSIZE=512 -co BLOCKYSIZE=512",
     "-compress Group4 -define tiff:tile-geometry=512x512"},
    {"type1-pdf", false, CALS_EXPORT_PDF, "pdf", "-of PDF", "-compress Group4"},
    {"type1-png", false, CALS_EXPORT_PNG, "png", "-of PNG", ""},
};

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Builds a new document for every call, so the measured time covers creating it, reading the
// input, writing the output and freeing it. The && skips the write when the input was not
// accepted, and the document is freed either way.
bool runOurs(const std::string& input, const std::string& output, int32_t format) {
    cals_export* document = nullptr;
    if (cals_export_new(nullptr, &document) != CALS_OK) return false;
    bool ok = cals_export_add_file(document, input.c_str(), 0) == CALS_OK &&
              cals_export_write_file(document, output.c_str(), format, nullptr) == CALS_OK;
    cals_export_free(document);
    return ok;
}

// Gives the wall time in seconds, including the start of the shell and of the program. A nonzero
// exit status gives -1, which no real duration can equal, so callers test for a negative value.
double timeCommand(const std::string& command) {
    const auto start = Clock::now();
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return -1;
    return seconds(start, Clock::now());
}

// Each iteration runs our conversion and then the two peers, one after the other on the same page.
// Only our time goes to SetIterationTime; the peers' times are summed here and appear only as
// counters.
void convertPage(benchmark::State& state, const Conversion& conversion, const std::string& page) {
    const Inputs& inputs = inputsOf(page);
    const std::string input = conversion.fromType2 ? inputs.type2 : inputs.type1;
    // Conversion and page are both part of the name, so that no two benchmarks share an output:
    // type1-pdf on bzip2-1.tif writes type1-pdf-bzip2-1.tif-ours.pdf.
    const std::string base = folder + "/" + conversion.name + "-" + page;
    const std::string ours = base + "-ours." + conversion.extension;
    const std::string gdal = "gdal_translate -q " + std::string(conversion.gdalOptions) + " " +
                             inputs.type1 + " " + base + "-gdal." + conversion.extension;
    const std::string magick = "convert " + inputs.type1 + " " + conversion.magickOptions + " " +
                               base + "-magick." + conversion.extension;
    double oursTotal = 0;
    double gdalTotal = 0;
    double magickTotal = 0;
    bool gdalFailed = false;
    bool magickFailed = false;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool ok = runOurs(input, ours, conversion.format);
        const double mine = seconds(start, Clock::now());
        if (!ok) state.SkipWithError("our conversion failed");
        state.SetIterationTime(mine);
        oursTotal += mine;
        // A peer that has failed once is not started again. The -1 put in its place keeps the flag
        // set below, so a failure in the first of three iterations still holds after the third.
        const double theirs = gdalFailed ? -1 : timeCommand(gdal);
        const double imagemagick = magickFailed ? -1 : timeCommand(magick);
        gdalFailed = theirs < 0;
        magickFailed = imagemagick < 0;
        gdalTotal += theirs;
        magickTotal += imagemagick;
    }
    const double n = static_cast<double>(state.iterations());
    // Both totals cover the same iterations, so their quotient equals the quotient of the means:
    // 0.09 s against our 0.03 s gives 3, and values above 1 mean that ours was faster. The flag
    // has to be checked first, because a failed peer's total contains the -1 markers.
    auto ratio = [&](double total, bool failed) { return failed ? 0 : total / oursTotal; };
    state.counters["ours_ms"] = 1e3 * oursTotal / n;
    state.counters["gdal_ms"] = gdalFailed ? 0 : 1e3 * gdalTotal / n;
    state.counters["magick_ms"] = magickFailed ? 0 : 1e3 * magickTotal / n;
    state.counters["gdal_ratio"] = ratio(gdalTotal, gdalFailed);
    state.counters["magick_ratio"] = ratio(magickTotal, magickFailed);
}

// The bytes of libpng's PNG of the image at its default settings (deflate level 6 by zlib).
std::size_t libpngWrite(const oracle::Image& image) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> out;
    // Collects the output in memory through the io pointer, so that no file writing enters
    // libpng's time.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t count) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + count);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The image stores black as 1, while in a gray PNG 0 is black, so libpng has to flip the bits
    // as it writes.
    png_set_invert_mono(png);
    for (int32_t y = 0; y < image.height; ++y) {
        // The cast only satisfies the parameter type. libpng transforms its own copy of the row,
        // so the image is unchanged for the next iteration.
        png_write_row(png, const_cast<png_bytep>(image.row(y)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

// PNG from pixels in memory: ours (bands on every core) against libpng's default level.
void pngAgainstLibpng(benchmark::State& state, const std::string& page) {
    oracle::Page read;
    if (!oracle::readPage(std::string(CALS_TEST_DATA_DIR) + "/" + page, read)) std::abort();
    cals_image image = test_support::imageViewOf(read.image);
    // The document is filled once, before the loop, so our measured time is that of writing the
    // PNG and not of adding the image.
    cals_export* document = nullptr;
    cals_export_new(nullptr, &document);
    cals_export_add_image(document, &image);
    double oursTotal = 0;
    double theirsTotal = 0;
    std::size_t ourSize = 0;
    std::size_t theirSize = 0;
    for (auto _ : state) {
        void* data = nullptr;
        const auto start = Clock::now();
        if (cals_export_write_memory(document, CALS_EXPORT_PNG, &data, &ourSize, nullptr) !=
            CALS_OK) {
            state.SkipWithError("our PNG failed");
        }
        // One clock reading ends our interval and starts libpng's. The buffer is released after
        // the last reading, so freeing it counts for neither.
        const auto middle = Clock::now();
        theirSize = libpngWrite(read.image);
        const auto end = Clock::now();
        cals_free(data);
        state.SetIterationTime(seconds(start, middle));
        oursTotal += seconds(start, middle);
        theirsTotal += seconds(middle, end);
    }
    cals_export_free(document);
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1e3 * oursTotal / n;
    state.counters["libpng_ms"] = 1e3 * theirsTotal / n;
    state.counters["ratio"] = theirsTotal / oursTotal;
    // Uses the sizes from the last iteration. Below 1 our file is the smaller one: 90 KB against
    // 100 KB gives 0.9.
    state.counters["size_ratio"] = static_cast<double>(ourSize) / static_cast<double>(theirSize);
}

// A corpus page as a TIFF of `compression` in strips of 64 rows, written by libtiff: its bytes.
std::vector<uint8_t> tiffOf(const oracle::Image& image, uint16_t compression) {
    // Every call overwrites this same file, which is fine because the bytes are read back before
    // returning.
    const std::string path = folder + "/strips.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
    for (int32_t y = 0; y < image.height; ++y)
        TIFFWriteScanline(tiff, const_cast<uint8_t*>(image.row(y)), static_cast<uint32_t>(y), 0);
    // Closing writes out the last strip and the directory, so the file is complete only from here
    // on and must not be read earlier.
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator delivers the raw bytes; a formatted istream_iterator would drop those
    // that look like white space.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// libtiff's decoding of every row of a TIFF file (in memory, mapped), as a program reads it
// row by row.
void libtiffReadRows(const std::string& path, oracle::Image& image) {
    // Opening and closing lie inside the caller's measured interval. The image must have the
    // dimensions of the file, since each scanline is decoded straight into its row.
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    for (int32_t y = 0; y < image.height; ++y)
        if (TIFFReadScanline(tiff, image.row(y), static_cast<uint32_t>(y), 0) < 0) std::abort();
    TIFFClose(tiff);
}

// A TIFF page that libtiff decodes (not Group 4) read into a document, strip by strip, against
// libtiff reading the same file row by row.
void tiffInputAgainstLibtiff(benchmark::State& state, uint16_t compression,
                             const std::string& page) {
    oracle::Page read;
    if (!oracle::readPage(std::string(CALS_TEST_DATA_DIR) + "/" + page, read)) std::abort();
    const std::vector<uint8_t> bytes = tiffOf(read.image, compression);
    const std::string path = folder + "/read.tif";
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before libtiff opens it in the loop.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    oracle::Image rows(read.image.width, read.image.height);
    double oursTotal = 0;
    double theirsTotal = 0;
    for (auto _ : state) {
        // Each iteration reads into a new, empty document. Creating it comes before the first
        // clock reading and freeing it after the last, so neither is measured.
        cals_export* document = nullptr;
        cals_export_new(nullptr, &document);
        const auto start = Clock::now();
        if (cals_export_add_memory(document, bytes.data(), bytes.size(), -1) != CALS_OK)
            state.SkipWithError("our reading failed");
        const auto middle = Clock::now();
        libtiffReadRows(path, rows);
        const auto end = Clock::now();
        cals_export_free(document);
        state.SetIterationTime(seconds(start, middle));
        oursTotal += seconds(start, middle);
        theirsTotal += seconds(middle, end);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1e3 * oursTotal / n;
    state.counters["libtiff_ms"] = 1e3 * theirsTotal / n;
    state.counters["ratio"] = theirsTotal / oursTotal;
}

// The value is never needed; initialising it registers the benchmarks before main runs them. The
// lambdas copy the page pointers, which point to string literals and so remain valid.
const bool registered = [] {
    for (const char* page : {"tasn1-02.tif", "tasn1-01.tif", "bzip2-1.tif", "mime-02.tif",
                             "refcard-1.tif", "dither.tif", "drawing-e.tif"}) {
        benchmark::RegisterBenchmark(
            (std::string("png-vs-libpng/") + page).c_str(),
            [page](benchmark::State& state) { pngAgainstLibpng(state, page); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    const std::pair<const char*, uint16_t> compressions[] = {{"lzw", COMPRESSION_LZW},
                                                             {"deflate", COMPRESSION_ADOBE_DEFLATE},
                                                             {"packbits", COMPRESSION_PACKBITS},
                                                             {"g3", COMPRESSION_CCITTFAX3}};
    for (const auto& [name, compression] : compressions) {
        for (const char* page : {"bzip2-1.tif", "drawing-e.tif"}) {
            // A structured binding cannot be captured by a lambda in C++17, hence the plain copy.
            const uint16_t code = compression;
            benchmark::RegisterBenchmark(
                (std::string("tiff-input-vs-libtiff/") + name + "/" + page).c_str(),
                [code, page](benchmark::State& state) {
                    tiffInputAgainstLibtiff(state, code, page);
                })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const Conversion& conversion : conversions) {
        for (const char* page : {"bzip2-1.tif", "drawing-e.tif"}) {
            // The iteration count is fixed at three here, as each iteration may start two external
            // programs.
            benchmark::RegisterBenchmark((std::string(conversion.name) + "/" + page).c_str(),
                                         [&conversion, page](benchmark::State& state) {
                                             convertPage(state, conversion, page);
                                         })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    }
    return true;
}();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes after all the runs, because benchmarks of the same page share the input files kept in
    // this folder.
    std::system(("rm -rf " + folder).c_str());
    return 0;
}
