// What an input means to each fuzz target and what must hold after it has run. The fuzz targets
// call these functions, and the ordinary tests replay kept inputs through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace harness {

// Each harness returns an empty string when everything held, otherwise what did not.
using Harness = std::string (*)(const uint8_t* data, std::size_t size);

struct NamedHarness {
    const char* name;  // also the folder of its seeds and kept inputs
    Harness run;
};

// With the test doubles of the host services (in-memory files, scripted codec, counting
// memory).
std::string runInfoInput(const uint8_t* data, std::size_t size);
std::string runCalsHeaderInput(const uint8_t* data, std::size_t size);
std::string runCalsTiledInput(const uint8_t* data, std::size_t size);
std::string runG4TileInput(const uint8_t* data, std::size_t size);
constexpr NamedHarness doublesHarnesses[] = {
    {"flt_info", runInfoInput},
    {"cals_header", runCalsHeaderInput},
    {"cals_tiled", runCalsTiledInput},
    {"g4tile", runG4TileInput},
};

// With our host platform (files on disk, the real codec service).
std::string runLoadInput(const uint8_t* data, std::size_t size);
// A bitmap made of the input (size, format and orientation from its first 6 bytes), saved and
// loaded back.
std::string runRoundTripInput(const uint8_t* data, std::size_t size);
constexpr int32_t roundTripLargestSide = 1100;
// The Group 4 codec alone.
std::string runDecodeInput(const uint8_t* data, std::size_t size);
// A check, a repair and a salvage of the input, through the C API of calsfilter_check.h.
std::string runCheckInput(const uint8_t* data, std::size_t size);
constexpr NamedHarness platformHarnesses[] = {
    {"flt_load", runLoadInput},
    {"round_trip", runRoundTripInput},
    {"g4_decode", runDecodeInput},
    {"check", runCheckInput},
};

// The public API on memory (libcalsfilter's own file calls and codec service).
std::string runApiInput(const uint8_t* data, std::size_t size);
// The public facts' calls on arrays: a viewPerspective, width and height (16-bit little-endian,
// modulo factsLargestSide, plus 1), a threshold (0: the default, else the byte plus 1) and row
// padding (modulo 8) in the first bytes, then gray levels, repeated to fill the page.
std::string runFactsInput(const uint8_t* data, std::size_t size);
constexpr std::size_t factsInputPrefix = 7;
constexpr int32_t factsLargestSide = 700;
constexpr NamedHarness apiHarnesses[] = {
    {"public_api", runApiInput},
    {"facts", runFactsInput},
};

// The leading bytes of a decoder input: width and height as two 16-bit little-endian values
// (taken modulo 4096, plus 1) and the bytes of row padding beyond the least stride (modulo 8).
constexpr std::size_t decodeInputPrefix = 5;
constexpr int32_t decodeLargestSide = 4096;

// The pixel limit and the thread count that the load harness asks of the codec service.
constexpr int32_t harnessPixelLimit = 1 << 24;
constexpr int32_t harnessThreads = 1;

}  // namespace harness
