// Where a public call reads from: a path it opens or a block of memory, bound to a file service
// handle together with the call's codec for as long as the call runs.
#pragma once

#include <cstddef>
#include <memory>

#include "api/codec.h"
#include "api/memory_streams.h"
#include "api/stream_handles.h"
#include "api/system_file_stream.h"

namespace cals {

class BoundSource {
  public:
    // A file to read; result() tells whether it opened.
    BoundSource(const char* path, Codec& codec);
    // A block of memory, read in place.
    BoundSource(const void* data, std::size_t size, Codec& codec);
    // CALS_OK, or why no handle could be given.
    int result() const { return result_; }
    int32_t handle() const { return binding_ ? binding_->handle() : -1; }

  private:
    void bind(Codec& codec);
    std::unique_ptr<ByteStream> stream_;
    std::unique_ptr<StreamBinding> binding_;
    int result_;
};

}  // namespace cals
