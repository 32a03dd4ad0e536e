// Which kind of CALS file is at hand.
#pragma once

#include <cstdint>

using CalsKind = int32_t;

constexpr CalsKind calsKindTiled = 0;     // Type 2: text header, then the ODA tiled body
constexpr CalsKind calsKindOdaAlone = 1;  // the ODA document alone, first byte 0xA0
constexpr CalsKind calsKindType1 = 2;     // Type 1: text header, then one Group 4 stream
