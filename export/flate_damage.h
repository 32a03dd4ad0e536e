// Whether Flate data was cut short or is damaged: qpdf gives what it inflates either way and
// says nothing of damage inside the data, and deflate runs on after damage, so only zlib's own
// reading of the stream (its codes, then its check value) can tell the two apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cals::exports {

// True when zlib finds the stream (zlib format, as PDF's FlateDecode holds it) damaged, with
// zlib's words in `why`; false for data that is whole or only cut short, and for a stream that
// gives more than `used` bytes and a little slack, which is not read to its end (no more is
// inflated than its reader would, however much the stream holds).
bool flateDataIsDamaged(const uint8_t* data, std::size_t size, std::size_t used, std::string& why);

}  // namespace cals::exports
