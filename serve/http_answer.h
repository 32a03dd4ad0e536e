// What the server answers one request with, before it goes to libmicrohttpd.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cals::serve {

struct HttpAnswer {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<uint8_t> body;
    std::vector<std::pair<std::string, std::string>> headers;

    void setText(const std::string& text) { body.assign(text.begin(), text.end()); }
    void header(const std::string& name, const std::string& value) {
        headers.emplace_back(name, value);
    }
};

// The HTTP date of a time in seconds since 1970, as in Last-Modified.
std::string httpDate(int64_t seconds);
// The seconds of an HTTP date (IMF-fixdate); false for another form.
bool parseHttpDate(const std::string& text, int64_t& seconds);

}  // namespace cals::serve
