/*
 * Serves the file service functions from byte vectors keyed by name, so that the code under test
 * needs no disk. The C functions at the end forward to one shared instance, whose handles carry a
 * name and a position while the bytes stay in a map of their own. Each of the five operations
 * passes once through takeFault, which counts the call, and leaves through log, so failed calls
 * are logged too. A fault has to be injected before the call it is meant for.
 */
#include "tests/doubles/memory_files.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "host/file_service.h"

namespace doubles {

MemoryFiles& files() {
    static MemoryFiles instance;
    return instance;
}

// Drops files, handles, faults, counters and log together, and handles start at 3 again.
// References obtained from contents or calls must not be used afterwards.
void MemoryFiles::reset() {
    *this = MemoryFiles();
}

void MemoryFiles::put(const std::string& name, std::vector<uint8_t> bytes) {
    files_[name] = std::move(bytes);
}

bool MemoryFiles::exists(const std::string& name) const {
    return files_.count(name) != 0;
}

// Throws for an unknown name, so that a test cannot mistake a file that was never created for an
// empty one.
const std::vector<uint8_t>& MemoryFiles::contents(const std::string& name) const {
    auto found = files_.find(name);
    if (found == files_.end()) throw std::runtime_error("no file " + name);
    return found->second;
}

// Works only while the handle is open, since at throws for a closed one; after that, ask contents
// by name.
const std::vector<uint8_t>& MemoryFiles::contentsOf(int32_t file) const {
    return contents(handles_.at(file).name);
}

// Neither counts nor logs a call, so a test's own setup shifts no fault number. The handle is
// read-only: write gives -1 for it.
int32_t MemoryFiles::openForHost(const std::string& name) {
    if (!exists(name)) return -1;
    int32_t file = nextHandle_++;
    handles_[file] = Handle{name, 0, false};
    return file;
}

bool MemoryFiles::isOpen(int32_t file) const {
    return handles_.count(file) != 0;
}

int32_t MemoryFiles::openCount() const {
    return static_cast<int32_t>(handles_.size());
}

int64_t MemoryFiles::positionOf(int32_t file) const {
    return handles_.at(file).position;
}

void MemoryFiles::injectFault(int32_t callNumber, Fault fault) {
    faultsByCall_[callNumber] = fault;
}

void MemoryFiles::injectFault(FileOperation operation, int32_t occurrence, Fault fault) {
    faultsByOperation_[{static_cast<int>(operation), occurrence}] = fault;
}

int32_t MemoryFiles::countCalls(FileOperation operation) const {
    return static_cast<int32_t>(std::count_if(
        calls_.begin(), calls_.end(), [&](const FileCall& c) { return c.operation == operation; }));
}

// Advances both counters on every call, faulty or not. After a read and a seek, a second read is
// call 3 and occurrence 2 of its operation. A fault set by call number wins over one set by
// operation. Entries are not erased, but the counters only grow until reset, so none strikes
// twice.
bool MemoryFiles::takeFault(FileOperation operation, Fault* fault) {
    ++callNumber_;
    int32_t occurrence = ++operationCounts_[static_cast<int>(operation)];
    auto byCall = faultsByCall_.find(callNumber_);
    if (byCall != faultsByCall_.end()) {
        *fault = byCall->second;
        return true;
    }
    auto byOperation = faultsByOperation_.find({static_cast<int>(operation), occurrence});
    if (byOperation != faultsByOperation_.end()) {
        *fault = byOperation->second;
        return true;
    }
    return false;
}

// Hands the result back, so that an operation can log and return in one statement.
int32_t MemoryFiles::log(FileOperation operation, int32_t file, int32_t count, int32_t origin,
                         int32_t result, int64_t positionBefore) {
    calls_.push_back(
        FileCall{operation, file, count, origin, result, positionBefore, codecCalling_});
    return result;
}

int32_t MemoryFiles::open(const char* name, int32_t flags, int32_t mode) {
    Fault fault;
    // Both kinds of fault fail an open. This comes before any file is touched, so a failed
    // truncating open leaves the old bytes in place.
    if (takeFault(FileOperation::open, &fault))
        return log(FileOperation::open, -1, flags, mode, -1, 0);
    std::string path = name ? name : "";
    bool create = (flags & fileFlagCreate) != 0;
    if (!create && !exists(path)) return log(FileOperation::open, -1, flags, mode, -1, 0);
    // The truncate flag has an effect only together with the create flag.
    if (create && (flags & fileFlagTruncate)) files_[path].clear();
    // The lookup alone adds an empty file under a new name and leaves an existing one as it is.
    if (create) files_[path];
    int32_t file = nextHandle_++;
    handles_[file] = Handle{path, 0, (flags & fileFlagReadWrite) != 0};
    return log(FileOperation::open, file, flags, mode, file, 0);
}

int32_t MemoryFiles::close(int32_t file) {
    Fault fault;
    bool faulted = takeFault(FileOperation::close, &fault);
    auto found = handles_.find(file);
    // The call has been counted by now, even though the handle is unknown.
    if (found == handles_.end()) return log(FileOperation::close, file, 0, 0, -1, 0);
    // Taken before the erase, which invalidates found.
    int64_t position = found->second.position;
    handles_.erase(found);  // a failed close still releases the handle
    return log(FileOperation::close, file, 0, 0, faulted ? -1 : 0, position);
}

int32_t MemoryFiles::read(int32_t file, void* buffer, int32_t count) {
    auto found = handles_.find(file);
    int64_t before = found == handles_.end() ? 0 : found->second.position;
    Fault fault;
    bool faulted = takeFault(FileOperation::read, &fault);
    if (found == handles_.end() || count < 0)
        return log(FileOperation::read, file, count, 0, -1, before);
    if (faulted && fault == Fault::fail)
        return log(FileOperation::read, file, count, 0, -1, before);
    const std::vector<uint8_t>& bytes = files_[found->second.name];
    // A seek may have put the position past the end; the clamp then makes the read return 0 bytes.
    int64_t available = std::max<int64_t>(0, static_cast<int64_t>(bytes.size()) - before);
    int64_t wanted = count;
    // One byte less than asked, not than available: with 10 bytes left, a short read of 10 gives
    // 9, but one of 20 still gives all 10.
    if (faulted) wanted = std::max<int64_t>(0, wanted - 1);
    int32_t taken = static_cast<int32_t>(std::min(available, wanted));
    if (taken > 0) std::memcpy(buffer, bytes.data() + before, static_cast<size_t>(taken));
    found->second.position += taken;
    return log(FileOperation::read, file, count, 0, taken, before);
}

int32_t MemoryFiles::write(int32_t file, const void* buffer, int32_t count) {
    auto found = handles_.find(file);
    int64_t before = found == handles_.end() ? 0 : found->second.position;
    Fault fault;
    bool faulted = takeFault(FileOperation::write, &fault);
    // The handle must have been opened with the read-write flag; creating the file is not enough.
    if (found == handles_.end() || count < 0 || !found->second.writable)
        return log(FileOperation::write, file, count, 0, -1, before);
    if (faulted && fault == Fault::fail)
        return log(FileOperation::write, file, count, 0, -1, before);
    int32_t written = faulted ? std::max(0, count - 1) : count;
    std::vector<uint8_t>& bytes = files_[found->second.name];
    size_t end = static_cast<size_t>(before) + static_cast<size_t>(written);
    // Fills a gap left by a seek with zeros: 3 bytes written at position 6 of a 4-byte file make
    // it 9 bytes long, with zeros at 4 and 5. Writing inside the file keeps its size.
    if (bytes.size() < end) bytes.resize(end, 0);
    if (written > 0) std::memcpy(bytes.data() + before, buffer, static_cast<size_t>(written));
    found->second.position = static_cast<int64_t>(end);
    return log(FileOperation::write, file, count, 0, written, before);
}

int32_t MemoryFiles::seek(int32_t file, int32_t offset, int32_t origin) {
    auto found = handles_.find(file);
    int64_t before = found == handles_.end() ? 0 : found->second.position;
    Fault fault;
    bool faulted = takeFault(FileOperation::seek, &fault);
    // Seeks have no short form, so either kind of fault fails them.
    if (found == handles_.end() || faulted)
        return log(FileOperation::seek, file, offset, origin, -1, before);
    int64_t target = origin == seekFromStart ? offset : before + offset;
    // A rejected seek leaves the position unchanged. Only the start is a bound; a target past the
    // end is accepted.
    if ((origin != seekFromStart && origin != seekFromCurrent) || target < 0)
        return log(FileOperation::seek, file, offset, origin, -1, before);
    found->second.position = target;
    return log(FileOperation::seek, file, offset, origin, static_cast<int32_t>(target), before);
}

}  // namespace doubles

extern "C" {
int32_t fileOpen(const char* name, int32_t flags, int32_t mode) {
    return doubles::files().open(name, flags, mode);
}
int32_t fileClose(int32_t file) {
    return doubles::files().close(file);
}
int32_t fileRead(int32_t file, void* buffer, int32_t count) {
    return doubles::files().read(file, buffer, count);
}
int32_t fileWrite(int32_t file, const void* buffer, int32_t count) {
    return doubles::files().write(file, buffer, count);
}
int32_t fileSeek(int32_t file, int32_t offset, int32_t origin) {
    return doubles::files().seek(file, offset, origin);
}
}
