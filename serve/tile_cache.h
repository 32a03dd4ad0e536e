// Decoded and averaged tiles, kept within a budget of bytes; the least recently used go first.
// Shared by every request thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace cals::serve {

struct TileKey {
    uint64_t page;  // a number no other opened page has had
    int32_t level;  // -1: stored bits; 0 and up: gray at 1 / 2^level
    int32_t across, down;
    bool operator==(const TileKey& other) const {
        return page == other.page && level == other.level && across == other.across &&
               down == other.down;
    }
};

using TileBytes = std::shared_ptr<const std::vector<uint8_t>>;

class TileCache {
  public:
    explicit TileCache(std::size_t budgetBytes) : budget_(budgetBytes) {}

    TileBytes find(const TileKey& key);
    void keep(const TileKey& key, TileBytes bytes);

  private:
    struct KeyHash {
        std::size_t operator()(const TileKey& key) const {
            uint64_t h = key.page * 0x9E3779B97F4A7C15ull;
            h ^= (static_cast<uint64_t>(static_cast<uint32_t>(key.level)) << 48) ^
                 (static_cast<uint64_t>(static_cast<uint32_t>(key.across)) << 24) ^
                 static_cast<uint64_t>(static_cast<uint32_t>(key.down));
            return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ull);
        }
    };
    using Order = std::list<TileKey>;
    struct Entry {
        TileBytes bytes;
        Order::iterator place;
    };

    mutable std::mutex mutex_;
    std::size_t budget_;
    std::size_t held_ = 0;
    Order order_;  // most recent first
    std::unordered_map<TileKey, Entry, KeyHash> entries_;
};

}  // namespace cals::serve
