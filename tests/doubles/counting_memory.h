// Test double of the filter's working memory: counts what is obtained and released, and can
// make the n-th request fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace doubles {

class CountingMemory {
  public:
    void reset() { *this = CountingMemory(); }
    // Request number n (1-based, counted since reset) fails.
    void failRequest(int32_t n) { failing_ = n; }
    int32_t requests() const { return requests_; }
    int32_t outstanding() const { return outstanding_; }

    void* obtain(std::size_t bytes);
    void release(void* memory);

  private:
    int32_t requests_ = 0;
    int32_t failing_ = 0;
    int32_t outstanding_ = 0;
};

CountingMemory& memory();

}  // namespace doubles
