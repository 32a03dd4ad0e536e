// The CALS orientation (rorient) that each viewPerspective stands for, in numbers and words.
#pragma once

#include <cstdint>
#include <string>

// "000,270" for 0, ... ; "none" for 6 and for values outside 0 to 8.
std::string rorientText(int32_t viewPerspective);

// How the stored rows run on the upright page, e.g. "pel path left to right, lines top to
// bottom (upright)".
std::string orientationWords(int32_t viewPerspective);
