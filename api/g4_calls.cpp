// Group 4 coding of plain pixel rows, and the decoding of one located tile.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/call_guard.h"
#include "codec/g4codec.h"
#include "dispatch/checked_size.h"

namespace {

// The codec's statuses reach callers unchanged, as the results of the same names.
constexpr bool sameCode(g4::Status status, cals_result result) {
    return static_cast<int>(status) == static_cast<int>(result);
}
// The functions below return what g4::decode and g4::encode give without translating it, so a
// renumbering on either side has to stop the build here.
static_assert(sameCode(g4::statusOk, CALS_OK) &&
                  sameCode(g4::statusInvalidCode, CALS_E_INVALID_CODE) &&
                  sameCode(g4::statusRunPastLineEnd, CALS_E_RUN_PAST_LINE_END) &&
                  sameCode(g4::statusDataEndedEarly, CALS_E_DATA_ENDED_EARLY) &&
                  sameCode(g4::statusUncompressedMode, CALS_E_UNCOMPRESSED_MODE) &&
                  sameCode(g4::statusBadArguments, CALS_E_BAD_ARGUMENTS) &&
                  sameCode(g4::statusNoMemory, CALS_E_CODEC_NO_MEMORY),
              "codec statuses are library results");

constexpr int32_t tileRowBytes = CALS_TILE_SIZE / 8;
// A stored tile's rows follow one another without padding, eight pixels to a byte.
constexpr std::size_t storedTileBytes = std::size_t{tileRowBytes} * CALS_TILE_SIZE;

// A stride shorter than a row, or rows that no buffer can hold (a negative stride cast to
// size_t), are refused before a byte is written.
bool fitsRows(const void* pixels, int32_t width, int32_t height, std::size_t stride) {
    return cals::rowsAddressable(pixels, stride, width, height);
}

// A null pointer with no bytes is an empty stream; the codec wants a pointer all the same.
const uint8_t* codedBytes(const void* data) {
    // Static, so that its address is still valid after the return.
    static const uint8_t none = 0;
    return data != nullptr ? static_cast<const uint8_t*>(data) : &none;
}

}  // namespace

extern "C" {

int cals_g4_decode(const void* data, size_t size, int32_t width, int32_t height, uint8_t* pixels,
                   size_t stride) {
    return cals::guardCall([&]() -> int {
        if ((data == nullptr && size != 0) || pixels == nullptr) return CALS_E_INVALID_ARGUMENT;
        if (!fitsRows(pixels, width, height, stride)) return CALS_E_INVALID_ARGUMENT;
        return g4::decode(codedBytes(data), size, width, height, pixels, stride);
    });
}

// The code is built in a vector, since its length is not known beforehand, and then copied into a
// malloc block for the caller. Whatever may throw comes before the malloc, so guardCall cannot
// turn an exception into a result while the block is lost.
int cals_g4_encode(const uint8_t* pixels, size_t stride, int32_t width, int32_t height, void** data,
                   size_t* size) {
    return cals::guardCall([&]() -> int {
        if (data == nullptr || size == nullptr) return CALS_E_INVALID_ARGUMENT;
        *data = nullptr;
        *size = 0;
        // The outputs are cleared before this test, so from here on a failure leaves the caller
        // with null and 0.
        if (pixels == nullptr || !fitsRows(pixels, width, height, stride))
            return CALS_E_INVALID_ARGUMENT;
        std::vector<uint8_t> coded;
        int result = g4::encode(pixels, stride, width, height, coded);
        if (result != CALS_OK) return result;
        // malloc(0) may return null, which would look like a lack of memory, so one byte is asked
        // for when there is no code.
        void* out = std::malloc(coded.empty() ? 1 : coded.size());
        if (out == nullptr) return CALS_E_CODEC_NO_MEMORY;
        if (!coded.empty()) std::memcpy(out, coded.data(), coded.size());
        *data = out;
        *size = coded.size();
        return CALS_OK;
    });
}

int cals_tile_decode(const void* data, size_t size, int32_t uncompressed, uint8_t* pixels,
                     size_t stride) {
    return cals::guardCall([&]() -> int {
        if ((data == nullptr && size != 0) || pixels == nullptr) return CALS_E_INVALID_ARGUMENT;
        if (!fitsRows(pixels, CALS_TILE_SIZE, CALS_TILE_SIZE, stride))
            return CALS_E_INVALID_ARGUMENT;
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Tested before `uncompressed`, so a tile without bytes is white whichever way it is
        // marked. Only the row's own bytes are cleared: with 64-byte rows and a stride of 100, the
        // 36 bytes after each row keep their content.
        if (size == 0) {
            for (int32_t y = 0; y < CALS_TILE_SIZE; ++y)
                std::memset(pixels + y * stride, 0, tileRowBytes);
            return CALS_OK;
        }
        if (uncompressed != 0) {
            // Too few bytes are refused before any row is written; bytes beyond a whole tile are
            // ignored.
            if (size < storedTileBytes) return CALS_E_DATA_ENDED_EARLY;
            // The source advances by packed rows and the target by the stride: with 64-byte rows
            // and a stride of 100, row 3 goes from byte 192 to byte 300.
            for (int32_t y = 0; y < CALS_TILE_SIZE; ++y)
                std::memcpy(pixels + y * stride, bytes + y * tileRowBytes, tileRowBytes);
            return CALS_OK;
        }
        // The size is not 0 here, so the first test has already ruled out null data and codedBytes
        // is not needed.
        return g4::decode(bytes, size, CALS_TILE_SIZE, CALS_TILE_SIZE, pixels, stride);
    });
}
}
