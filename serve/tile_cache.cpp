/*
 * A hash map gives each tile's bytes and its place in a recency list, so neither a hit nor an
 * eviction has to search the list.
 */
#include "serve/tile_cache.h"

namespace cals::serve {

TileBytes TileCache::find(const TileKey& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    // splice() relinks the node itself, so the iterator stored in the entry stays valid.
    order_.splice(order_.begin(), order_, found->second.place);
    return found->second.bytes;
}

void TileCache::keep(const TileKey& key, TileBytes bytes) {
    const std::size_t size = bytes->size();
    // Such a tile would empty the cache and still not fit.
    if (size > budget_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.count(key) != 0) return;
    while (held_ + size > budget_ && !order_.empty()) {
        auto oldest = entries_.find(order_.back());
        held_ -= oldest->second.bytes->size();
        entries_.erase(oldest);
        order_.pop_back();
    }
    order_.push_front(key);
    entries_.emplace(key, Entry{std::move(bytes), order_.begin()});
    held_ += size;
}

}  // namespace cals::serve
