// The outputs that a batch has handed out, and the input that took each: what a plan of millions
// of files must remember to refuse a second input for one output. An output is kept as a 64-bit
// digest of its name (its path is not kept), the inputs' names in one block of text: 32 to 64
// bytes and the input's name for each output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cals::batch {

class OutputClaims {
  public:
    // The input that took `output` first, if one did.
    std::optional<std::string_view> inputOf(std::string_view output) const;

    // Records that `input` takes `output`; false (and nothing recorded) when one took it already.
    bool claim(std::string_view output, std::string_view input);

  private:
    struct Slot {
        std::uint64_t digest = 0;  // 0: empty
        std::size_t name = 0;      // where the input's name begins in names_
    };
    std::size_t slotOf(std::uint64_t digest) const;
    void grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::string names_;  // every input's name, each ended by a NUL
};

}  // namespace cals::batch
