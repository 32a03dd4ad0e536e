// Holds every build of the fast Group 4 decoder to the reference decoder on one stream: the
// tests and the decode fuzz target both ask it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/g4codec.h"

namespace differential {

// What a decoder made of a stream.
struct Outcome {
    g4::Status status = g4::statusOk;
    g4::DecodeProgress progress;
};

// Decodes the stream with the reference decoder and with each fast build this processor runs,
// each into rows of `stride` bytes (at least the row's bytes), and checks it with g4::check.
// Returns an empty string when all give the same result, the same progress and the same bytes
// (the row padding left alone alike), else what differs. `reference`, if given, receives the
// reference decoder's outcome.
std::string compareWithReference(const uint8_t* data, std::size_t size, int32_t width,
                                 int32_t height, std::size_t stride, Outcome* reference = nullptr);

}  // namespace differential
