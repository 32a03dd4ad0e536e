// The library reads what a repair mends without a guess: where the filter's strict reader
// refuses a file's text header, the file is read through the standard header that a repair
// composes from a lenient reading of it, its coded data where it lies. The file is never
// changed; the call says what was unusual (cals_last_warning_message).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "io/byte_stream.h"

namespace cals {

// The file as a repair would write it: the composed 2048-byte header, then the file's bytes
// from `bodyOffset` on. Read only.
class MendedHeaderStream final : public ByteStream {
  public:
    MendedHeaderStream(ByteStream& file, std::vector<uint8_t> header, int64_t bodyOffset);
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void* buffer, int32_t count) override;
    int32_t seek(int32_t offset, int32_t origin) override;
    // A position in this stream behind the header, as a position in the file.
    int64_t fileOffsetOf(int64_t offset) const;

  private:
    ByteStream& file_;
    std::vector<uint8_t> header_;
    int64_t bodyOffset_;
    int64_t position_ = 0;
};

// Runs `read` over the file; where it fails and the strict reader refuses the file's text
// header, runs it again over the mended header, if a repair mends it without a guess, and
// records the warning when that succeeds. `mended` (may be null) is told of the mended stream
// before the second run. The result is the strict run's unless the mended run succeeds or
// fails later than the header.
int readLeniently(ByteStream& file, const std::function<int(ByteStream&)>& read,
                  const MendedHeaderStream** mended = nullptr);

}  // namespace cals
