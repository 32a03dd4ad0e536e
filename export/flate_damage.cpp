#include "export/flate_damage.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace cals::exports {

namespace {

// What a stream may give past its image's bytes (a few rows of padding) and still be read to
// its end.
constexpr std::size_t slack = 64 * 1024;

}  // namespace

bool flateDataIsDamaged(const uint8_t* data, std::size_t size, std::size_t used, std::string& why) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    std::vector<uint8_t> discarded(64 * 1024);
    const std::size_t bound = used + slack;
    std::size_t given = 0;
    int status = Z_OK;
    std::size_t left = size;
    const uint8_t* next = data;
    while (status == Z_OK && given <= bound) {
        if (stream.avail_in == 0) {
            if (left == 0) break;  // cut short: no more input before the stream's end
            const auto chunk = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
            stream.next_in = const_cast<Bytef*>(next);
            stream.avail_in = chunk;
            next += chunk;
            left -= chunk;
        }
        stream.next_out = discarded.data();
        stream.avail_out = static_cast<uInt>(discarded.size());
        status = inflate(&stream, Z_NO_FLUSH);
        given += discarded.size() - stream.avail_out;
        if (status == Z_BUF_ERROR && stream.avail_in == 0) status = Z_OK;
    }
    const bool damaged = status == Z_DATA_ERROR || status == Z_NEED_DICT;
    if (damaged) why = stream.msg != nullptr ? stream.msg : "damaged data";
    inflateEnd(&stream);
    return damaged;
}

}  // namespace cals::exports
