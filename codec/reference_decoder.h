// A plain Group 4 (ITU-T T.6) decoder, written to be read, not to be fast: one code at a time,
// one changing element at a time, in the steps that T.6 describes. It gives what g4::decode
// gives on every stream, whole or damaged: the same pixels, the same result and the same
// DecodeProgress. The tests and the fuzzer hold the fast decoder's builds to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/g4codec.h"

namespace g4 {
namespace reference {

// As g4::decode with progress; `progress` may be null.
Status decode(const uint8_t* data, std::size_t size, int32_t width, int32_t height, uint8_t* pixels,
              std::size_t stride, DecodeProgress* progress);

}  // namespace reference
}  // namespace g4
