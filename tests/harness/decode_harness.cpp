// The Group 4 decoder on arbitrary bytes and image sizes. Every fast build must give what the
// reference decoder gives (rows, result and progress), and a decoded image must survive
// encoding and decoding again unchanged.
#include <vector>

#include "codec/g4codec.h"
#include "tests/harness/harness_checks.h"
#include "tests/harness/harnesses.h"
#include "tests/support/decoder_differential.h"

namespace harness {
namespace {

// Reads two little-endian bytes as a side from 1 to 4096; the added 1 rules out an empty image.
// Bytes FF 0F give 4095 + 1 = 4096, while 00 10 wrap round to 1.
int32_t sideFrom(const uint8_t* bytes) {
    return 1 + (bytes[0] | bytes[1] << 8) % decodeLargestSide;
}

// Compares only the pixels within the width. Spare bits of a row's last byte and the padding up to
// the stride may differ, as they are no part of the image.
bool sameRows(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t width,
              int32_t height, std::size_t stride) {
    std::size_t wholeBytes = static_cast<std::size_t>(width / 8);
    // Keeps the leftover pixels of a row: for a width of 12, 0xFF00 >> 4 is 0x0FF0, cut to 0xF0,
    // the upper four bits. A width of whole bytes gives 0, and the byte after them is then not
    // read; with the least stride it would lie beyond the buffer in the last row.
    uint8_t lastMask = static_cast<uint8_t>(0xFF00 >> (width % 8));
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* left = a.data() + static_cast<std::size_t>(row) * stride;
        const uint8_t* right = b.data() + static_cast<std::size_t>(row) * stride;
        for (std::size_t i = 0; i < wholeBytes; ++i) {
            if (left[i] != right[i]) return false;
        }
        if (lastMask && ((left[wholeBytes] ^ right[wholeBytes]) & lastMask)) return false;
    }
    return true;
}

}  // namespace

std::string runDecodeInput(const uint8_t* data, std::size_t size) {
    Findings findings;
    if (size < decodeInputPrefix) return findings.text();
    int32_t width = sideFrom(data);
    int32_t height = sideFrom(data + 2);
    // The least stride for the width plus 0 to 7 bytes: width 12 with 3 of padding gives 2 + 3 =
    // 5.
    std::size_t stride = static_cast<std::size_t>(width + 7) / 8 + data[4] % 8;
    const uint8_t* code = data + decodeInputPrefix;
    std::size_t codeSize = size - decodeInputPrefix;
    const std::string differences =
        differential::compareWithReference(code, codeSize, width, height, stride);
    findings.require(differences.empty(), "the decoders differ: " + differences);
    // The exact size, so that a write beyond the last row is caught.
    std::vector<uint8_t> pixels(stride * static_cast<std::size_t>(height));
    g4::Status status = g4::decode(code, codeSize, width, height, pixels.data(), stride);
    findings.require(status == g4::statusOk || status == g4::statusInvalidCode ||
                         status == g4::statusRunPastLineEnd || status == g4::statusDataEndedEarly ||
                         status == g4::statusUncompressedMode,
                     "unexpected decoder result " + std::to_string(status));
    // Arbitrary bytes may rightly be refused, so only a complete image goes on to the encoder.
    if (status != g4::statusOk) return findings.text();

    std::vector<uint8_t> again;
    g4::Status encoded = g4::encode(pixels.data(), stride, width, height, again);
    findings.require(encoded == g4::statusOk,
                     "a decoded image does not encode: " + std::to_string(encoded));
    if (encoded != g4::statusOk) return findings.text();
    std::vector<uint8_t> redecoded(pixels.size());
    g4::Status second =
        g4::decode(again.data(), again.size(), width, height, redecoded.data(), stride);
    findings.require(second == g4::statusOk,
                     "our own code does not decode: " + std::to_string(second));
    // When the second decoding fails, the line above has reported it; its rows are then not
    // compared.
    findings.require(second != g4::statusOk || sameRows(pixels, redecoded, width, height, stride),
                     "encoding and decoding changed the image");
    return findings.text();
}

}  // namespace harness
