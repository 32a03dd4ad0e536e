#include "export/png_writer.h"

#include <calsfilter/calsfilter.h>
#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

#include "export/deflate_blocks.h"
#include "export/deflate_writer.h"
#include "export/parallel_for.h"
#include "export/png_bands.h"

namespace cals::exports {

namespace {

// libdeflate's level 6 codes 1-bit pages smaller than zlib's default level, several times
// faster. Each band starts without history: at 64 KiB that cost a light text page (bzip2-1)
// 3% and made it larger than zlib's; at up to 128 KiB the loss stays near 1% on every corpus
// page, and a letter page still has several bands for several cores.
constexpr int deflateLevel = 6;
constexpr std::size_t bandBytes = 128 * 1024;
// A run of repeating rows is copied from deflate's window size on: the rows below it could
// not reach above it anyway. Cutting at shorter runs costs the compressor history it uses
// (at 4 KiB, between the lines of bzip2-1, 14%) for little time saved.
constexpr std::size_t minRepeatBytes = 32 * 1024;
// A PNG chunk holds at most 2^31 - 1 bytes.
constexpr std::size_t maxChunkBytes = 0x7FFFFFFF;

// One compressor for each thread, kept for its next band: making one clears its tables.
libdeflate_compressor* compressorOfThisThread() {
    thread_local std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)>
        compressor(libdeflate_alloc_compressor(deflateLevel), libdeflate_free_compressor);
    return compressor.get();
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, std::size_t size) {
    putBigEndian(out, static_cast<uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size != 0) out.insert(out.end(), data, data + size);
    putBigEndian(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

// A buffer left unset when made: every byte of it is written before it is read, and zeroing
// the rows and the compressor's worst case first cost 5% of a light page's time. It keeps
// its memory for the next band: freeing and taking it again cost page faults every time.
struct Bytes {
    std::unique_ptr<uint8_t[]> data;
    std::size_t size = 0;
    std::size_t capacity = 0;

    void makeUnset(std::size_t count) {
        if (count > capacity) {
            data.reset(new uint8_t[count]);
            capacity = count;
        }
        size = count;
    }
};

// PNG rows: a filter byte (none) and the pixels with 0 for black.
void packRows(const Page& page, int32_t top, int32_t rows, Bytes& raw) {
    const std::size_t rowBytes = page.rowBytes();
    raw.makeUnset((rowBytes + 1) * static_cast<std::size_t>(rows));
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* from = page.pixels.data() + static_cast<std::size_t>(top + y) * page.stride;
        uint8_t* to = raw.data.get() + (rowBytes + 1) * static_cast<std::size_t>(y);
        to[0] = 0;
        for (std::size_t i = 0; i < rowBytes; ++i) to[i + 1] = static_cast<uint8_t>(~from[i]);
    }
}

// The adler-32 of two pieces of data one after the other, from each one's own.
uint32_t combineAdler(uint32_t first, uint32_t second, std::size_t secondLength) {
    constexpr uint64_t modulus = 65521;
    const uint64_t a1 = first & 0xFFFF;
    const uint64_t b1 = first >> 16;
    const uint64_t a2 = second & 0xFFFF;
    const uint64_t b2 = second >> 16;
    const uint64_t a = (a1 + a2 + modulus - 1) % modulus;
    const uint64_t b =
        (b1 + b2 + (secondLength % modulus) * ((a1 + modulus - 1) % modulus)) % modulus;
    return static_cast<uint32_t>(b << 16 | a);
}

// The adler-32 of `times` copies of data of `length` bytes whose own adler-32 is `adler`.
uint32_t adlerOfCopies(uint32_t adler, std::size_t length, std::size_t times) {
    uint32_t result = 1;
    for (; times != 0; times >>= 1) {
        if ((times & 1) != 0) result = combineAdler(result, adler, length);
        adler = combineAdler(adler, adler, length);
        length *= 2;
    }
    return result;
}

struct Band {
    std::vector<uint8_t> deflated;
    uint32_t adler = 1;
    std::size_t rawSize = 0;
};

int compressRows(const Page& page, const PngBand& rows, bool last, Band& band) {
    thread_local Bytes raw;
    packRows(page, rows.top, rows.rows, raw);
    libdeflate_compressor* compressor = compressorOfThisThread();
    if (compressor == nullptr) return CALS_E_NO_MEMORY;
    thread_local Bytes deflated;
    deflated.makeUnset(libdeflate_deflate_compress_bound(compressor, raw.size));
    const std::size_t size = libdeflate_deflate_compress(compressor, raw.data.get(), raw.size,
                                                         deflated.data.get(), deflated.size);
    if (size == 0) return CALS_E_NO_MEMORY;
    band.deflated.assign(deflated.data.get(), deflated.data.get() + size);
    band.adler = libdeflate_adler32(1, raw.data.get(), raw.size);
    band.rawSize = raw.size;
    if (!last && !openDeflateEnd(band.deflated)) return CALS_E_WRITE_FAILED;
    return CALS_OK;
}

// The adler-32 of one PNG row.
uint32_t adlerOfRow(const Page& page, int32_t y) {
    Bytes raw;
    packRows(page, y, 1, raw);
    return libdeflate_adler32(1, raw.data.get(), raw.size);
}

int copyRows(const Page& page, const PngPlan& plan, const PngBand& rows, bool last, Band& band) {
    // Which way codes blank rows smaller depends on the width: the smaller is written.
    const std::size_t rowBytes = page.rowBytes();
    std::vector<DeflateToken> tokens = repeatTokensOf(plan, rows, rowBytes, BlankRows::copied);
    std::vector<DeflateToken> writtenOut =
        repeatTokensOf(plan, rows, rowBytes, BlankRows::writtenOut);
    if (deflateBlockBits(writtenOut) < deflateBlockBits(tokens)) tokens.swap(writtenOut);
    if (!writeDeflateBlock(tokens, last, band.deflated)) return CALS_E_WRITE_FAILED;
    // Every row is the same as the one above it, or blank: a few runs of equal rows.
    const std::size_t pngRowBytes = rowBytes + 1;
    int32_t runTop = rows.top;
    for (int32_t y = rows.top + 1; y <= rows.top + rows.rows; ++y) {
        if (y < rows.top + rows.rows && (plan.rows[static_cast<std::size_t>(y)] & sameAsRowAbove)) {
            continue;
        }
        const auto times = static_cast<std::size_t>(y - runTop);
        band.adler =
            combineAdler(band.adler, adlerOfCopies(adlerOfRow(page, runTop), pngRowBytes, times),
                         pngRowBytes * times);
        runTop = y;
    }
    band.rawSize = pngRowBytes * static_cast<std::size_t>(rows.rows);
    return CALS_OK;
}

// The bands in the order they are taken up: the compressor's largest first, so that the last
// to finish is a short one, and the copies (almost no work) at the end.
std::vector<std::size_t> largestWorkFirst(const std::vector<PngBand>& plan) {
    std::vector<std::size_t> order(plan.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int32_t workA = plan[a].repeats ? 0 : plan[a].rows;
        const int32_t workB = plan[b].repeats ? 0 : plan[b].rows;
        return workA > workB;
    });
    return order;
}

std::vector<uint8_t> headerOf(const Page& page) {
    std::vector<uint8_t> header;
    putBigEndian(header, static_cast<uint32_t>(page.width));
    putBigEndian(header, static_cast<uint32_t>(page.height));
    header.insert(header.end(), {1, 0, 0, 0, 0});  // 1 bit gray, deflate, no filter, no interlace
    return header;
}

std::vector<uint8_t> physicalSizeOf(const Page& page) {
    std::vector<uint8_t> pHYs;
    auto perMetre = [](int32_t dpi) { return static_cast<uint32_t>(std::lround(dpi / 0.0254)); };
    putBigEndian(pHYs, perMetre(page.xDpi));
    putBigEndian(pHYs, perMetre(page.yDpi > 0 ? page.yDpi : page.xDpi));
    pHYs.push_back(1);  // metres
    return pHYs;
}

}  // namespace

int writePng(const Page& page, int threads, std::vector<uint8_t>& file, std::string&) {
    if (page.coding != PageCoding::pixels || page.width <= 0 || page.height <= 0 ||
        page.pixels.size() < page.stride * static_cast<std::size_t>(page.height)) {
        return CALS_E_BAD_ARGUMENTS;
    }
    const std::size_t pngRowBytes = page.rowBytes() + 1;
    const auto minRepeatRows =
        static_cast<int32_t>((minRepeatBytes + pngRowBytes - 1) / pngRowBytes);
    const PngPlan plan = planPngBands(page, bandBytes, minRepeatRows);
    const std::vector<PngBand>& parts = plan.bands;
    std::vector<Band> bands(parts.size());
    const std::vector<std::size_t> order = largestWorkFirst(parts);
    int result = forEachIndex(parts.size(), threads, [&](std::size_t taken) -> int {
        const std::size_t index = order[taken];
        const bool last = index + 1 == parts.size();
        return parts[index].repeats ? copyRows(page, plan, parts[index], last, bands[index])
                                    : compressRows(page, parts[index], last, bands[index]);
    });
    if (result != CALS_OK) return result;

    // The zlib stream goes straight into its chunk, its CRC taken band by band.
    static constexpr uint8_t zlibHeader[] = {0x78, 0x9C};  // deflate, 32 KiB window
    std::size_t zlibSize = sizeof zlibHeader + 4;
    for (const Band& band : bands) zlibSize += band.deflated.size();
    if (zlibSize > maxChunkBytes) return CALS_E_NOT_SUPPORTED;

    static constexpr uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file.clear();
    file.reserve(sizeof signature + 3 * 12 + 13 + 9 + zlibSize + 12);
    file.assign(signature, signature + sizeof signature);
    const std::vector<uint8_t> header = headerOf(page);
    putChunk(file, "IHDR", header.data(), header.size());
    if (page.xDpi > 0) {
        const std::vector<uint8_t> pHYs = physicalSizeOf(page);
        putChunk(file, "pHYs", pHYs.data(), pHYs.size());
    }
    putBigEndian(file, static_cast<uint32_t>(zlibSize));
    const std::size_t typeAt = file.size();
    file.insert(file.end(), {'I', 'D', 'A', 'T'});
    file.insert(file.end(), zlibHeader, zlibHeader + sizeof zlibHeader);
    uint32_t crc = libdeflate_crc32(0, file.data() + typeAt, file.size() - typeAt);
    uint32_t adler = 1;
    for (Band& band : bands) {
        adler = combineAdler(adler, band.adler, band.rawSize);
        file.insert(file.end(), band.deflated.begin(), band.deflated.end());
        crc = libdeflate_crc32(crc, band.deflated.data(), band.deflated.size());
        band = Band{};
    }
    const std::size_t adlerAt = file.size();
    putBigEndian(file, adler);
    crc = libdeflate_crc32(crc, file.data() + adlerAt, 4);
    putBigEndian(file, crc);
    putChunk(file, "IEND", nullptr, 0);
    return CALS_OK;
}

}  // namespace cals::exports
