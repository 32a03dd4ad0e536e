/*
 * Quotes arbitrary bytes as a JSON string. jsonString walks the text and asks utf8Length at each
 * position whether a valid sequence starts there; valid ones are copied whole, apart from the
 * characters it escapes, and other bytes are escaped singly.
 */
#include "tools/json_text.h"

#include <cstdio>

std::size_t utf8Length(const std::string& text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    // The lead byte sets the length. 0xC0 and 0xC1 could start only overlong forms and 0xF5
    // upwards only values that are too large, so they give 0, as a stray continuation byte does.
    std::size_t length = first < 0x80                     ? 1
                         : first >= 0xC2 && first <= 0xDF ? 2
                         : first >= 0xE0 && first <= 0xEF ? 3
                         : first >= 0xF0 && first <= 0xF4 ? 4
                                                          : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    }
    const unsigned char second = length > 1 ? byte(at + 1) : 0;
    // Overlong forms, surrogates and values beyond U+10FFFF.
    if ((first == 0xE0 && second < 0xA0) || (first == 0xED && second > 0x9F) ||
        (first == 0xF0 && second < 0x90) || (first == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

namespace {

void appendEscape(std::string& quoted, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", value);
    quoted += escape;
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        std::size_t length = utf8Length(text, at);
        if (length == 0) {
            appendEscape(quoted, 0xDC00u + c);
            ++at;
        } else if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
            ++at;
        } else if (c < 0x20 || c == 0x7F) {
            appendEscape(quoted, c);
            ++at;
        } else {
            quoted.append(text, at, length);
            at += length;
        }
    }
    return quoted + "\"";
}
