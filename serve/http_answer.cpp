/*
 * Converts between seconds since 1970 and the GMT date text of HTTP headers, with the same format
 * string in both directions.
 */
#include "serve/http_answer.h"

#include <ctime>

namespace cals::serve {

std::string httpDate(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[64];
    const std::size_t length =
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return std::string(text, length);
}

bool parseHttpDate(const std::string& text, int64_t& seconds) {
    std::tm parts{};
    const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    if (end == nullptr || *end != '\0') return false;
    // timegm reads the parts as UTC; mktime would shift them by the local zone.
    seconds = static_cast<int64_t>(timegm(&parts));
    return true;
}

}  // namespace cals::serve
