#include "tests/support/tiff_oracle.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace oracle {
namespace {

// An in-memory file for TIFFClientOpen.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    std::size_t position = 0;
};

MemoryFile& fileOf(thandle_t handle) {
    return *static_cast<MemoryFile*>(handle);
}

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    MemoryFile& file = fileOf(handle);
    const std::size_t available =
        file.position < file.bytes.size() ? file.bytes.size() - file.position : 0;
    const std::size_t n = std::min<std::size_t>(available, static_cast<std::size_t>(size));
    if (n > 0) std::memcpy(buffer, file.bytes.data() + file.position, n);
    file.position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size) {
    MemoryFile& file = fileOf(handle);
    const std::size_t n = static_cast<std::size_t>(size);
    if (file.position + n > file.bytes.size()) file.bytes.resize(file.position + n);
    std::memcpy(file.bytes.data() + file.position, buffer, n);
    file.position += n;
    return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    MemoryFile& file = fileOf(handle);
    if (whence == SEEK_CUR) offset += file.position;
    if (whence == SEEK_END) offset += file.bytes.size();
    file.position = static_cast<std::size_t>(offset);
    return offset;
}

int closeProc(thandle_t) {
    return 0;
}
toff_t sizeProc(thandle_t handle) {
    return fileOf(handle).bytes.size();
}
int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapProc(thandle_t, void*, toff_t) {}

TIFF* openMemory(MemoryFile& file, const char* mode) {
    return TIFFClientOpen("memory", mode, &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                          mapProc, unmapProc);
}

void setFields(TIFF* tiff, int32_t width, int32_t height) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

std::vector<uint8_t> readRawStrip(TIFF* tiff) {
    const tmsize_t size = static_cast<tmsize_t>(TIFFRawStripSize(tiff, 0));
    std::vector<uint8_t> stream(size > 0 ? static_cast<std::size_t>(size) : 0);
    const tmsize_t got = TIFFReadRawStrip(tiff, 0, stream.data(), size);
    stream.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return stream;
}

bool readPixels(TIFF* tiff, Image& image) {
    for (int32_t y = 0; y < image.height; ++y) {
        if (TIFFReadScanline(tiff, image.row(y), uint32_t(y)) < 0) return false;
    }
    return true;
}

struct Silence {
    TIFFErrorHandler error = TIFFSetErrorHandler(nullptr);
    TIFFErrorHandler warning = TIFFSetWarningHandler(nullptr);
    ~Silence() {
        TIFFSetErrorHandler(error);
        TIFFSetWarningHandler(warning);
    }
};

}  // namespace

std::vector<uint8_t> libtiffEncodeFile(const Image& image) {
    MemoryFile file;
    TIFF* tiff = openMemory(file, "w");
    setFields(tiff, image.width, image.height);
    const std::size_t rowBytes = (image.width + 7) / 8;
    std::vector<uint8_t> packed;
    const uint8_t* pixels = image.pixels.data();
    if (image.stride != rowBytes) {
        packed.reserve(rowBytes * image.height);
        for (int32_t y = 0; y < image.height; ++y) {
            packed.insert(packed.end(), image.row(y), image.row(y) + rowBytes);
        }
        pixels = packed.data();
    }
    TIFFWriteEncodedStrip(tiff, 0, const_cast<uint8_t*>(pixels),
                          static_cast<tmsize_t>(rowBytes * image.height));
    TIFFClose(tiff);
    return std::move(file.bytes);
}

std::vector<uint8_t> libtiffEncode(const Image& image) {
    MemoryFile file;
    file.bytes = libtiffEncodeFile(image);
    TIFF* tiff = openMemory(file, "r");
    std::vector<uint8_t> stream = readRawStrip(tiff);
    TIFFClose(tiff);
    return stream;
}

std::vector<uint8_t> wrapStream(const std::vector<uint8_t>& stream, int32_t width, int32_t height) {
    MemoryFile file;
    TIFF* tiff = openMemory(file, "w");
    setFields(tiff, width, height);
    TIFFWriteRawStrip(tiff, 0, const_cast<uint8_t*>(stream.data()),
                      static_cast<tmsize_t>(stream.size()));
    TIFFClose(tiff);
    return std::move(file.bytes);
}

bool libtiffDecodeFile(const std::vector<uint8_t>& bytes, Image& image) {
    Silence silence;
    MemoryFile file;
    file.bytes = bytes;
    TIFF* tiff = openMemory(file, "r");
    if (tiff == nullptr) return false;
    const tmsize_t size = static_cast<tmsize_t>(image.pixels.size());
    const bool ok = image.stride == std::size_t(image.width + 7) / 8 &&
                    TIFFReadEncodedStrip(tiff, 0, image.pixels.data(), size) == size;
    TIFFClose(tiff);
    return ok;
}

bool libtiffDecode(const std::vector<uint8_t>& stream, int32_t width, int32_t height,
                   Image& image) {
    image = Image(width, height);
    return libtiffDecodeFile(wrapStream(stream, width, height), image);
}

bool readPage(const std::string& path, Page& page) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) return false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t compression = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    bool ok = compression == COMPRESSION_CCITTFAX4 && TIFFNumberOfStrips(tiff) == 1;
    if (ok) {
        page.stream = readRawStrip(tiff);
        page.image = Image(int32_t(width), int32_t(height));
        ok = readPixels(tiff, page.image);
    }
    TIFFClose(tiff);
    return ok;
}

namespace {

bool readTiles(TIFF* tiff, Image& image) {
    uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    const std::size_t tileRow = static_cast<std::size_t>(TIFFTileRowSize(tiff));
    std::vector<uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(tiff)));
    for (uint32_t top = 0; top < uint32_t(image.height); top += tileLength) {
        for (uint32_t left = 0; left < uint32_t(image.width); left += tileWidth) {
            if (TIFFReadTile(tiff, tile.data(), left, top, 0, 0) < 0) return false;
            const std::size_t bytes = std::min(tileRow, image.stride - left / 8);
            for (uint32_t y = top; y < std::min(top + tileLength, uint32_t(image.height)); ++y)
                std::memcpy(image.row(int32_t(y)) + left / 8, tile.data() + (y - top) * tileRow,
                            bytes);
        }
    }
    return true;
}

}  // namespace

bool readBilevelPage(const std::string& path, Image& image) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) return false;
    uint32_t width = 0, height = 0;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    image = Image(int32_t(width), int32_t(height));
    const bool ok = TIFFIsTiled(tiff) ? readTiles(tiff, image) : readPixels(tiff, image);
    TIFFClose(tiff);
    if (photometric == PHOTOMETRIC_MINISBLACK)
        for (uint8_t& byte : image.pixels) byte = uint8_t(~byte);
    return ok;
}

}  // namespace oracle
