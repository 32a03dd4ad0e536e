#include <vector>

#include "codec/decode_loop.h"
#include "codec/decode_variants.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define G4_DECODER_HAS_LZCNT_BUILD 1
#else
#define G4_DECODER_HAS_LZCNT_BUILD 0
#endif

namespace g4 {
namespace variants {

Status decodePortable(const uint8_t* data, std::size_t size, int32_t width, int32_t height,
                      uint8_t* pixels, std::size_t stride, DecodeProgress* progress) {
    return decodeImage<true>(data, size, width, height, pixels, stride, progress);
}

#if G4_DECODER_HAS_LZCNT_BUILD

__attribute__((target("lzcnt"))) Status decodeCountingLeadingZeros(const uint8_t* data,
                                                                   std::size_t size, int32_t width,
                                                                   int32_t height, uint8_t* pixels,
                                                                   std::size_t stride,
                                                                   DecodeProgress* progress) {
    return decodeImage<true>(data, size, width, height, pixels, stride, progress);
}

bool processorCountsLeadingZeros() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) == 0) return false;
    constexpr unsigned lzcntBit = 1u << 5;  // extended features, ECX: LZCNT (ABM)
    return (ecx & lzcntBit) != 0;
}

#else

Status decodeCountingLeadingZeros(const uint8_t* data, std::size_t size, int32_t width,
                                  int32_t height, uint8_t* pixels, std::size_t stride,
                                  DecodeProgress* progress) {
    return decodeImage<true>(data, size, width, height, pixels, stride, progress);
}

bool processorCountsLeadingZeros() {
    return false;
}

#endif

}  // namespace variants

Status decode(const uint8_t* data, std::size_t size, int32_t width, int32_t height, uint8_t* pixels,
              std::size_t stride, DecodeProgress* progress) {
    static const bool countsLeadingZeros = variants::processorCountsLeadingZeros();
    return countsLeadingZeros
               ? variants::decodeCountingLeadingZeros(data, size, width, height, pixels, stride,
                                                      progress)
               : variants::decodePortable(data, size, width, height, pixels, stride, progress);
}

Status decode(const uint8_t* data, std::size_t size, int32_t width, int32_t height, uint8_t* pixels,
              std::size_t stride) {
    return decode(data, size, width, height, pixels, stride, nullptr);
}

Status check(const uint8_t* data, std::size_t size, int32_t width, int32_t height,
             DecodeProgress* progress) {
    if (progress) *progress = DecodeProgress{};
    if ((data == nullptr && size != 0) || width <= 0 || height <= 0) return statusBadArguments;
    std::vector<uint8_t> row(static_cast<std::size_t>(width + 7) / 8);
    return decodeRows<true>(data, size, width, height, row.data(), 0, progress);
}

Status check(const uint8_t* data, std::size_t size, int32_t width, int32_t height) {
    return check(data, size, width, height, nullptr);
}

}  // namespace g4
