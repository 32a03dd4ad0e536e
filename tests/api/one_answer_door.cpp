// The C++ door of the one-answer table: each file named on the command line identified and
// loaded through the cals:: wrapper, one JSON line per file on standard output:
//   {"file": NAME, "size": [W, H], "dpi": [X, Y], "view": V, "loaded": [W, H, V],
//    "records": {KEYWORD: VALUE, ...}, "rows": CRC}     or     {"file": NAME, "error": CODE}
// "loaded" is what the load gave, the rest is the identification; "rows" is a RowDigest.
#include <cstdint>
#include <cstdio>
#include <string>

#include "calsfilter/calsfilter.hpp"
#include "tests/support/row_digest.h"

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string answerFor(const std::string& path, const test_support::RowDigest& digest) {
    const std::string file = "{\"file\": " + quoted(path);
    try {
        const cals::Info info = cals::identify(path);
        const cals::Image image = cals::load(path);
        std::string records;
        for (const cals::Record& record : image.records()) {
            records += (records.empty() ? "" : ", ") + quoted(record.keyword) + ": " +
                       quoted(record.value);
        }
        const uint32_t rows =
            digest.ofRows(image.pixels(), static_cast<std::size_t>(image.stride()), image.width(),
                          image.height());
        return file + ", \"size\": [" + std::to_string(info.width) + ", " +
               std::to_string(info.height) + "], \"dpi\": [" + std::to_string(info.x_dpi) + ", " +
               std::to_string(info.y_dpi) +
               "], \"view\": " + std::to_string(info.view_perspective) + ", \"loaded\": [" +
               std::to_string(image.width()) + ", " + std::to_string(image.height()) + ", " +
               std::to_string(image.viewPerspective()) + "], \"records\": {" + records +
               "}, \"rows\": " + std::to_string(rows) + "}";
    } catch (const cals::Error& error) {
        return file + ", \"error\": " + std::to_string(error.code()) + "}";
    }
}

}  // namespace

int main(int argc, char** argv) {
    const test_support::RowDigest digest;
    for (int i = 1; i < argc; ++i) std::printf("%s\n", answerFor(argv[i], digest).c_str());
    return 0;
}
