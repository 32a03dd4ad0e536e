// Salvage: what a damaged file still holds. The rows of a Type 1 page before its stream
// breaks, and every tile of a tiled file that decodes; the rest white, and findings that say
// where the data broke and how much was kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "check/file_check.h"
#include "check/findings.h"

struct SalvagedImage {
    int32_t width = 0, height = 0, resolution = 0;
    int32_t viewPerspective = 0;
    std::size_t stride = 0;       // (width + 7) / 8, rounded up to 4 bytes
    std::vector<uint8_t> pixels;  // 1 = black, most significant bit first, top row first
    // The text records as a load reads them (keyword, value); none without a text header.
    std::vector<std::pair<std::string, std::string>> records;
};

struct SalvageOutcome {
    int32_t result = 1;
    Findings findings;
    SalvagedImage image;
    std::vector<bool> tileKept;  // tiled files: for each tile, whether it decoded
    int32_t rowsKept = 0;        // Type 1: the rows before the stream breaks
};

// `check` is what checkFileData found in the same data.
SalvageOutcome salvageFileData(const uint8_t* data, std::size_t size, const FileCheck& check);

// The coded body of a salvaged CALS file: a new Group 4 stream for a Type 1 page; for Type 2 a
// body whose kept tiles are copied as they were and whose lost tiles are white.
std::vector<uint8_t> encodeSalvagedBody(const SalvageOutcome& salvage, const FileCheck& check,
                                        const uint8_t* data);
