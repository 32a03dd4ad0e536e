/*
 * Turns pages into a single TIFF file held in memory. writeTiff first codes the pages held as
 * pixels and adds up the size of all the Group 4 code, since that sum decides between classic TIFF
 * and BigTIFF before libtiff opens anything. writePage then handles the pages in order: it sets
 * the tags, hands over the finished code as a raw strip or raw tiles, and closes the directory.
 * libtiff never codes pixels here, so the tags must describe the code exactly as it stands. The
 * caller's file is replaced only once every page has succeeded.
 */
#include "export/tiff_writer.h"

#include <calsfilter/calsfilter.h>
#include <tiffio.h>

#include "codec/g4codec.h"
#include "export/orientations.h"
#include "export/record_text.h"
#include "export/tiff_memory.h"

namespace cals::exports {

namespace {

constexpr const char* softwareName = "calsfilter";

// The code is written raw, so these tags are all a reader has to decode it by: Group 4, highest
// bit first, and 0 bits white, which is also what whiteTileCode relies on.
void setImageFields(TIFF* tiff, const Page& page) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_GROUP4OPTIONS, 0);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One known resolution serves for both directions: xDpi 300 with yDpi 0 writes 300 and 300.
    // With neither known, no resolution tags are written.
    if (page.xDpi > 0 || page.yDpi > 0) {
        const int32_t x = page.xDpi > 0 ? page.xDpi : page.yDpi;
        const int32_t y = page.yDpi > 0 ? page.yDpi : page.xDpi;
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(x));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(y));
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    // For 0 and 6 no tag is written, and a TIFF reader then assumes the default orientation, first
    // row at the top and first column at the left.
    if (page.viewPerspective != 0 && page.viewPerspective != 6) {
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, tiffOrientationOf(page.viewPerspective));
    }
}

// Descriptive tags as the input held them, then the CALS records, which take DocumentName
// (srcdocid) and ImageDescription (every document record) when the page has them.
void setTextFields(TIFF* tiff, const Page& page) {
    const std::string records = documentRecordText(page.records);
    const std::string* documentId = findRecord(page.records, "srcdocid");
    bool software = false;
    for (const TextTag& tag : page.tiffTags) {
        // An input tag is skipped only when a record is about to replace it; without records the
        // input's own description and document name stay.
        if (!records.empty() && tag.tag == TIFFTAG_IMAGEDESCRIPTION) continue;
        if (documentId != nullptr && tag.tag == TIFFTAG_DOCUMENTNAME) continue;
        TIFFSetField(tiff, tag.tag, tag.value.c_str());
        software = software || tag.tag == TIFFTAG_SOFTWARE;
    }
    // libtiff copies the string, so the local text need not outlive this call.
    if (!records.empty()) TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, records.c_str());
    if (documentId != nullptr) TIFFSetField(tiff, TIFFTAG_DOCUMENTNAME, documentId->c_str());
    if (!software) TIFFSetField(tiff, TIFFTAG_SOFTWARE, softwareName);
}

// PageNumber holds the index from 0 and the total, so the last of three pages gets 2 and 3. A
// single page gets neither tag.
void setPageFields(TIFF* tiff, std::size_t index, std::size_t count) {
    if (count < 2) return;
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(index),
                 static_cast<uint16_t>(count));
}

// A tile that a tile file stores as no bytes at all is white; a TIFF tile needs real code.
const std::vector<uint8_t>& whiteTileCode() {
    // Coded once, on first use, and shared by all later empty tiles.
    static const std::vector<uint8_t> code = [] {
        std::vector<uint8_t> white(uncompressedTileBytes, 0);
        std::vector<uint8_t> coded;
        g4::encode(white.data(), tileRowBytes, tileSize, tileSize, coded);
        return coded;
    }();
    return code;
}

bool writeStrip(TIFF* tiff, const CodedPiece& stream) {
    // The largest 32-bit value means that the whole image is one strip, so strip 0 holds every
    // row.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(-1));
    return TIFFWriteRawStrip(tiff, 0, const_cast<uint8_t*>(stream.data),
                             static_cast<tmsize_t>(stream.size)) >= 0;
}

bool writeTiles(TIFF* tiff, const Page& page) {
    // Setting the tile size is what makes libtiff treat the image as tiled, so it must come before
    // the first raw tile.
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, static_cast<uint32_t>(tileSize));
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, static_cast<uint32_t>(tileSize));
    // TIFF numbers tiles row by row from the top left, and the piece index is used as that number:
    // on a page three tiles wide, piece 4 is the middle tile of the second row.
    for (std::size_t index = 0; index < page.pieces.size(); ++index) {
        const CodedPiece& piece = page.pieces[index];
        const uint8_t* data = piece.data;
        std::size_t size = piece.size;
        if (size == 0) {
            data = whiteTileCode().data();
            size = whiteTileCode().size();
        }
        // libtiff takes the data as writable but only copies it.
        if (TIFFWriteRawTile(tiff, static_cast<uint32_t>(index), const_cast<uint8_t*>(data),
                             static_cast<tmsize_t>(size)) < 0) {
            return false;
        }
    }
    return true;
}

// stream: the code of a page of pixels, coded before the file was begun.
int writePage(TIFF* tiff, const Page& page, const std::vector<uint8_t>& stream, std::size_t index,
              std::size_t count) {
    // Tags come before data, because libtiff refuses to change the layout tags once writing has
    // begun. Each directory starts empty, so every page sets all of them again.
    setImageFields(tiff, page);
    setTextFields(tiff, page);
    setPageFields(tiff, index, count);
    bool written = false;
    if (page.coding == PageCoding::stream && page.pieces.size() == 1) {
        written = writeStrip(tiff, page.pieces.front());
    } else if (page.coding == PageCoding::tiles) {
        // A page of 2 tiles across and 3 down must bring exactly 6 pieces, with white tiles
        // present as pieces of size 0.
        if (page.pieces.size() != static_cast<std::size_t>(page.tilesAcross()) *
                                      static_cast<std::size_t>(page.tilesDown())) {
            return CALS_E_BAD_ARGUMENTS;
        }
        written = writeTiles(tiff, page);
    } else if (page.coding == PageCoding::pixels) {
        written = writeStrip(tiff, CodedPiece{stream.data(), stream.size(), false});
    } else {
        return CALS_E_BAD_ARGUMENTS;
    }
    // TIFFWriteDirectory ends this page; what is set next belongs to a new directory.
    if (!written || !TIFFWriteDirectory(tiff)) return CALS_E_WRITE_FAILED;
    return CALS_OK;
}

}  // namespace

int writeTiff(const std::vector<Page>& pages, std::vector<uint8_t>& file, std::string& message,
              uint64_t bigTiffFrom) {
    if (pages.empty()) return CALS_E_INVALID_ARGUMENT;
    // Pages of pixels are coded first, so that the size of all the code is known before the
    // file is begun.
    std::vector<std::vector<uint8_t>> streams(pages.size());
    uint64_t coded = 0;
    for (std::size_t index = 0; index < pages.size(); ++index) {
        const Page& page = pages[index];
        if (page.coding == PageCoding::pixels) {
            int result = g4::encode(page.pixels.data(), page.stride, page.width, page.height,
                                    streams[index]);
            if (result != CALS_OK) return result;
            coded += streams[index].size();
        }
        for (const CodedPiece& piece : page.pieces) coded += piece.size;
    }
    TiffMemory memory;
    // With the default limit, 3221225472 bytes of code already give a BigTIFF, and one byte less a
    // classic file. The mode cannot change after opening.
    const bool big = coded >= bigTiffFrom;
    TIFF* tiff = openTiffInMemory(memory, big ? "w8" : "w");
    if (tiff == nullptr) {
        message = memory.message;
        return CALS_E_CREATE_FAILED;
    }
    int result = CALS_OK;
    for (std::size_t index = 0; index < pages.size() && result == CALS_OK; ++index) {
        result = writePage(tiff, pages[index], streams[index], index, pages.size());
        streams[index] = {};
    }
    // Closing flushes what libtiff still holds, so it must come before memory.written is taken,
    // and it also releases the handle when a page failed.
    TIFFClose(tiff);
    if (result != CALS_OK) {
        message = memory.message;
        return result;
    }
    file = std::move(memory.written);
    return CALS_OK;
}

}  // namespace cals::exports
