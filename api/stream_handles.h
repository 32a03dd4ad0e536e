// File service handles for the streams of the library's calls. The format modules read and
// write through file service handles; a call gives its stream (memory, or a file it opened) and
// its codec a handle for as long as it runs, and the library's file service and codec service
// find them by it. Handles of the system's files are never in this range.
#pragma once

#include <cstdint>

#include "api/byte_stream.h"
#include "api/codec.h"

namespace cals {

struct BoundStream {
    ByteStream* stream;
    Codec* codec;
};

// Gives `stream` and `codec` a handle until the binding is destroyed.
class StreamBinding {
  public:
    StreamBinding(ByteStream& stream, Codec& codec);
    ~StreamBinding();
    StreamBinding(const StreamBinding&) = delete;
    StreamBinding& operator=(const StreamBinding&) = delete;
    // -1 when no handle could be given (all are taken, or memory ran out).
    int32_t handle() const { return handle_; }

  private:
    int32_t handle_;
};

// Whether `handle` belongs to a binding, and what it binds.
bool findBoundStream(int32_t handle, BoundStream* bound);

}  // namespace cals
