// Test double of the host file service: files held in memory, every call logged, and any
// chosen call made to fail or to come back short.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace doubles {

enum class FileOperation { open, close, read, write, seek };

struct FileCall {
    FileOperation operation;
    int32_t file;    // handle (open: the handle returned)
    int32_t count;   // read, write: bytes asked; seek: offset; open: flags
    int32_t origin;  // seek: origin; open: mode
    int32_t result;
    int64_t positionBefore;
    bool byCodec = false;  // made by the scripted codec (tests/doubles/scripted_codec.h)
};

enum class Fault {
    fail,   // the call fails: open gives -1, read/write/seek give -1
    short_  // read and write transfer one byte less than asked (open, close, seek: fail)
};

class MemoryFiles {
  public:
    void reset();

    void put(const std::string& name, std::vector<uint8_t> bytes);
    bool exists(const std::string& name) const;
    const std::vector<uint8_t>& contents(const std::string& name) const;
    const std::vector<uint8_t>& contentsOf(int32_t file) const;

    // Opens a file for reading as a host would before calling fltInfo.
    int32_t openForHost(const std::string& name);
    bool isOpen(int32_t file) const;
    int32_t openCount() const;
    int64_t positionOf(int32_t file) const;

    // Makes call number `callNumber` (1-based, counting every call since reset) misbehave.
    void injectFault(int32_t callNumber, Fault fault);
    // Makes the n-th call (1-based) of one operation misbehave.
    void injectFault(FileOperation operation, int32_t occurrence, Fault fault);

    const std::vector<FileCall>& calls() const { return calls_; }
    // The calls from now on are the scripted codec's (true) or the filter's (false).
    void markCodecCalls(bool byCodec) { codecCalling_ = byCodec; }
    int32_t countCalls(FileOperation operation) const;

    // The file service itself.
    int32_t open(const char* name, int32_t flags, int32_t mode);
    int32_t close(int32_t file);
    int32_t read(int32_t file, void* buffer, int32_t count);
    int32_t write(int32_t file, const void* buffer, int32_t count);
    int32_t seek(int32_t file, int32_t offset, int32_t origin);

  private:
    struct Handle {
        std::string name;
        int64_t position = 0;
        bool writable = false;
    };
    bool takeFault(FileOperation operation, Fault* fault);
    int32_t log(FileOperation operation, int32_t file, int32_t count, int32_t origin,
                int32_t result, int64_t positionBefore);

    std::map<std::string, std::vector<uint8_t>> files_;
    std::map<int32_t, Handle> handles_;
    int32_t nextHandle_ = 3;
    std::vector<FileCall> calls_;
    int32_t callNumber_ = 0;
    std::map<int32_t, Fault> faultsByCall_;
    std::map<std::pair<int, int32_t>, Fault> faultsByOperation_;
    std::map<int, int32_t> operationCounts_;
    bool codecCalling_ = false;
};

// The one instance behind the file service functions.
MemoryFiles& files();

}  // namespace doubles
