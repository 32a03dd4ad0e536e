#include "coding/coded_input.h"

#include <algorithm>
#include <new>

#include "coding/codec_results.h"
#include "io/byte_stream.h"

namespace {

constexpr uint32_t firstChunk = 64 * 1024;
// A known length is read in one go up to this size: one allocation and one read for the tiles
// of a large drawing, and no more than this for a length that a damaged file claims.
constexpr uint32_t firstClaimedChunk = 1024 * 1024;
constexpr uint32_t largestChunk = 16 * 1024 * 1024;

bool placeFile(cals::ByteStream& file, int64_t offset) {
    if (offset < 0 || offset > INT32_MAX) return false;
    return file.seek(static_cast<int32_t>(offset), seekFromStart) == offset;
}

// Appends up to `wanted` bytes; returns how many arrived, or -1 when memory ran out.
int64_t appendFromFile(cals::ByteStream& file, uint32_t wanted, std::vector<uint8_t>& data) {
    std::size_t before = data.size();
    try {
        data.resize(before + wanted);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    int32_t got = file.read(data.data() + before, static_cast<int32_t>(wanted));
    if (got < 0) got = 0;
    data.resize(before + static_cast<std::size_t>(got));
    return got;
}

}  // namespace

int32_t readCodedBytes(cals::ByteStream& file, int64_t offset, uint32_t length,
                       std::vector<uint8_t>& data) {
    data.clear();
    if (!placeFile(file, offset)) return codecShortRead;
    uint32_t chunk = std::min(length, firstClaimedChunk);
    while (data.size() < length) {
        uint32_t wanted = std::min<uint32_t>(chunk, length - static_cast<uint32_t>(data.size()));
        int64_t got = appendFromFile(file, wanted, data);
        if (got < 0) return codecNoMemory;
        if (got < wanted) return codecShortRead;
        chunk = std::min(chunk * 2, largestChunk);
    }
    return codecSuccess;
}

int32_t readCodedRest(cals::ByteStream& file, int64_t offset, std::vector<uint8_t>& data) {
    data.clear();
    if (!placeFile(file, offset)) return codecShortRead;
    uint32_t chunk = firstChunk;
    for (;;) {
        int64_t got = appendFromFile(file, chunk, data);
        if (got < 0) return codecNoMemory;
        if (got < chunk) return codecSuccess;
        chunk = std::min(chunk * 2, largestChunk);
    }
}
