/*
 * Reads one page of a bi-level TIFF into a Page, and counts pages. readTiffPage selects the
 * directory, checks its fields, fills in the size, resolution, orientation and text, then branches
 * on compression. Group 4 data is handed over still coded when its layout allows it, and is
 * otherwise decoded by g4::decode; other compressions go through libtiff. Decoded pages end with 0
 * as white, so inversion follows decoding, and lost areas are blanked after that. Coded pages
 * point into the file's bytes and share their ownership.
 */
#include "export/tiff_reader.h"

#include <calsfilter/calsfilter.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/g4codec.h"
#include "export/orientations.h"
#include "export/record_text.h"
#include "export/tiff_decoded_page.h"
#include "export/tiff_fields.h"
#include "export/tiff_losses.h"
#include "export/tiff_memory.h"

namespace cals::exports {

namespace {

// Where each coded strip or tile lies in the file.
struct CodedParts {
    // Both arrays belong to libtiff and hold for the directory they were read from; selecting
    // another one may free them.
    const uint64_t* offsets = nullptr;
    const uint64_t* byteCounts = nullptr;
    uint32_t count = 0;
};

// Ties a libtiff handle to the memory state it reads through. libtiff keeps the address of
// `memory_`, hence no copying, and the destructor closes the handle while that member still
// exists. The bytes given must outlive the object.
class OpenTiff {
  public:
    explicit OpenTiff(const std::vector<uint8_t>& bytes) {
        memory_.read = bytes.data();
        memory_.readSize = bytes.size();
        tiff_ = openTiffInMemory(memory_, "rm");
    }
    ~OpenTiff() {
        if (tiff_ != nullptr) TIFFClose(tiff_);
    }
    OpenTiff(const OpenTiff&) = delete;
    OpenTiff& operator=(const OpenTiff&) = delete;
    TIFF* get() const { return tiff_; }
    const std::string& message() const { return memory_.message; }
    const TiffMemory& memory() const { return memory_; }

  private:
    TiffMemory memory_;
    TIFF* tiff_ = nullptr;
};

// Returns 0 when the resolution is missing, unusable or has no absolute unit.
int32_t dotsPerInch(TIFF* tiff, uint32_t tag) {
    float value = 0;
    uint16_t unit = RESUNIT_INCH;
    // Written as !(value > 0) so that NaN is refused too; the upper bound keeps the rounded result
    // well inside int32_t.
    if (!TIFFGetField(tiff, tag, &value) || !(value > 0) || value > 1e6f) return 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    // 118.11 dots per centimetre times 2.54 rounds to 300.
    if (unit == RESUNIT_CENTIMETER) return static_cast<int32_t>(std::lround(value * 2.54));
    if (unit == RESUNIT_INCH) return static_cast<int32_t>(std::lround(value));
    return 0;
}

constexpr uint32_t keptTextTags[] = {
    TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE,     TIFFTAG_MODEL,
    TIFFTAG_PAGENAME,     TIFFTAG_SOFTWARE,         TIFFTAG_DATETIME, TIFFTAG_ARTIST,
    TIFFTAG_HOSTCOMPUTER, TIFFTAG_COPYRIGHT,
};

void readText(TIFF* tiff, Page& page) {
    for (uint32_t tag : keptTextTags) {
        const char* value = nullptr;
        if (TIFFGetField(tiff, tag, &value) && value != nullptr) {
            page.tiffTags.push_back(TextTag{tag, value});
        }
    }
    for (const TextTag& tag : page.tiffTags) {
        // An ordinary description parses to an empty list, so it stays among the tags without
        // producing records.
        if (tag.tag == TIFFTAG_IMAGEDESCRIPTION) page.records = parseDocumentRecordText(tag.value);
    }
}

// Finds the coded parts and checks that each lies inside the file, which lets pieceOf and
// readGroup4 form pointers without further tests. One part out of bounds fails the page, under
// salvage as well.
bool locateParts(TIFF* tiff, const TiffFields& fields, std::size_t fileSize, CodedParts& parts) {
    const uint32_t offsetsTag = fields.tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS;
    const uint32_t countsTag = fields.tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS;
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (!TIFFGetField(tiff, offsetsTag, &offsets) || !TIFFGetField(tiff, countsTag, &counts) ||
        offsets == nullptr || counts == nullptr) {
        return false;
    }
    parts.offsets = offsets;
    parts.byteCounts = counts;
    parts.count = fields.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    for (uint32_t i = 0; i < parts.count; ++i) {
        // Subtracting instead of adding avoids overflow with huge values. In a 1000-byte file,
        // offset 990 with count 20 fails because 20 > 10.
        if (offsets[i] > fileSize || counts[i] > fileSize - offsets[i]) return false;
    }
    return true;
}

// Coded bytes in the order our codec reads them: a file of fill order 2 has each byte's bits
// reversed.
CodedPiece pieceOf(const std::vector<uint8_t>& file, const CodedParts& parts, uint32_t index,
                   bool reversed, std::vector<uint8_t>& scratch) {
    const uint8_t* data = file.data() + parts.offsets[index];
    const auto size = static_cast<std::size_t>(parts.byteCounts[index]);
    if (!reversed) return CodedPiece{data, size, false};
    // The shared file bytes must not change, so the reversal works on a copy. The piece returned
    // then points into `scratch` and is good until the next call reuses it.
    scratch.assign(data, data + size);
    TIFFReverseBits(scratch.data(), static_cast<tmsize_t>(size));
    return CodedPiece{scratch.data(), size, false};
}

// Sets up a zeroed, hence white, pixel buffer. The tile decoder relies on that: it skips a broken
// tile and leaves its area as it is.
int allocatePixels(Page& page, uint64_t maxPixels) {
    const uint64_t pixels = static_cast<uint64_t>(page.width) * static_cast<uint64_t>(page.height);
    if (pixels > (maxPixels != 0 ? maxPixels : CALS_DEFAULT_MAX_PIXELS))
        return CALS_E_IMAGE_TOO_LARGE;
    // Rows are padded to 4 bytes: a width of 33 gives (33 + 31) / 32 = 2 words, or 8 bytes.
    page.stride = ((static_cast<std::size_t>(page.width) + 31) / 32) * 4;
    try {
        page.pixels.assign(page.stride * static_cast<std::size_t>(page.height), 0);
    } catch (const std::bad_alloc&) {
        return CALS_E_CODEC_NO_MEMORY;
    }
    page.coding = PageCoding::pixels;
    return CALS_OK;
}

// Decodes each strip straight into its rows of the page. Under salvage, a strip that fails keeps
// the rows finished before the error.
int decodeStrips(const std::vector<uint8_t>& file, const TiffFields& fields,
                 const CodedParts& parts, bool reversed, Page& page, TiffSalvage& salvage) {
    std::vector<uint8_t> scratch;
    for (uint32_t strip = 0; strip < parts.count; ++strip) {
        const uint64_t top = static_cast<uint64_t>(strip) * fields.rowsPerStrip;
        // A file may list more strips than the height needs; the extra ones are ignored.
        if (top >= fields.height) break;
        const auto rows =
            static_cast<int32_t>(std::min<uint64_t>(fields.rowsPerStrip, fields.height - top));
        ++salvage.total;
        CodedPiece piece = pieceOf(file, parts, strip, reversed, scratch);
        g4::DecodeProgress progress;
        int result = g4::decode(piece.data, piece.size, page.width, rows,
                                page.pixels.data() + top * page.stride, page.stride, &progress);
        if (result == CALS_OK) continue;
        if (!salvage.on) return result;
        // The row the damage stands in may be partly written: it is white with the rest.
        const auto kept = static_cast<uint32_t>(std::clamp(progress.rows, 0, rows));
        // With 64 rows per strip, strip 2 starts at row 128; if 10 rows decoded, the lost area
        // starts at row 138 and has 54 rows. The clamp on `kept` prevents this subtraction from
        // wrapping.
        const WhiteArea lost{0, static_cast<uint32_t>(top) + kept, fields.width,
                             static_cast<uint32_t>(rows) - kept};
        clearArea(page, lost);
        salvage.white.push_back(lost);
        ++salvage.broken;
    }
    return CALS_OK;
}

// Decodes each tile into a scratch buffer and copies the part that falls on the page. Unlike a
// strip, a tile that fails is lost entirely.
int decodeTiles(const std::vector<uint8_t>& file, const TiffFields& fields, const CodedParts& parts,
                bool reversed, uint64_t maxPixels, Page& page, TiffSalvage& salvage) {
    // Zero would break the divisions below; a multiple of 16 makes each tile start on a byte of
    // the page row.
    if (fields.tileWidth == 0 || fields.tileLength == 0 || fields.tileWidth % 16 != 0) {
        return CALS_E_BAD_FORMAT;
    }
    if (!fitsTileLimit(fields, maxPixels)) return CALS_E_IMAGE_TOO_LARGE;
    // Rounds up: 1000 pixels in tiles of 512 give 1511 / 512 = 2. Both terms are at most INT32_MAX
    // by now, so the sum fits in 32 bits.
    const uint32_t across = (fields.width + fields.tileWidth - 1) / fields.tileWidth;
    const uint32_t down = (fields.height + fields.tileLength - 1) / fields.tileLength;
    // Besides proving that the file lists enough tiles, this bounds the product, so the 32-bit
    // `across * down` in the loop cannot overflow.
    if (static_cast<uint64_t>(across) * down > parts.count) return CALS_E_BAD_FORMAT;
    const std::size_t tileStride = fields.tileWidth / 8;
    std::vector<uint8_t> tile(tileStride * fields.tileLength);
    std::vector<uint8_t> scratch;
    for (uint32_t index = 0; index < across * down; ++index) {
        CodedPiece piece = pieceOf(file, parts, index, reversed, scratch);
        // Edge tiles are coded at full size, so the whole tile is decoded even where it overhangs
        // the page.
        int result = g4::decode(piece.data, piece.size, static_cast<int32_t>(fields.tileWidth),
                                static_cast<int32_t>(fields.tileLength), tile.data(), tileStride);
        ++salvage.total;
        const uint32_t left = (index % across) * fields.tileWidth;
        const uint32_t top = (index / across) * fields.tileLength;
        const uint32_t rows = std::min(fields.tileLength, fields.height - top);
        if (result != CALS_OK) {
            if (!salvage.on) return result;
            // `rows` is already cut to the page but the width is not; describeTiffLoss cuts it
            // when counting.
            salvage.white.push_back(WhiteArea{left, top, fields.tileWidth, rows});
            ++salvage.broken;
            continue;
        }
        // With 75-byte page rows, a 512-wide tile at left 512 copies 75 - 64 = 11 bytes, not its
        // full 64.
        const std::size_t bytes = std::min<std::size_t>(tileStride, page.rowBytes() - left / 8);
        for (uint32_t y = 0; y < rows; ++y) {
            std::memcpy(page.pixels.data() + (top + y) * page.stride + left / 8,
                        tile.data() + y * tileStride, bytes);
        }
    }
    return CALS_OK;
}

// Flips black and white, then zeroes the padding again, which the flip had set to ones.
void invertPixels(Page& page) {
    for (uint8_t& byte : page.pixels) byte = static_cast<uint8_t>(~byte);
    const int spare = static_cast<int>(page.rowBytes() * 8 - static_cast<std::size_t>(page.width));
    for (int32_t y = 0; y < page.height; ++y) {
        uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.stride;
        std::memset(row + page.rowBytes(), 0, page.stride - page.rowBytes());
        // A width of 10 in 2 bytes leaves 6 spare bits: the mask is 0xC0, keeping the last two
        // pixels.
        row[page.rowBytes() - 1] &= static_cast<uint8_t>(0xFF << spare);
    }
}

// Chooses between passing the coded data through and decoding it. On the two pass-through paths
// page.pixels stays empty and `page.coding` tells which kind of pieces the page holds.
int readGroup4(TIFF* tiff, const std::shared_ptr<const std::vector<uint8_t>>& bytes,
               const TiffFields& fields, uint64_t maxPixels, bool salvaging, Page& page) {
    CodedParts parts;
    if (!locateParts(tiff, fields, bytes->size(), parts) || parts.count == 0) {
        return CALS_E_BAD_FORMAT;
    }
    const bool reversed = fields.fillOrder == FILLORDER_LSB2MSB;
    const bool whiteIsZero = fields.photometric == PHOTOMETRIC_MINISWHITE;
    // Data with black as 0 or with reversed bits needs changing first, so it takes the decoding
    // path.
    const bool copyable = whiteIsZero && !reversed;
    if (copyable && !fields.tiled && parts.count == 1) {
        page.coding = PageCoding::stream;
        page.pieces = {CodedPiece{bytes->data() + parts.offsets[0],
                                  static_cast<std::size_t>(parts.byteCounts[0]), false}};
        // The pieces are bare pointers; sharing ownership keeps the file's bytes alive after the
        // caller lets go of them.
        page.codedBytesOwner = bytes;
        return CALS_OK;
    }
    // Tiles pass through just when they have the page's own tile size and the file lists enough of
    // them; other sizes are decoded and reassembled.
    if (copyable && fields.tiled && fields.tileWidth == tileSize && fields.tileLength == tileSize &&
        parts.count >= static_cast<uint32_t>(page.tilesAcross() * page.tilesDown())) {
        page.coding = PageCoding::tiles;
        for (int32_t i = 0; i < page.tilesAcross() * page.tilesDown(); ++i) {
            page.pieces.push_back(CodedPiece{bytes->data() + parts.offsets[i],
                                             static_cast<std::size_t>(parts.byteCounts[i]), false});
        }
        page.codedBytesOwner = bytes;
        return CALS_OK;
    }
    int result = allocatePixels(page, maxPixels);
    if (result != CALS_OK) return result;
    TiffSalvage salvage;
    salvage.on = salvaging;
    result = fields.tiled ? decodeTiles(*bytes, fields, parts, reversed, maxPixels, page, salvage)
                          : decodeStrips(*bytes, fields, parts, reversed, page, salvage);
    // Inversion turns the zeroed lost areas black, so describeTiffLoss must come second to blank
    // them again.
    if (result == CALS_OK && !whiteIsZero) invertPixels(page);
    if (result == CALS_OK && salvage.broken > 0) describeTiffLoss(fields, salvage, page);
    return result;
}

// Every compression but Group 4: libtiff's decoding, piece by piece.
int readDecoded(const OpenTiff& tiff, const std::vector<uint8_t>& bytes, const TiffFields& fields,
                uint64_t maxPixels, bool salvaging, Page& page, std::string& message) {
    int result = allocatePixels(page, maxPixels);
    if (result != CALS_OK) return result;
    TiffSalvage salvage;
    salvage.on = salvaging;
    result = decodeWithLibtiff(tiff.get(), tiff.memory(), bytes, fields, maxPixels, page, salvage,
                               message);
    // readTiffPage has let through two photometrics, so the other one is min-is-white, already 0
    // for white.
    if (result == CALS_OK && fields.photometric == PHOTOMETRIC_MINISBLACK) invertPixels(page);
    if (result == CALS_OK && salvage.broken > 0) describeTiffLoss(fields, salvage, page);
    return result;
}

}  // namespace

// Checks the byte-order mark and the version, 42 for classic TIFF or 43 for BigTIFF, in the
// matching byte order. The rest of the file is not examined.
bool looksLikeTiff(const uint8_t* data, std::size_t size) {
    if (data == nullptr || size < 8) return false;
    return (data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
           (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43));
}

namespace {

// A TIFF's pages: its directories as libtiff counts them, with the last one too where the file
// ends before that directory's link to the next, which libtiff reads as no directory at all.
int32_t pageCount(TIFF* tiff) {
    // Directories are numbered from 0, so `count` is the first one not yet counted. The probing
    // changes the current directory, so select a page again before reading fields.
    tdir_t count = TIFFNumberOfDirectories(tiff);
    while (count < 65535 && TIFFSetDirectory(tiff, count)) ++count;
    return static_cast<int32_t>(count);
}

}  // namespace

int countTiffPages(const std::vector<uint8_t>& bytes, int32_t& pages, std::string& message) {
    OpenTiff tiff(bytes);
    if (tiff.get() == nullptr) {
        message = tiff.message();
        return CALS_E_BAD_FORMAT;
    }
    pages = pageCount(tiff.get());
    return CALS_OK;
}

// Works from the path, so the caller need not load the file. `pages` is set on success alone.
int countTiffPagesInFile(const std::string& path, int32_t& pages, std::string& message) {
    TiffMemory messages;
    TIFF* tiff = openTiffFile(path, messages);
    if (tiff == nullptr) {
        message = messages.message;
        return CALS_E_BAD_FORMAT;
    }
    pages = pageCount(tiff);
    TIFFClose(tiff);
    return CALS_OK;
}

// Starts from a fresh Page, so nothing of an earlier read survives. `index` counts from 0, while
// the messages count from 1.
int readTiffPage(const std::shared_ptr<const std::vector<uint8_t>>& bytes, int32_t index,
                 uint64_t maxPixels, Page& page, std::string& message, bool salvage) {
    page = Page{};
    OpenTiff tiff(*bytes);
    if (tiff.get() == nullptr) {
        message = tiff.message();
        return CALS_E_BAD_FORMAT;
    }
    if (index < 0 || !TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(index))) {
        // A directory that the chain holds but libtiff cannot read as an image is damage.
        const std::string why = tiff.message();
        // The message was copied first because pageCount probes further directories and can
        // replace it. A directory that exists but cannot be read is bad format; an index outside
        // the file is an invalid argument.
        const bool held = index >= 0 && index < pageCount(tiff.get());
        message = held ? "page " + std::to_string(index + 1) + " of the TIFF cannot be read" +
                             (why.empty() ? "" : ": " + why)
                       : "the TIFF has no page " + std::to_string(index + 1);
        return held ? CALS_E_BAD_FORMAT : CALS_E_INVALID_ARGUMENT;
    }
    const TiffFields fields = readFields(tiff.get());
    // Page keeps its size in int32_t, and zero would break later divisions.
    if (fields.width == 0 || fields.height == 0 || fields.width > INT32_MAX ||
        fields.height > INT32_MAX) {
        return CALS_E_BAD_FORMAT;
    }
    if (fields.bitsPerSample != 1 || fields.samplesPerPixel != 1 ||
        (fields.photometric != PHOTOMETRIC_MINISWHITE &&
         fields.photometric != PHOTOMETRIC_MINISBLACK)) {
        return CALS_E_NOT_SUPPORTED;
    }
    page.width = static_cast<int32_t>(fields.width);
    page.height = static_cast<int32_t>(fields.height);
    page.xDpi = dotsPerInch(tiff.get(), TIFFTAG_XRESOLUTION);
    page.yDpi = dotsPerInch(tiff.get(), TIFFTAG_YRESOLUTION);
    // With no usable vertical resolution, the pixels are taken as square.
    if (page.yDpi == 0) page.yDpi = page.xDpi;
    page.viewPerspective = viewPerspectiveOfTiff(fields.orientation);
    readText(tiff.get(), page);
    int result = CALS_OK;
    if (fields.compression == COMPRESSION_CCITTFAX4) {
        result = readGroup4(tiff.get(), bytes, fields, maxPixels, salvage, page);
    } else {
        result = readDecoded(tiff, *bytes, fields, maxPixels, salvage, page, message);
    }
    if (result != CALS_OK) {
        // readGroup4 sets no message of its own, so libtiff's last one, if there is one, stands
        // in.
        if (message.empty()) message = tiff.message();
        // Drops half-decoded pixels and pieces; the size, resolution and text read before stay in
        // the page.
        page.pixels.clear();
        page.pieces.clear();
    }
    return result;
}

}  // namespace cals::exports
