// PNG input of every kind: an interlaced file gives the pixels of the same file stored plainly,
// and its reading holds no more than about the bitmap, whatever its colour type.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/sanitizers.h"
#include "tests/tools/tool_test_support.h"

namespace {

struct PngKind {
    const char* name;
    int colourType;
    int bitDepth;
    bool transparent;  // a tRNS chunk (palette or gray)
};

// The sample of channel `c` at (x, y), in [0, 2^bitDepth): a pattern of marks and shades.
unsigned sampleAt(const PngKind& kind, int32_t x, int32_t y, int c) {
    const unsigned top = (1u << kind.bitDepth) - 1;
    const bool mark = (x * 7 + y * 3 + c) % 5 == 0;
    if (kind.colourType == PNG_COLOR_TYPE_PALETTE) return (x + 2 * y) % 4 & top;
    if (c == 3 || (kind.colourType == PNG_COLOR_TYPE_GRAY_ALPHA && c == 1))
        return (x + y) % 3 == 0 ? top / 3 : top;  // alpha
    return mark ? top / 8 : top - top / 10;
}

// Writes a width x height PNG of the kind, interlaced (Adam7) or not.
void writePng(const std::string& path, const PngKind& kind, int32_t width, int32_t height,
              bool interlaced) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, kind.bitDepth, kind.colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const png_color palette[4] = {{255, 255, 255}, {0, 0, 0}, {200, 30, 30}, {20, 20, 200}};
    const png_byte paletteAlpha[4] = {255, 255, 90, 255};
    png_color_16 grayKey{};
    grayKey.gray = static_cast<png_uint_16>(sampleAt(kind, 0, 0, 0));
    if (kind.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, 4);
        if (kind.transparent) png_set_tRNS(png, info, paletteAlpha, 4, nullptr);
    } else if (kind.transparent) {
        png_set_tRNS(png, info, nullptr, 0, &grayKey);
    }
    png_write_info(png, info);
    const int channels = png_get_channels(png, info);
    std::vector<std::vector<png_byte>> rows(height);
    for (int32_t y = 0; y < height; ++y) {
        std::vector<png_byte>& row = rows[y];
        row.assign(png_get_rowbytes(png, info), 0);
        for (int32_t x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const unsigned value = sampleAt(kind, x, y, c);
                const std::size_t bit =
                    (static_cast<std::size_t>(x) * channels + c) * kind.bitDepth;
                if (kind.bitDepth == 16) {
                    row[bit / 8] = static_cast<png_byte>(value >> 8);
                    row[bit / 8 + 1] = static_cast<png_byte>(value);
                } else {
                    row[bit / 8] |= static_cast<png_byte>(value << (8 - kind.bitDepth - bit % 8));
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

TEST(PngInput, AnInterlacedFileGivesThePixelsOfThePlainOne) {
    const PngKind kinds[] = {
        {"palette 2-bit with alpha", PNG_COLOR_TYPE_PALETTE, 2, true},
        {"palette 8-bit", PNG_COLOR_TYPE_PALETTE, 8, false},
        {"gray 4-bit with a key", PNG_COLOR_TYPE_GRAY, 4, true},
        {"gray 8-bit", PNG_COLOR_TYPE_GRAY, 8, false},
        {"gray and alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
        {"RGB 8-bit", PNG_COLOR_TYPE_RGB, 8, false},
        {"RGBA 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
    };
    ScratchFolder folder;
    // Odd sizes, so that some passes are short or empty: 1 x 1 has a single pass.
    for (const auto& [width, height] : {std::pair{37, 23}, std::pair{1, 1}, std::pair{3, 9}}) {
        for (const PngKind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(width) + " x " +
                         std::to_string(height));
            writePng(folder.file("plain.png"), kind, width, height, false);
            writePng(folder.file("interlaced.png"), kind, width, height, true);
            for (const char* name : {"plain", "interlaced"}) {
                ToolRun run = runCalstool(
                    {"convert", "-q", std::string(name) + ".png", std::string(name) + ".pbm"},
                    folder.path());
                ASSERT_EQ(run.exitStatus, 0) << run.err;
            }
            const Pixels plain = readPixels(folder.file("plain.pbm"));
            ASSERT_EQ(plain.width, width);
            EXPECT_TRUE(readPixels(folder.file("interlaced.pbm")) == plain);
        }
    }
}

constexpr bool sanitized = test_support::builtWithSanitizers;

// 8000 x 8000 pixels, a bitmap of 8 MB: gray and alpha values of every row at once took 128 MB.
TEST(PngInput, AnInterlacedPaletteFileIsReadWithinAboutItsBitmap) {
    if (sanitized) GTEST_SKIP() << "a sanitized calstool cannot run under an address-space limit";
    ScratchFolder folder;
    writePng(folder.file("big.png"), {"palette 2-bit with alpha", PNG_COLOR_TYPE_PALETTE, 2, true},
             8000, 8000, true);
    // Two at once (-j 2) take two bitmaps, and two threads' stacks and memory arenas.
    ToolRun run = runInBash(
        "cp big.png big2.png && (ulimit -v 110000 && "
        "calstool convert -q big.png big.cal) && (ulimit -v 200000 && "
        "calstool convert -q -j 2 --to cals2 -o out big.png big2.png)",
        folder.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
}

}  // namespace
