/*
 * Makes text harmless to show on a terminal by walking it one UTF-8 character at a time, copying
 * printable ones and passing the bytes of the others to appendEscape. shownOn applies this only
 * where the descriptor is a terminal.
 */
#include "tools/terminal_text.h"

#include <unistd.h>

#include <cstdio>

#include "tools/json_text.h"

namespace {

void appendEscape(std::string& shown, unsigned char byte) {
    static const char named[] = "\a\b\t\n\v\f\r";
    static const char letters[] = "abtnvfr";
    // The bound leaves out the literal's ending zero, so a zero byte goes on to the octal form,
    // \000.
    for (std::size_t i = 0; i + 1 < sizeof named; ++i) {
        if (byte == static_cast<unsigned char>(named[i])) {
            shown += '\\';
            shown += letters[i];
            return;
        }
    }
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", byte);
    shown += octal;
}

// U+0080 to U+009F, the C1 controls, in UTF-8: C2 80 to C2 9F.
bool isControlSequence(const std::string& text, std::size_t at, std::size_t length) {
    // The second byte of a valid pair is at least 0x80, so only the upper bound is tested.
    return length == 2 && static_cast<unsigned char>(text[at]) == 0xC2 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

}  // namespace

std::string escapeControls(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = utf8Length(text, at);
        if (length == 0 || byte < 0x20 || byte == 0x7F) {
            appendEscape(shown, byte);
            // One byte only, so the next one is judged afresh.
            ++at;
        } else if (isControlSequence(text, at, length)) {
            // C2 9B becomes \302\233.
            for (std::size_t i = 0; i < length; ++i)
                appendEscape(shown, static_cast<unsigned char>(text[at + i]));
            at += length;
        } else {
            shown.append(text, at, length);
            at += length;
        }
    }
    return shown;
}

std::string shownOn(int descriptor, const std::string& text) {
    return isatty(descriptor) != 0 ? escapeControls(text) : text;
}
