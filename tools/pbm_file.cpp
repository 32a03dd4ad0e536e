// libnetpbm reports a failure by a long jump to a buffer that the caller registers; that buffer
// and the message hook are global, so the library is used by one thread at a time. The jumped
// over code keeps only plain data, and the callers release what it obtained.
#include "tools/pbm_file.h"

#include <netpbm/pnm.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "tools/gray_rows.h"
#include "tools/image_description.h"
#include "tools/messages.h"

namespace {

std::mutex netpbmLock;
char netpbmMessage[256];  // the last failure message, under netpbmLock

void keepNetpbmMessage(const char* message) {
    std::snprintf(netpbmMessage, sizeof netpbmMessage, "%s", message);
}

void ignoreNetpbmInformation(const char*) {}

void prepareNetpbm() {
    static std::once_flag once;
    std::call_once(once, [] {
        pm_init("calstool", 0);
        pm_setusererrormsgfn(keepNetpbmMessage);
        pm_setusermessagefn(ignoreNetpbmInformation);
    });
    netpbmMessage[0] = '\0';
}

// Runs work(context); false when libnetpbm failed inside it.
bool runNetpbm(void (*work)(void*), void* context) {
    jmp_buf failure;
    if (setjmp(failure) != 0) {
        pm_setjmpbuf(nullptr);
        return false;
    }
    pm_setjmpbuf(&failure);
    work(context);
    pm_setjmpbuf(nullptr);
    return true;
}

struct NetpbmReading {
    FILE* file;
    GrayInk* ink;
    int64_t maxPixels;
    HostBitmap* image;
    xel* colourRow;
    uint8_t* grayRow;
    const char* refusal;  // set when the image is refused without a libnetpbm failure
    char refusalText[160];
    int rowsRead;  // the row being read, from 0; -1 before the rows
    bool bilevel;
    bool moreImages;  // another image follows the one read in the file
    int page;         // the image to read, from 1; 0 when none was chosen (the first, alone)
};

void refuse(NetpbmReading* reading, const std::string& why) {
    std::snprintf(reading->refusalText, sizeof reading->refusalText, "%s", why.c_str());
    reading->refusal = reading->refusalText;
}

// Allocates the bitmap, or refuses an image beyond the limits. Holds no object past its return,
// as libnetpbm may jump over the caller's frame afterwards.
bool allocateImage(NetpbmReading* reading, int columns, int rows) {
    Outcome size = checkImageSize(columns, rows, reading->maxPixels);
    if (!size.ok) {
        refuse(reading, size.message);
        return false;
    }
    int32_t allocated = reading->image->allocate(columns, rows);
    if (allocated != 1) {
        refuse(reading, describeFilterResult(allocated));
        return false;
    }
    return true;
}

uint8_t grayOf(const xel& pixel, int format, xelval maxval) {
    uint32_t scale = maxval == 0 ? 1 : maxval;
    auto to255 = [scale](uint32_t value) { return (value * 255 + scale / 2) / scale; };
    if (PNM_FORMAT_TYPE(format) == PPM_TYPE) {
        return luminance(to255(PPM_GETR(pixel)), to255(PPM_GETG(pixel)), to255(PPM_GETB(pixel)));
    }
    return static_cast<uint8_t>(to255(PNM_GET1(pixel)));
}

// A Netpbm file may hold several images one after the other.
void noteMoreImages(NetpbmReading* reading) {
    reading->rowsRead = -1;
    int atEnd = 1;
    pnm_nextimage(reading->file, &atEnd);
    reading->moreImages = atEnd == 0;
}

// The bytes of a row of a raw PBM, PGM or PPM image; 0 for the other forms, whose rows are
// read to be passed over.
long rawRowBytes(int columns, xelval maxval, int format) {
    const long samples = maxval > 255 ? 2 : 1;
    switch (format) {
        case RPBM_FORMAT:
            return (static_cast<long>(columns) + 7) / 8;
        case RPGM_FORMAT:
            return columns * samples;
        case RPPM_FORMAT:
            return 3L * columns * samples;
        default:
            return 0;
    }
}

// Passes over the rows of the image whose header was just read. scratch holds a row of the
// widest image passed over so far; the caller frees it.
void skipRows(FILE* file, int columns, int rows, xelval maxval, int format, xel*& scratch,
              int& scratchColumns) {
    // Rows of no pixels hold no bytes: reading them one by one would consume nothing.
    if (columns <= 0 || rows <= 0) return;
    if (long bytes = rawRowBytes(columns, maxval, format); bytes > 0) {
        fseeko(file, static_cast<off_t>(bytes) * rows, SEEK_CUR);
        return;
    }
    if (scratch == nullptr || scratchColumns < columns) {
        if (scratch != nullptr) {
            pnm_freerow(scratch);
            scratch = nullptr;  // before an allocation that may jump
        }
        scratch = pnm_allocrow(static_cast<unsigned>(columns));
        scratchColumns = columns;
    }
    for (int y = 0; y < rows; ++y) pnm_readpnmrow(file, scratch, columns, maxval, format);
}

void readNetpbmRows(void* context) {
    auto* reading = static_cast<NetpbmReading*>(context);
    int columns = 0;
    int rows = 0;
    int format = 0;
    xelval maxval = 0;
    pnm_readpnminit(reading->file, &columns, &rows, &maxval, &format);
    int scratchColumns = 0;
    for (int passed = 1; passed < reading->page; ++passed) {
        skipRows(reading->file, columns, rows, maxval, format, reading->colourRow, scratchColumns);
        int atEnd = 1;
        pnm_nextimage(reading->file, &atEnd);
        if (atEnd != 0) {
            refuse(reading, "--page " + std::to_string(reading->page) + ": the file holds " +
                                std::to_string(passed) + (passed == 1 ? " page" : " pages"));
            return;
        }
        pnm_readpnminit(reading->file, &columns, &rows, &maxval, &format);
    }
    if (reading->colourRow != nullptr) pnm_freerow(reading->colourRow);
    reading->colourRow = nullptr;
    if (!allocateImage(reading, columns, rows)) return;
    HostBitmap& image = *reading->image;
    reading->bilevel = PNM_FORMAT_TYPE(format) == PBM_TYPE;
    if (reading->bilevel) {
        for (int y = 0; y < rows; ++y) {
            reading->rowsRead = y;
            pbm_readpbmrow_packed(reading->file, image.row(y), columns, format);
            clearRowEnd(image.row(y), columns);
        }
        noteMoreImages(reading);
        return;
    }
    reading->colourRow = pnm_allocrow(static_cast<unsigned>(columns));
    reading->grayRow = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(columns)));
    if (reading->grayRow == nullptr) {
        std::snprintf(reading->refusalText, sizeof reading->refusalText, "out of memory");
        reading->refusal = reading->refusalText;
        return;
    }
    for (int y = 0; y < rows; ++y) {
        reading->rowsRead = y;
        pnm_readpnmrow(reading->file, reading->colourRow, columns, maxval, format);
        for (int x = 0; x < columns; ++x) {
            reading->grayRow[x] = grayOf(reading->colourRow[x], format, maxval);
        }
        reading->ink->put(y, reading->grayRow);
    }
    if (!reading->ink->finish()) {
        std::snprintf(reading->refusalText, sizeof reading->refusalText, "out of memory");
        reading->refusal = reading->refusalText;
        return;
    }
    noteMoreImages(reading);
}

struct PbmWriting {
    FILE* file;
    const HostBitmap* image;
};

void writePbmRows(void* context) {
    auto* writing = static_cast<PbmWriting*>(context);
    const HostBitmap& image = *writing->image;
    pbm_writepbminit(writing->file, image.width(), image.height(), 0);
    for (int32_t y = 0; y < image.height(); ++y) {
        pbm_writepbmrow_packed(writing->file, image.row(y), image.width(), 0);
    }
}

std::string netpbmFailure() {
    return netpbmMessage[0] != '\0' ? std::string("libnetpbm: ") + netpbmMessage
                                    : std::string("libnetpbm failed");
}

std::string readFailure(const NetpbmReading& reading) {
    if (reading.rowsRead < 0) return netpbmFailure();
    return "the image data is damaged or cut short at row " + std::to_string(reading.rowsRead + 1) +
           " of " + std::to_string(reading.image->height()) + ": " + netpbmFailure();
}

}  // namespace

Outcome readNetpbmFile(const std::string& path, const ReadSettings& settings, HostBitmap& image,
                       ImageFacts& facts) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return Outcome::failure("cannot open the file: " + describeSystemError(errno));
    std::lock_guard<std::mutex> hold(netpbmLock);
    prepareNetpbm();
    GrayInk ink(image, settings.threshold);
    NetpbmReading reading{
        file, &ink,  settings.maxPixels, &image, nullptr, nullptr, nullptr, {}, -1,
        true, false, settings.page};
    bool finished = runNetpbm(readNetpbmRows, &reading);
    if (reading.colourRow != nullptr) pnm_freerow(reading.colourRow);
    std::free(reading.grayRow);
    std::fclose(file);
    if (!finished) return Outcome::failure(readFailure(reading));
    if (reading.refusal != nullptr) return Outcome::failure(reading.refusal);
    if (reading.moreImages && settings.page == 0) {
        return Outcome::failure(
            "the file holds more than one image: choose one with --page N, or use "
            "--split-pages");
    }
    image.record().resolution = 0;
    image.record().viewPerspective = 0;
    facts.format = ImageFormat::pbm;
    facts.bilevel = reading.bilevel;
    return Outcome::success();
}

Outcome writePbmFile(const std::string& path, const HostBitmap& image) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return Outcome::failure("cannot create the file: " + describeSystemError(errno));
    }
    std::lock_guard<std::mutex> hold(netpbmLock);
    prepareNetpbm();
    PbmWriting writing{file, &image};
    errno = 0;
    bool finished = runNetpbm(writePbmRows, &writing);
    int writeError = std::ferror(file) == 0 ? 0 : errno != 0 ? errno : EIO;
    if (std::fclose(file) != 0 && writeError == 0) writeError = errno != 0 ? errno : EIO;
    if (writeError != 0)
        return Outcome::failure("cannot write the file: " + describeSystemError(writeError));
    if (!finished) return Outcome::failure(netpbmFailure());
    return Outcome::success();
}

namespace {

struct NetpbmHeaders {
    FILE* file;
    std::vector<PageDescription>* pages;
    xel* scratch;  // freed by the caller
};

// The widest image whose rows are passed over to find the image after it (12 MiB of pixels).
constexpr int widestSkippedRow = 1 << 20;

// The header of every image in the file, the rows of each passed over.
void readNetpbmHeaders(void* context) {
    auto* headers = static_cast<NetpbmHeaders*>(context);
    int scratchColumns = 0;
    for (int atEnd = 0; atEnd == 0;) {
        int columns = 0;
        int rows = 0;
        int format = 0;
        xelval maxval = 0;
        pnm_readpnminit(headers->file, &columns, &rows, &maxval, &format);
        PageDescription page;
        page.width = columns;
        page.height = rows;
        const int type = PNM_FORMAT_TYPE(format);
        page.bitsPerPixel = type == PBM_TYPE ? 1 : type == PGM_TYPE ? 8 : 24;
        headers->pages->push_back(page);
        // Passing over the rows takes a row of libnetpbm's pixels: an image wider than any
        // page that converts ends the description there, rather than one row of gigabytes.
        if (columns > widestSkippedRow) return;
        skipRows(headers->file, columns, rows, maxval, format, headers->scratch, scratchColumns);
        pnm_nextimage(headers->file, &atEnd);
    }
}

}  // namespace

Outcome describeNetpbmFile(const std::string& path, std::vector<PageDescription>& pages) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return Outcome::failure("cannot open the file: " + describeSystemError(errno));
    std::lock_guard<std::mutex> hold(netpbmLock);
    prepareNetpbm();
    NetpbmHeaders headers{file, &pages, nullptr};
    bool finished = runNetpbm(readNetpbmHeaders, &headers);
    if (headers.scratch != nullptr) pnm_freerow(headers.scratch);
    std::fclose(file);
    // An image cut short after the first header still shows what the headers say.
    if (!finished && pages.empty()) return Outcome::failure(netpbmFailure());
    return Outcome::success();
}
