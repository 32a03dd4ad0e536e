// Repairs the header of a Group 4 tile file in memory: writes the header that a writer of its
// image stores, mending what the file itself proves (a width rounded down that the tables are
// laid out past, fields that carry nothing for loading, where the tile data begins when the
// tile table gives it), and copies the tile table and the tiles byte for byte. Refuses what
// cannot be proven: the pixels are never guessed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "check/file_check.h"
#include "check/file_repair.h"

// `check` is the check of the same bytes, which found a Group 4 tile file.
RepairOutcome repairG4TileFileData(const uint8_t* data, std::size_t size,
                                   const RepairOptions& options, const FileCheck& check);
