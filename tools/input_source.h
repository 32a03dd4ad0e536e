// An input as the readers take it: a file that can seek is read by its own name; standard input
// ("-") and any input that cannot seek (a pipe, a FIFO, a process substitution) are read once,
// whole, into a memory file, which the readers then open by its /proc/self/fd name.
#pragma once

#include <cstdint>
#include <string>

#include "tools/outcome.h"

class InputSource {
  public:
    InputSource() = default;
    ~InputSource();
    InputSource(const InputSource&) = delete;
    InputSource& operator=(const InputSource&) = delete;

    // byteLimit: the most bytes taken from an input that is read into memory. An input that
    // was not named but found (a batch's walk) is read only when it is a regular file: it is
    // opened without waiting, so that a FIFO put in its place meanwhile never blocks.
    enum class Found { named, byWalk };
    Outcome open(const std::string& name, uint64_t byteLimit, Found found = Found::named);
    // The name that the readers open.
    const std::string& readPath() const { return readPath_; }

  private:
    Outcome readIntoMemory(int from, uint64_t byteLimit);
    Outcome holdRegularFile(const std::string& name);

    std::string readPath_;
    int memoryFile_ = -1;
    int heldFile_ = -1;  // a walk's input, read through this descriptor
};

// The most bytes that an image within maxPixels (0: the codec's default) can take in any of
// the formats read, for inputs held in memory.
uint64_t inputByteLimit(int64_t maxPixels);
