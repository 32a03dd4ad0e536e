// The walk over the tile table of a Group 4 tile file, which places each entry in its
// tile's slot.
#pragma once

#include <bitset>
#include <cstdint>

#include "g4tile/g4tile_format.h"

// Older writers number the table entries in different ways: by position (every number 0),
// by tile index, or by index modulo 256. The walk places each entry in its tile's slot.
class TileTableWalk {
  public:
    explicit TileTableWalk(uint32_t tileCount) : tileCount_(tileCount) {}

    // The slot for the entry at `position` carrying `tileNumber` (already below the count).
    uint32_t chooseSlot(uint32_t position, uint32_t tileNumber) {
        uint32_t slot = tileNumber;
        if (!numbered_) {
            if (tileNumber == 0) {
                slot = position;
            } else {
                numbered_ = true;
            }
        }
        // A number seen again stands for the tile 256 further on, once, while that one is free.
        const uint32_t further = slot + 256;
        if (placed_[slot] && further < tileCount_ && !placed_[further]) slot = further;
        placed_[slot] = true;
        return slot;
    }

  private:
    uint32_t tileCount_;
    bool numbered_ = false;
    std::bitset<g4TileMaxCount> placed_;
};
