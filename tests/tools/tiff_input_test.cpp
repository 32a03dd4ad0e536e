// Gray and colour TIFF input: an image in strips is read row by row, each strip decoded once,
// and gives the pixels that libtiff's RGBA reader gives for the same image in tiles.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/tool_test_support.h"

namespace {

// One pixel layout under test, read by both sampleAt and writeTiff. Only 8 and 16 bits are
// handled, since samples are stored as one or two whole bytes.
struct TiffKind {
    const char* name;
    uint16_t photometric;
    uint16_t bits;
    uint16_t samples;
};

// Every gray level across a row, and for 16 bits low bytes that differ from row to row, so that
// each threshold meets values on both sides of it.
uint32_t sampleAt(const TiffKind& kind, uint32_t x, uint32_t y, uint32_t c) {
    // The factor 61 keeps the channels of a pixel apart: at x = 200 they are 200, 261 % 256 = 5
    // and 322 % 256 = 66. For a palette image the result is an index into the colour map.
    const uint32_t level = (x + 61 * c) % 256;
    // The level becomes the high byte: x = 1, y = 2, c = 0 gives 1 * 256 + 75 = 331.
    return kind.bits == 16 ? level * 256 + (y * 37 + x) % 256 : level;
}

// Writes a 256 x 24 image of the kind, deflated, in one strip or in tiles of 16 x 16.
void writeTiff(const std::string& path, const TiffKind& kind, bool tiled) {
    // A width of 256 shows each level once per row and channel. The height is no multiple of 16,
    // so the second row of tiles holds 8 image rows and 8 rows of padding.
    const uint32_t width = 256, height = 24;
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, kind.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, kind.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, kind.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    std::vector<uint16_t> red(256), green(256), blue(256);
    if (kind.photometric == PHOTOMETRIC_PALETTE) {
        for (uint32_t i = 0; i < 256; ++i) {
            // Multiplying by 257 stretches 8 bits over 16, so 255 becomes 65535.
            red[i] = static_cast<uint16_t>(i * 257);
            green[i] = static_cast<uint16_t>(((i * 3) % 256) * 257 + 100);
            blue[i] = static_cast<uint16_t>(65535 - i * 200);
        }
        // libtiff takes 2^BitsPerSample entries from each array, so the bit depth has to be set
        // before the colour map.
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    const std::size_t bytes = kind.bits / 8;
    // Fills `out` with the w x h block whose top left pixel is (x0, y0), its channels interleaved.
    // Strip and tiles both come from here, so they hold the same image.
    auto fill = [&](uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, std::vector<uint8_t>& out) {
        out.assign(static_cast<std::size_t>(w) * h * kind.samples * bytes, 0);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                for (uint32_t c = 0; c < kind.samples; ++c) {
                    // Tiles reach below the image, and their pixels there are stored as 0.
                    const bool inside = x0 + x < width && y0 + y < height;
                    const uint32_t value = inside ? sampleAt(kind, x0 + x, y0 + y, c) : 0;
                    // An index in samples, not bytes: in a 16-pixel-wide RGB tile, x = 2, y = 1, c
                    // = 1 gives 18 * 3 + 1 = 55, which is bytes 110 and 111 at 16 bits.
                    const std::size_t at =
                        ((static_cast<std::size_t>(y) * w + x) * kind.samples + c);
                    if (bytes == 1) {
                        out[at] = static_cast<uint8_t>(value);
                    } else {
                        const auto wide = static_cast<uint16_t>(value);
                        // libtiff expects 16-bit samples in the machine's own byte order, so the
                        // value is copied as it lies in memory.
                        std::memcpy(&out[2 * at], &wide, 2);
                    }
                }
            }
        }
    };
    std::vector<uint8_t> block;
    if (tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
        for (uint32_t y = 0; y < height; y += 16) {
            for (uint32_t x = 0; x < width; x += 16) {
                fill(x, y, 16, 16, block);
                // libtiff finds the tile from the pixel coordinates of its corner.
                ASSERT_GE(TIFFWriteTile(tiff, block.data(), x, y, 0, 0), 0);
            }
        }
    } else {
        // All rows belong to strip 0, so one write stores the whole image.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
        fill(0, 0, width, height, block);
        ASSERT_GE(TIFFWriteEncodedStrip(tiff, 0, block.data(), static_cast<tmsize_t>(block.size())),
                  0);
    }
    // Closing writes the directory, without which calstool could not read the file.
    TIFFClose(tiff);
}

TEST(TiffInput, AStripImageGivesThePixelsOfTheSameImageInTiles) {
    const TiffKind kinds[] = {
        {"gray 8-bit", PHOTOMETRIC_MINISBLACK, 8, 1},
        {"gray 8-bit, min-is-white", PHOTOMETRIC_MINISWHITE, 8, 1},
        {"gray 16-bit", PHOTOMETRIC_MINISBLACK, 16, 1},
        {"RGB 8-bit", PHOTOMETRIC_RGB, 8, 3},
        {"RGB 16-bit", PHOTOMETRIC_RGB, 16, 3},
        {"palette 8-bit", PHOTOMETRIC_PALETTE, 8, 1},
    };
    ScratchFolder folder;
    for (const TiffKind& kind : kinds) {
        writeTiff(folder.file("strip.tif"), kind, false);
        writeTiff(folder.file("tiles.tif"), kind, true);
        // The sources are written once per kind, while each threshold overwrites the two PBM
        // files.
        for (const char* threshold : {"1", "64", "128", "200", "256"}) {
            SCOPED_TRACE(std::string(kind.name) + ", threshold " + threshold);
            for (const char* name : {"strip", "tiles"}) {
                ToolRun run = runCalstool({"convert", "-q", "--threshold", threshold,
                                           std::string(name) + ".tif", std::string(name) + ".pbm"},
                                          folder.path());
                // Stopping here keeps a PBM left from an earlier threshold from being compared.
                ASSERT_EQ(run.exitStatus, 0) << run.err;
            }
            const Pixels strip = readPixels(folder.file("strip.pbm"));
            // Equality alone would also accept two results that are wrong in the same way.
            ASSERT_EQ(strip.width, 256);
            EXPECT_TRUE(strip == readPixels(folder.file("tiles.pbm")));
        }
    }
}

}  // namespace
