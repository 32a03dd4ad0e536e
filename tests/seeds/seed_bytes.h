// Small helpers for composing seed files byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace seeds {

using Bytes = std::vector<uint8_t>;

inline void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}
inline void appendBig32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}
inline void appendLittle16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
inline void storeBig32(Bytes& out, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// One 128-byte CALS header record: the text, then blanks.
inline Bytes calsRecord(const std::string& text) {
    Bytes record(128, ' ');
    for (std::size_t i = 0; i < text.size() && i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(text[i]);
    return record;
}

}  // namespace seeds
