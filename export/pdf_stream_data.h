// A PDF stream's decoded data, read no further than its reader needs: a few bytes of a stream
// may inflate to gigabytes (Flate behind Flate multiplies), so the decoding stops at the bytes
// the image can use instead of running through all that the filters give.
#pragma once

#include <qpdf/Constants.h>

#include <cstddef>
#include <cstdint>
#include <qpdf/QPDFObjectHandle.hh>
#include <vector>

namespace cals::exports {

enum class StreamRead {
    whole,       // the stream decoded to its end, within the limit
    cut,         // it holds more than the limit: `data` has the first `limit` bytes
    broken,      // a filter failed on the way: `data` has the bytes decoded before
    unfiltered,  // a filter is not one qpdf undoes at `level`: `data` is empty
};

// Decodes `stream` at `level` into `data`, keeping at most `limit` bytes; the decoding
// stops as soon as a byte beyond the limit comes.
StreamRead readStreamData(QPDFObjectHandle stream, qpdf_stream_decode_level_e level,
                          std::size_t limit, std::vector<uint8_t>& data);

}  // namespace cals::exports
