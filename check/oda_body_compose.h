// Composes a Type 2 body in memory, as the saver writes it, around coded tiles given whole:
// the document and raster preambles, the tile index and the tile sequence. A salvage keeps
// the tiles that decode byte for byte and puts white ones where tiles were damaged.
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> composeOdaBody(int32_t width, int32_t height, int32_t resolution,
                                    const std::vector<std::vector<uint8_t>>& tiles);
