// g4::decode and g4::check: the build of the decoder that this processor runs best, chosen
// when first called.
#include "codec/decode_variants.h"
#include "codec/g4codec.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define G4_DECODER_ASKS_CPUID 1
#else
#define G4_DECODER_ASKS_CPUID 0
#endif

namespace g4 {
namespace variants {

bool processorCountsLeadingZeros() {
#if G4_DECODER_ASKS_CPUID
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid returns 0 when the processor does not offer this extended leaf; ecx then holds
    // no answer, and the portable build is the one to use.
    if (__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) == 0) return false;
    constexpr unsigned lzcntBit = 1u << 5;  // extended features, ECX: LZCNT (ABM)
    // A wrong yes would not fail loudly: processors without LZCNT run its encoding as BSR, which
    // gives the index of the highest set bit instead of a count of zeros.
    return (ecx & lzcntBit) != 0;
#else
    return false;
#endif
}

}  // namespace variants

Status decode(const uint8_t* data, std::size_t size, int32_t width, int32_t height, uint8_t* pixels,
              std::size_t stride, DecodeProgress* progress) {
    // Initialised once, even when several threads make the first call together; later calls only
    // read the flag.
    static const bool countsLeadingZeros = variants::processorCountsLeadingZeros();
    return countsLeadingZeros
               ? variants::decodeCountingLeadingZeros(data, size, width, height, pixels, stride,
                                                      progress)
               : variants::decodePortable(data, size, width, height, pixels, stride, progress);
}

Status decode(const uint8_t* data, std::size_t size, int32_t width, int32_t height, uint8_t* pixels,
              std::size_t stride) {
    // The null progress reaches the chosen build unchanged, so each build has to accept it.
    return decode(data, size, width, height, pixels, stride, nullptr);
}

Status check(const uint8_t* data, std::size_t size, int32_t width, int32_t height,
             DecodeProgress* progress) {
    // Takes the portable build on every processor, without consulting the flag that decode keeps.
    return variants::checkPortable(data, size, width, height, progress);
}

Status check(const uint8_t* data, std::size_t size, int32_t width, int32_t height) {
    return check(data, size, width, height, nullptr);
}

}  // namespace g4
