// Writes seed inputs for every fuzz target into OUT/<target>/: files that our savers write
// from small, odd-sized pieces of the corpus pages, hand-made layouts that they never write,
// and Group 4 code for the decoder. Usage: fuzz_make_seeds CORPUS_DIR OUT_DIR
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "filter/entry_points.h"
#include "tests/harness/harnesses.h"
#include "tests/seeds/seed_images.h"
#include "tests/seeds/seed_layouts.h"

namespace fs = std::filesystem;
using seeds::Bytes;
using seeds::Image;

namespace {

constexpr std::size_t largestSeed = 65536;
const char* const containerTargets[] = {"flt_load", "flt_info",   "cals_header", "cals_tiled",
                                        "g4tile",   "public_api", "check"};

// Counts the files that writeSeed opened, so a seed dropped for its size is left out and one
// container can add nine.
int written = 0;

// Declared early because writeCodedSaveSeeds calls it ahead of its definition.
seeds::TiledImage cutIntoTiles(const Image& image);

// Drops empty or oversized input without a word. Callers rely on this: a failed save comes back as
// empty Bytes and is passed straight on, leaving no file behind.
void writeSeed(const fs::path& out, const std::string& target, const std::string& name,
               const Bytes& bytes) {
    if (bytes.empty() || bytes.size() > largestSeed) return;
    fs::create_directories(out / target);
    std::ofstream(out / target / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ++written;
}

void writeContainerSeed(const fs::path& out, const std::string& name, const Bytes& bytes) {
    for (const char* target : containerTargets) writeSeed(out, target, name, bytes);
    // The exports' target takes a byte of options first: verified and as stored, then
    // unverified, upright PDF/A on two threads.
    for (const uint8_t options : {uint8_t{0x00}, uint8_t{0x0F}}) {
        // The option byte counts towards the size limit, so a container of exactly 65536 bytes
        // reaches the seven plain targets but not this one. The decimal suffix, -0 or -15, keeps
        // the two variants apart.
        Bytes input{options};
        seeds::append(input, bytes);
        writeSeed(out, "export_cals", name + "-" + std::to_string(options), input);
    }
}

// High byte first; bits above the low 16 are lost, so callers check sizes beforehand.
void appendBig16(Bytes& bytes, uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
}

// The coded-save target's input: a byte of choices (the format in its low two bits), the size,
// the resolution and orientation, an empty record, then each piece as flags, length and code.
Bytes codedSaveInput(uint8_t choices, int32_t width, int32_t height,
                     const std::vector<Bytes>& pieces) {
    Bytes input{choices};
    // Both sides are stored two larger than they are: 513 x 77 goes in as 515 and 79, the bytes 02
    // 03 00 4F.
    appendBig16(input, static_cast<uint32_t>(width + 2));
    appendBig16(input, static_cast<uint32_t>(height + 2));
    appendBig16(input, 300);
    input.push_back(1);  // viewPerspective 0
    input.push_back(0);  // no keyword
    input.push_back(0);  // no value
    for (const Bytes& piece : pieces) {
        input.push_back(0);
        appendBig16(input, static_cast<uint32_t>(piece.size()));
        seeds::append(input, piece);
    }
    return input;
}

// Gives one image in up to three forms: a single stream (choice 0), and the same list of tiles
// under choices 1 and 18, whose low two bits are 1 and 2.
void writeCodedSaveSeeds(const fs::path& out, const std::string& name, const Image& image) {
    // Tests the sizes as codedSaveInput stores them, so 2097 is the largest side that passes.
    if (image.width + 2 >= 2100 || image.height + 2 >= 2100) return;
    const Bytes stream = seeds::encodeImage(image);
    // A piece's length has 16 bits, so 65536 would be stored as 0. A stream that is too long costs
    // only this seed; the tile seeds below are still tried.
    if (!stream.empty() && stream.size() < 65536)
        writeSeed(out, "save_coded", name + ".stream",
                  codedSaveInput(0, image.width, image.height, {stream}));
    const seeds::TiledImage tiled = cutIntoTiles(image);
    // One tile too long for the 16-bit length gives up both tile seeds, since leaving it out would
    // shift the tiles after it.
    for (const Bytes& tile : tiled.tiles) {
        if (tile.size() >= 65536) return;
    }
    writeSeed(out, "save_coded", name + ".tiles",
              codedSaveInput(1, image.width, image.height, tiled.tiles));
    writeSeed(out, "save_coded", name + ".tilefile",
              codedSaveInput(2 | 16, image.width, image.height, tiled.tiles));
}

// Layout: width - 1 and height - 1 in little-endian 16 bits, a zero byte, then the code. Storing
// one less lets 1 to 65536 fit: 513 x 77 becomes 00 02 4C 00. Even with empty code the result has
// five bytes, so writeSeed does not skip it.
Bytes decoderInput(int32_t width, int32_t height, const Bytes& code) {
    Bytes input;
    seeds::appendLittle16(input, static_cast<uint16_t>(width - 1));
    seeds::appendLittle16(input, static_cast<uint16_t>(height - 1));
    input.push_back(0);
    seeds::append(input, code);
    return input;
}

bool fitsDecoderInput(int32_t width, int32_t height) {
    return width >= 1 && height >= 1 && width <= harness::decodeLargestSide &&
           height <= harness::decodeLargestSide;
}

// A file that cannot be opened reads as empty, the same result as an empty file.
Bytes readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The file that fltSave writes for the image in `format`; empty when the save fails.
Bytes savedFile(const Image& image, int32_t format, const std::string& scratchFile) {
    Bitmap bitmap{};
    bitmap.width = image.width;
    bitmap.height = image.height;
    bitmap.stride = image.stride;
    // The bitmap borrows the image's pixels, and the request in turn points to the bitmap and the
    // file name, so all of them must outlive the fltSave call.
    bitmap.pixels = const_cast<uint8_t*>(image.pixels.data());
    bitmap.resolution = 300;
    bitmap.viewPerspective = 3;
    SaveRequest request{};
    request.fileName = scratchFile.c_str();
    request.bitmap = &bitmap;
    request.bitsPerPixel = 1;
    request.format = format;
    ResultCode result = fltSave(&request);
    Bytes bytes = result == resultSuccess ? readFileBytes(scratchFile) : Bytes();
    // Removed after a failure too, so that the next save under this shared name starts without
    // leftovers.
    std::remove(scratchFile.c_str());
    return bytes;
}

// Tiles come out row by row, left to right, with a partial column or row counted as a whole one:
// 1030 x 520 gives three columns and two rows, six tiles.
seeds::TiledImage cutIntoTiles(const Image& image) {
    seeds::TiledImage tiled;
    tiled.width = image.width;
    tiled.height = image.height;
    for (int32_t top = 0; top < image.height; top += tileSize) {
        for (int32_t left = 0; left < image.width; left += tileSize) {
            Bytes code = seeds::encodeImage(seeds::cropImage(image, left, top, tileSize, tileSize));
            // Some bytes must fill the place, because the list needs one entry per tile for the
            // later ones to keep their positions.
            if (code.empty()) code.assign(24, 0xAA);  // the codec cannot code yet
            tiled.tiles.push_back(code);
        }
    }
    return tiled;
}

struct Piece {
    const char* name;
    int32_t left, top, width, height;
};

// The sizes sit around the 512-pixel tile: a single pixel, one column past a tile, three tiles by
// two, a narrow strip three tiles high, and a flat one whose width is no whole number of bytes.
const Piece pieces[] = {
    {"1x1", 0, 0, 1, 1},
    {"513x77", 300, 400, 513, 77},
    {"1030x520", 200, 300, 1030, 520},
    {"64x1100", 1000, 900, 64, 1100},
    {"1001x9", 150, 700, 1001, 9},
};

void writePageSeeds(const fs::path& out, const fs::path& page, const std::string& scratchFile) {
    std::string stem = page.stem().string();
    Bytes strip;
    int32_t width = 0, height = 0;
    // The page's own code serves the decoder target only. If it cannot be read or is too large,
    // the pieces below are still made from the decoded page.
    if (seeds::readCorpusStrip(page.string(), strip, width, height) &&
        fitsDecoderInput(width, height))
        writeSeed(out, "g4_decode", stem + "-page", decoderInput(width, height, strip));
    Image image = seeds::readCorpusPage(page.string());
    if (image.pixels.empty()) return;
    for (const Piece& piece : pieces) {
        Image part = seeds::cropImage(image, piece.left, piece.top, piece.width, piece.height);
        std::string name = stem + "-" + piece.name;
        writeSeed(out, "g4_decode", name,
                  decoderInput(part.width, part.height, seeds::encodeImage(part)));
        writeContainerSeed(out, name + ".type1", savedFile(part, formatCalsType1, scratchFile));
        writeContainerSeed(out, name + ".tilefile", savedFile(part, formatG4TileFile, scratchFile));
        Bytes tiled = savedFile(part, formatCalsTiled, scratchFile);
        writeContainerSeed(out, name + ".type2", tiled);
        // The type 2 file without its first 2048 bytes makes a further container. The size test
        // also keeps the begin iterator within the vector when the save failed and `tiled` is
        // empty.
        if (tiled.size() > 2048)
            writeContainerSeed(out, name + ".oda", Bytes(tiled.begin() + 2048, tiled.end()));
        writeCodedSaveSeeds(out, name, part);
    }
    // The same area as the 1030x520 piece, handed over both as six tiles and as one stream, so the
    // hand-made layouts can use either.
    Image part = seeds::cropImage(image, 200, 300, 1030, 520);
    for (const seeds::Seed& seed :
         seeds::handMadeContainers(cutIntoTiles(part), seeds::encodeImage(part), scratchFile))
        writeContainerSeed(out, stem + "-" + seed.name, seed.bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: fuzz_make_seeds CORPUS_DIR OUT_DIR\n";
        return 2;
    }
    fs::path out = argv[2];
    // The process id keeps two runs at the same time from overwriting each other's scratch file.
    std::string scratchFile =
        (fs::temp_directory_path() / ("calsfilter-seed-" + std::to_string(getpid()) + ".bin"))
            .string();
    for (const char* page : {"tasn1-01.tif", "tasn1-02.tif", "refcard-1.tif"})
        writePageSeeds(out, fs::path(argv[1]) / page, scratchFile);
    std::cout << written << " seeds written to " << out.string() << "\n";
    return 0;
}
