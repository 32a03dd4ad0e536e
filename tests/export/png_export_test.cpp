// PNG in bands: libpng reads every file back exactly, no larger than libpng's own at its
// default level; the chained deflate stream is one that zlib inflates whole.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <cstring>

#include "export/deflate_blocks.h"
#include "export/png_bands.h"
#include "export/png_writer.h"
#include "tests/export/export_test_pages.h"

namespace {

using cals::exports::Page;

// What readPng hands back. The resolution stays 0 when the file has no pHYs chunk, since libpng
// then leaves the caller's variable alone.
struct PngRead {
    oracle::Image image;
    png_uint_32 xPerMetre = 0;
};

// Decodes a whole file held in memory with libpng, row by row, into an image whose set bits are
// black. A file libpng rejects is recorded as a test failure here.
PngRead readPng(const std::vector<uint8_t>& file) {
    png_image simple;
    std::memset(&simple, 0, sizeof simple);
    simple.version = PNG_IMAGE_VERSION;
    PngRead read;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point instead of returning a status, so it
    // has to be set before the first read. Without it a bad file would end the whole test program.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "libpng refuses the file";
        return read;
    }
    struct Source {
        const std::vector<uint8_t>* file;
        std::size_t at;
    } source{&file, 0};
    // libpng asks for exact byte counts and has no notion of a short read. A request past the end
    // therefore goes to png_error, which does not return, so the copy below it stays within the
    // file.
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
    // In a 1-bit grey PNG 0 is black, while the test images hold 1 for black. The inversion makes
    // the two comparable byte for byte, and it has to be asked for before the first row is read.
    png_set_invert_mono(png);
    for (int32_t row = 0; row < height; ++row) png_read_row(png, read.image.row(row), nullptr);
    // Reads on to the end chunk, so damage that lies after the last row is found too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return read;
}

// The size of libpng's own file of the page at its default settings.
std::size_t libpngSize(const oracle::Image& image) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::size_t size = 0;
    // The callback adds up the bytes libpng would write and drops them, so no file is kept.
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
    // The same inversion as in readPng, so that libpng compresses the same PNG samples that our
    // file must decode to. Otherwise the sizes would belong to two different pictures.
    png_set_invert_mono(png);
    for (int32_t y = 0; y < image.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(image.row(y)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return size;
}

TEST(PngExport, ReadsBackExactlyAndIsNoLargerThanLibpngsOwn) {
    for (const char* name : {"tasn1-02.tif", "tasn1-01.tif", "bzip2-1.tif", "mime-02.tif",
                             "refcard-1.tif", "dither.tif", "drawing-e.tif"}) {
        SCOPED_TRACE(name);
        auto corpus = export_test::readCorpusPage(name);
        Page page = export_test::pixelPageOf(corpus.oracle.image, 300);
        // One thread and eight must both give a readable file within the size limit, so neither
        // correctness nor size may hang on how the work is shared out.
        for (int threads : {1, 8}) {
            std::vector<uint8_t> file;
            std::string message;
            ASSERT_EQ(cals::exports::writePng(page, threads, file, message), 1);
            PngRead read = readPng(file);
            EXPECT_EQ(read.image.pixels, corpus.oracle.image.pixels);
            // PNG stores pixels per metre: 300 dots per inch / 0.0254 = 11811.02, which rounds to
            // 11811.
            EXPECT_EQ(read.xPerMetre, 11811u);
            EXPECT_LE(file.size(), libpngSize(corpus.oracle.image));
        }
    }
}

// Thirteen pixels take two bytes with three bits left over, so a mistake in handling the padding
// would lose or add columns. The page also has resolution 0 and is written with a thread count of
// 0, and both must be accepted.
TEST(PngExport, KeepsTheColumnsOfANarrowOddPage) {
    oracle::Image image(13, 3);
    image.row(0)[0] = 0x80;
    // 0x08 is the fifth bit of the second byte: 8 + 4 = 12, and the columns run from 0 to 12.
    image.row(1)[1] = 0x08;  // the last column
    image.row(2)[0] = 0xFF;
    Page page = export_test::pixelPageOf(image, 0);
    std::vector<uint8_t> file;
    std::string message;
    ASSERT_EQ(cals::exports::writePng(page, 0, file, message), 1);
    EXPECT_EQ(readPng(file).image.pixels, image.pixels);
}

// A page of `width` x `height` whose rows follow `shape`: blank, a row of its own, the same as
// the row above, or blank but for one pixel in its last byte.
enum class Row { blank, own, again, lastByte };
// Builds the page from top to bottom, calling `shape` once a row. The order matters because a
// repeated row copies the finished row above it, so a run of them carries one row's ink all the
// way down.
oracle::Image pageOf(int32_t width, int32_t height, Row (*shape)(int32_t y)) {
    oracle::Image image(width, height);
    // A fixed seed gives the same page on each run. The generator advances for each byte, blank
    // rows included, so a row's ink depends on its position.
    uint32_t state = 99;
    for (int32_t y = 0; y < height; ++y) {
        const Row row = shape(y);
        for (std::size_t i = 0; i < image.stride; ++i) {
            state = state * 1103515245 + 12345;
            uint8_t byte = 0;
            // The mask keeps only the first and last pixel of each byte, which leaves sparse ink
            // that varies from byte to byte.
            if (row == Row::own) byte = static_cast<uint8_t>(state >> 24) & 0x81;
            // Row 0 has nothing above it, so there a repeated row is simply blank.
            if (row == Row::again && y > 0) byte = image.row(y - 1)[i];
            if (row == Row::lastByte && i + 1 == image.stride) byte = 0x80;
            image.row(y)[i] = byte;
        }
        // Clears the bits past the width, because the tests compare whole bytes and those bits are
        // not pixels. At width 9 the shift is 7 and the mask 0x80, which keeps the one real pixel
        // of the second byte. The pixel of a lastByte row is the leftmost of its byte, so it
        // survives at every width.
        if (width % 8 != 0)
            image.row(y)[image.stride - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    }
    return image;
}

// Pages whose rows repeat in places: the copies of the rows above at the start, the end and
// between the compressor's bands, on pages narrow and wide.
TEST(PngExport, ReadsBackPagesWithRepeatingRowsExactly) {
    struct Case {
        const char* name;
        int32_t width;
        int32_t height;
        Row (*shape)(int32_t y);
    };
    // A PNG row is its pixel bytes plus one filter byte, and a copy of the row above reaches back
    // exactly that far. Deflate allows at most 32768: width 32767 * 8 gives 32767 + 1 = 32768,
    // just within reach, and 32768 * 8 gives 32769, one too far.
    const Case cases[] = {
        {"blank", 2550, 3300, [](int32_t) { return Row::blank; }},
        {"ink, then blank to the end", 2550, 3300,
         [](int32_t y) { return y < 700 ? Row::own : Row::blank; }},
        {"rows repeated, blank between", 2550, 3300,
         [](int32_t y) {
             // Each thousand rows is one row of ink, 499 copies of it and 500 blank rows. With
             // 3300 rows the page ends inside a run of copies, 3001 to 3299.
             if (y % 1000 == 0) return Row::own;
             return y % 1000 < 500 ? Row::again : Row::blank;
         }},
        {"two bytes a row", 9, 40000,
         [](int32_t y) { return y % 16000 < 3 ? Row::own : Row::blank; }},
        {"three bytes a row", 17, 40000,
         [](int32_t y) { return y % 16000 < 3 ? Row::own : Row::blank; }},
        {"rows a copy reaches as far as it can", 32767 * 8, 12,
         [](int32_t y) { return y == 5 ? Row::own : Row::blank; }},
        {"rows too wide to copy", 32768 * 8, 4, [](int32_t) { return Row::blank; }},
        {"ink only in the last byte, amid long blank runs", 2550, 3300,
         [](int32_t y) { return y == 1650 || y == 3299 ? Row::lastByte : Row::blank; }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const oracle::Image image = pageOf(test.width, test.height, test.shape);
        Page page = export_test::pixelPageOf(image, 300);
        for (int threads : {1, 8}) {
            std::vector<uint8_t> file;
            std::string message;
            ASSERT_EQ(cals::exports::writePng(page, threads, file, message), 1);
            EXPECT_EQ(readPng(file).image.pixels, image.pixels);
        }
    }
}

TEST(PngBands, CopiesLongRunsOfRepeatingRowsAndSplitsTheRest) {
    // Rows 0 to 99 are blank, 100 to 400 are ink with five blank rows inside, and 401 to 999 all
    // copy row 400.
    const oracle::Image image = pageOf(800, 1000, [](int32_t y) {
        if (y < 100) return Row::blank;
        if (y >= 110 && y < 115) return Row::blank;  // too short to stand alone
        if (y > 400) return Row::again;
        return Row::own;
    });
    const Page page = export_test::pixelPageOf(image, 300);
    // 800 pixels are 100 bytes, and the filter byte makes 101.
    const std::size_t pngRowBytes = 101;
    const auto bands = cals::exports::planPngBands(page, 120 * pngRowBytes, 20).bands;
    std::vector<std::pair<int32_t, bool>> tops;  // each band's first row, whether it repeats
    // Each band must start where the one before it ended, so gaps and overlaps both show up.
    int32_t next = 0;
    for (const auto& band : bands) {
        EXPECT_EQ(band.top, next);
        // The limit of 120 rows holds only for bands that do not repeat. The last band here is one
        // run of 599 rows.
        if (!band.repeats) {
            EXPECT_LE(band.rows, 120);
        }
        next = band.top + band.rows;
        tops.push_back({band.top, band.repeats});
    }
    EXPECT_EQ(next, 1000);
    // 301 rows of ink in three bands of near equal size.
    const std::vector<std::pair<int32_t, bool>> expected = {
        {0, true}, {100, false}, {201, false}, {302, false}, {401, true}};
    // At most 120 rows a band, 301 rows need three: 101, 101 and 99, starting at 100, 201 and 302.
    // The five blank rows at 110 make no band of their own.
    EXPECT_EQ(tops, expected);
}

// Streams compressed apart and opened at their ends inflate as one.
TEST(DeflateChain, JoinsStreamsOfEveryBlockKind) {
    // The empty part sits between two others, so a stream that carries no data must also be joined
    // without disturbing its neighbours.
    std::vector<std::vector<uint8_t>> parts = {
        std::vector<uint8_t>(100000, 0),  // long runs
        {},                               // nothing at all
        std::vector<uint8_t>(3, 7),       // a fixed-code block
    };
    // 70000 bytes is more than the 65535 one stored block can hold, so storing the noise takes
    // several blocks and the final one is not the first.
    std::vector<uint8_t> noise(70000);
    uint32_t state = 12345;
    for (uint8_t& byte : noise)
        byte = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 24);
    parts.push_back(noise);  // stored blocks
    std::vector<uint8_t> text;
    // 7919 shares no factor with 1000, so the number runs through all 1000 values (0, 919, 838 and
    // so on) before it comes round again.
    for (int i = 0; i < 5000; ++i) {
        const std::string line = "line " + std::to_string(i * 7919 % 1000) + " of a page\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    parts.push_back(text);  // dynamic codes

    // Level 0 only stores and 12 is libdeflate's highest, so the same parts end in different kinds
    // of block from level to level.
    for (int level : {0, 1, 6, 12}) {
        SCOPED_TRACE(level);
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
        std::vector<uint8_t> joined;
        std::vector<uint8_t> whole;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // The bound is the most the output can take. With less room libdeflate could return 0,
            // which the resize would turn into an empty stream.
            std::vector<uint8_t> out(
                libdeflate_deflate_compress_bound(compressor, parts[i].size()));
            out.resize(libdeflate_deflate_compress(compressor, parts[i].data(), parts[i].size(),
                                                   out.data(), out.size()));
            // A deflate decoder stops at the first block marked final, so each part but the last
            // must have its end opened. The last keeps its mark, or inflate would never report the
            // end. As the parts are joined as bytes, an opened one must also end on a byte
            // boundary.
            if (i + 1 < parts.size()) {
                ASSERT_TRUE(cals::exports::openDeflateEnd(out));
            }
            joined.insert(joined.end(), out.begin(), out.end());
            whole.insert(whole.end(), parts[i].begin(), parts[i].end());
        }
        libdeflate_free_compressor(compressor);
        z_stream stream{};
        // A negative window size tells zlib to expect raw deflate without header or checksum,
        // which is what libdeflate's deflate call produces.
        ASSERT_EQ(inflateInit2(&stream, -15), Z_OK);
        // The spare 16 bytes let surplus output show up as a wrong length in the comparison.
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
    // No bytes at all, and a stream broken off halfway: neither reaches the end of a final block.
    for (std::size_t cut : {std::size_t{0}, out.size() / 2}) {
        EXPECT_FALSE(cals::exports::findFinalBlock(out.data(), cut, header, end)) << cut;
    }
    // Deflate reads bits from the low end: 0x07 is a final bit of 1 followed by the type bits 11,
    // a type the format reserves.
    std::vector<uint8_t> reserved = {0x07};  // block type 3
    EXPECT_FALSE(cals::exports::findFinalBlock(reserved.data(), reserved.size(), header, end));
}

}  // namespace
