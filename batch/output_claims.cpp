/*
 * Remembers which input took each output, in an open-addressed hash table with linear probing.
 * claim grows the table if needed, then finds the slot by digest and fills it; inputOf follows the
 * same probe. Outputs are compared by digest alone, so two names with equal digests count as one
 * output.
 */
#include "batch/output_claims.h"

#include <functional>

namespace cals::batch {

namespace {

// 0 marks an empty slot, so no digest is 0.
std::uint64_t digestOf(std::string_view output) {
    const std::uint64_t digest = std::hash<std::string_view>{}(output);
    return digest == 0 ? 1 : digest;
}

}  // namespace

std::size_t OutputClaims::slotOf(std::uint64_t digest) const {
    // The mask works because the size is a power of two: 1024 at first, then doubled. The probe
    // ends because claim keeps at least half of the slots empty.
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = static_cast<std::size_t>(digest) & mask;
    while (slots_[slot].digest != 0 && slots_[slot].digest != digest) slot = (slot + 1) & mask;
    return slot;
}

std::optional<std::string_view> OutputClaims::inputOf(std::string_view output) const {
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[slotOf(digestOf(output))];
    if (slot.digest == 0) return std::nullopt;
    // The view points into names_, so a later claim can leave it dangling.
    return std::string_view(names_.c_str() + slot.name);
}

bool OutputClaims::claim(std::string_view output, std::string_view input) {
    // At most half full, so that a probe ends soon.
    if (2 * (used_ + 1) > slots_.size()) grow();
    const std::uint64_t digest = digestOf(output);
    Slot& slot = slots_[slotOf(digest)];
    if (slot.digest != 0) return false;
    slot.digest = digest;
    slot.name = names_.size();
    names_.append(input);
    names_.push_back('\0');
    ++used_;
    return true;
}

void OutputClaims::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : 2 * old.size(), Slot{});
    for (const Slot& slot : old) {
        if (slot.digest != 0) slots_[slotOf(slot.digest)] = slot;
    }
}

}  // namespace cals::batch
