// PNG in bands: libpng reads every file back exactly, no larger than libpng's own at its
// default level; the chained deflate stream is one that zlib inflates whole.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <cstring>

#include "export/deflate_blocks.h"
#include "export/png_writer.h"
#include "tests/export/export_test_pages.h"

namespace {

using cals::exports::Page;

struct PngRead {
    oracle::Image image;
    png_uint_32 xPerMetre = 0;
};

PngRead readPng(const std::vector<uint8_t>& file) {
    png_image simple;
    std::memset(&simple, 0, sizeof simple);
    simple.version = PNG_IMAGE_VERSION;
    PngRead read;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "libpng refuses the file";
        return read;
    }
    struct Source {
        const std::vector<uint8_t>* file;
        std::size_t at;
    } source{&file, 0};
    png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t count) {
        auto* from = static_cast<Source*>(png_get_io_ptr(p));
        if (from->at + count > from->file->size()) png_error(p, "short");
        std::memcpy(out, from->file->data() + from->at, count);
        from->at += count;
    });
    png_read_info(png, info);
    const auto width = static_cast<int32_t>(png_get_image_width(png, info));
    const auto height = static_cast<int32_t>(png_get_image_height(png, info));
    EXPECT_EQ(png_get_bit_depth(png, info), 1);
    png_uint_32 y = 0;
    int unit = 0;
    png_get_pHYs(png, info, &read.xPerMetre, &y, &unit);
    read.image = oracle::Image(width, height);
    png_set_invert_mono(png);
    for (int32_t row = 0; row < height; ++row) png_read_row(png, read.image.row(row), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return read;
}

// The size of libpng's own file of the page at its default settings.
std::size_t libpngSize(const oracle::Image& image) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::size_t size = 0;
    png_set_write_fn(
        png, &size,
        [](png_structp p, png_bytep, png_size_t count) {
            *static_cast<std::size_t*>(png_get_io_ptr(p)) += count;
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_invert_mono(png);
    for (int32_t y = 0; y < image.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(image.row(y)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return size;
}

TEST(PngExport, ReadsBackExactlyAndIsNoLargerThanLibpngsOwn) {
    for (const char* name : {"tasn1-02.tif", "tasn1-01.tif", "bzip2-1.tif", "refcard-1.tif",
                             "dither.tif", "drawing-e.tif"}) {
        SCOPED_TRACE(name);
        auto corpus = export_test::readCorpusPage(name);
        Page page = export_test::pixelPageOf(corpus.oracle.image, 300);
        for (int threads : {1, 8}) {
            std::vector<uint8_t> file;
            std::string message;
            ASSERT_EQ(cals::exports::writePng(page, threads, file, message), 1);
            PngRead read = readPng(file);
            EXPECT_EQ(read.image.pixels, corpus.oracle.image.pixels);
            EXPECT_EQ(read.xPerMetre, 11811u);
            EXPECT_LE(file.size(), libpngSize(corpus.oracle.image));
        }
    }
}

TEST(PngExport, KeepsTheColumnsOfANarrowOddPage) {
    oracle::Image image(13, 3);
    image.row(0)[0] = 0x80;
    image.row(1)[1] = 0x08;  // the last column
    image.row(2)[0] = 0xFF;
    Page page = export_test::pixelPageOf(image, 0);
    std::vector<uint8_t> file;
    std::string message;
    ASSERT_EQ(cals::exports::writePng(page, 0, file, message), 1);
    EXPECT_EQ(readPng(file).image.pixels, image.pixels);
}

// Streams compressed apart and opened at their ends inflate as one.
TEST(DeflateChain, JoinsStreamsOfEveryBlockKind) {
    std::vector<std::vector<uint8_t>> parts = {
        std::vector<uint8_t>(100000, 0),  // long runs
        {},                               // nothing at all
        std::vector<uint8_t>(3, 7),       // a fixed-code block
    };
    std::vector<uint8_t> noise(70000);
    uint32_t state = 12345;
    for (uint8_t& byte : noise)
        byte = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 24);
    parts.push_back(noise);  // stored blocks
    std::vector<uint8_t> text;
    for (int i = 0; i < 5000; ++i) {
        const std::string line = "line " + std::to_string(i * 7919 % 1000) + " of a page\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    parts.push_back(text);  // dynamic codes

    for (int level : {0, 1, 6, 12}) {
        SCOPED_TRACE(level);
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
        std::vector<uint8_t> joined;
        std::vector<uint8_t> whole;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            std::vector<uint8_t> out(
                libdeflate_deflate_compress_bound(compressor, parts[i].size()));
            out.resize(libdeflate_deflate_compress(compressor, parts[i].data(), parts[i].size(),
                                                   out.data(), out.size()));
            if (i + 1 < parts.size()) {
                ASSERT_TRUE(cals::exports::openDeflateEnd(out));
            }
            joined.insert(joined.end(), out.begin(), out.end());
            whole.insert(whole.end(), parts[i].begin(), parts[i].end());
        }
        libdeflate_free_compressor(compressor);
        z_stream stream{};
        ASSERT_EQ(inflateInit2(&stream, -15), Z_OK);
        std::vector<uint8_t> inflated(whole.size() + 16);
        stream.next_in = joined.data();
        stream.avail_in = static_cast<uInt>(joined.size());
        stream.next_out = inflated.data();
        stream.avail_out = static_cast<uInt>(inflated.size());
        EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
        inflated.resize(stream.total_out);
        inflateEnd(&stream);
        EXPECT_EQ(inflated, whole);
    }
}

TEST(DeflateChain, RefusesAStreamThatIsNotWhole) {
    std::vector<uint8_t> data(5000, 'a');
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(compressor, data.size()));
    out.resize(
        libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    std::size_t header = 0;
    std::size_t end = 0;
    for (std::size_t cut : {std::size_t{0}, out.size() / 2}) {
        EXPECT_FALSE(cals::exports::findFinalBlock(out.data(), cut, header, end)) << cut;
    }
    std::vector<uint8_t> reserved = {0x07};  // block type 3
    EXPECT_FALSE(cals::exports::findFinalBlock(reserved.data(), reserved.size(), header, end));
}

}  // namespace
