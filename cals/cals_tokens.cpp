/*
 * Splits a record into tokens in place and reads tokens as decimal numbers. The tokens point into
 * the record's own bytes, so they hold only while that buffer is unchanged.
 */
#include "cals/cals_tokens.h"

#include <cstring>

namespace {

bool isDelimiter(char c) {
    return c == ' ' || c == ',' || c == ':' || c == ';' || c == '\t' || c == '\n';
}

}  // namespace

CalsRecordTokens::CalsRecordTokens(const char* record, std::size_t size)
    : position_(record), end_(record + size) {
    const void* zero = std::memchr(record, '\0', size);
    if (zero) end_ = static_cast<const char*>(zero);
}

CalsToken CalsRecordTokens::next() {
    while (position_ < end_ && isDelimiter(*position_)) ++position_;
    // The position stays at the end, so further calls keep returning an absent token.
    if (position_ == end_) return CalsToken{nullptr, 0};
    const char* start = position_;
    while (position_ < end_ && !isDelimiter(*position_)) ++position_;
    return CalsToken{start, static_cast<std::size_t>(position_ - start)};
}

int32_t readCalsValue(const CalsToken& token) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < token.length; ++i) {
        char c = token.text[i];
        // Brackets are skipped wherever they stand: "[12]" reads as 12, and "[]" as 0.
        if (c == '[' || c == ']') continue;
        if (c < '0' || c > '9') return calsInvalidValue;
        value = value * 10u + static_cast<uint32_t>(c - '0');
    }
    return static_cast<int32_t>(value);
}
