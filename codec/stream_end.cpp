#include "codec/stream_end.h"

namespace g4 {

namespace {

constexpr uint32_t eofb = 0x001001;  // two EOL codes
constexpr int eofbBits = 24;

// The 24 bits from bit `at` of the data, zero bits past its end.
uint32_t bitsAt(const uint8_t* data, std::size_t size, std::size_t at) {
    uint32_t bits = 0;
    for (int i = 0; i < eofbBits; ++i) {
        const std::size_t bit = at + static_cast<std::size_t>(i);
        const uint32_t value = bit / 8 < size ? (data[bit / 8] >> (7 - bit % 8)) & 1u : 0u;
        bits = (bits << 1) | value;
    }
    return bits;
}

}  // namespace

StreamEnd streamEnd(const uint8_t* data, std::size_t size, const DecodeProgress& progress) {
    StreamEnd end;
    end.bytes = (progress.bitsRead + 7) / 8;
    if (progress.bitsRead + eofbBits <= size * 8 && bitsAt(data, size, progress.bitsRead) == eofb) {
        end.bytes = (progress.bitsRead + eofbBits + 7) / 8;
        end.eofb = true;
    }
    if (end.bytes > size) end.bytes = size;
    return end;
}

}  // namespace g4
