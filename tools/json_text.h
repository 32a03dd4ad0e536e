// Text set into JSON. File names are bytes, not always UTF-8: a byte that is not part of valid
// UTF-8 is written as the escape of a lone low surrogate, U+DC80 to U+DCFF, the form that
// Python's "surrogateescape" reads back into the same byte. The output is always valid JSON.
#pragma once

#include <cstddef>
#include <string>

// The length of the valid UTF-8 sequence at text[at], or 0 when there is none.
std::size_t utf8Length(const std::string& text, std::size_t at);

// text as a quoted JSON string.
std::string jsonString(const std::string& text);
