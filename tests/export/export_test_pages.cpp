/*
 * Gives the export tests their pages and the means to judge results. A corpus page is read twice,
 * by libtiff as the reference and by the project's own reader, and samePixels compares such a
 * pair. run and readPbm serve the way through outside programs: one starts a command, the other
 * loads the bitmap it leaves.
 */
#include "tests/export/export_test_pages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "export/tiff_reader.h"
#include "tests/support/whole_files.h"

namespace export_test {

CorpusPage readCorpusPage(const std::string& name) {
    const std::string path = std::string(CALS_TEST_DATA_DIR) + "/" + name;
    CorpusPage corpus;
    if (!oracle::readPage(path, corpus.oracle)) throw std::runtime_error("cannot read " + path);
    auto bytes = std::make_shared<std::vector<uint8_t>>(test_support::readWholeFile(path));
    std::string message;
    // Only a result of 1 counts as a page read; anything else throws with the reader's message.
    if (cals::exports::readTiffPage(bytes, 0, 0, corpus.page, message) != 1) {
        throw std::runtime_error("our reader refuses " + path + ": " + message);
    }
    return corpus;
}

bool samePixels(const cals::exports::Page& page, const oracle::Image& image) {
    if (page.width != image.width || page.height != image.height) return false;
    // Unused bits at the end of a row may differ between the images. With a width of 13 a row has
    // 2 bytes and 3 spare bits, so the mask is 0xF8.
    const int spare = static_cast<int>(page.rowBytes() * 8 - static_cast<std::size_t>(page.width));
    const auto lastMask = static_cast<uint8_t>(0xFF << spare);
    for (int32_t y = 0; y < page.height; ++y) {
        const uint8_t* ours = page.pixels.data() + static_cast<std::size_t>(y) * page.stride;
        const uint8_t* theirs = image.row(y);
        const std::size_t last = page.rowBytes() - 1;
        if (std::memcmp(ours, theirs, last) != 0) return false;
        if ((ours[last] & lastMask) != (theirs[last] & lastMask)) return false;
    }
    return true;
}

cals::exports::Page pixelPageOf(const oracle::Image& image, int32_t dpi) {
    cals::exports::Page page;
    page.width = image.width;
    page.height = image.height;
    page.xDpi = page.yDpi = dpi;
    page.stride = image.stride;
    page.pixels = image.pixels;
    page.coding = cals::exports::PageCoding::pixels;
    return page;
}

int run(const std::string& command) {
    int status = std::system(command.c_str());
    // A command that did not exit by itself, for example one ended by a signal, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool readPbm(const std::string& path, oracle::Image& image) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int32_t width = 0;
    int32_t height = 0;
    file >> magic;
    // Ghostscript puts a comment line after the magic number.
    while (file >> std::ws && file.peek() == '#') file.ignore(1 << 20, '\n');
    file >> width >> height;
    if (magic != "P4" || width <= 0 || height <= 0) return false;
    // Exactly one byte separates the height from the pixels. Skipping all white space could
    // swallow pixel bytes.
    file.get();
    image = oracle::Image(width, height);
    file.read(reinterpret_cast<char*>(image.pixels.data()),
              static_cast<std::streamsize>(image.pixels.size()));
    return static_cast<bool>(file);
}

}  // namespace export_test
