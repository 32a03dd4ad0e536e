#include "codec/g4codec.h"

// Placeholder until this routine is built.
namespace g4 {
Status decode(const uint8_t*, std::size_t, int32_t, int32_t, uint8_t*, std::size_t) { return statusBadArguments; }
}  // namespace g4
