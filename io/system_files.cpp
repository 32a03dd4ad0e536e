// File calls over the operating system's low-level ones: POSIX here, the Windows C run-time in
// the Windows build. Handles are the run-time's own file descriptors.
#include "io/system_files.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Flag bits of the C run-time's low-level open beyond those the filter uses.
constexpr int32_t fileFlagWriteOnly = 0x1;
constexpr int32_t fileFlagAppend = 0x8;
constexpr int32_t fileFlagExclusive = 0x400;

#ifdef _WIN32
int systemFlags(int32_t flags) {
    int result = (flags & fileFlagReadWrite)   ? _O_RDWR
                 : (flags & fileFlagWriteOnly) ? _O_WRONLY
                                               : _O_RDONLY;
    if (flags & fileFlagBinary) result |= _O_BINARY;
    if (flags & fileFlagTruncate) result |= _O_TRUNC;
    if (flags & fileFlagCreate) result |= _O_CREAT;
    if (flags & fileFlagAppend) result |= _O_APPEND;
    if (flags & fileFlagExclusive) result |= _O_EXCL;
    return result;
}

int systemMode(int32_t mode) {
    int result = 0;
    if (mode & fileModeRead) result |= _S_IREAD;
    if (mode & fileModeWrite) result |= _S_IWRITE;
    return result;
}

int openFile(const char* name, int flags, int mode) {
    return _open(name, flags, mode);
}
int closeFile(int file) {
    return _close(file);
}
int readFile(int file, void* buffer, unsigned count) {
    return _read(file, buffer, count);
}
int writeFile(int file, const void* buffer, unsigned count) {
    return _write(file, buffer, count);
}
int64_t seekFile(int file, int64_t offset, int origin) {
    return _lseeki64(file, offset, origin);
}
#else
int systemFlags(int32_t flags) {
    int result = (flags & fileFlagReadWrite)   ? O_RDWR
                 : (flags & fileFlagWriteOnly) ? O_WRONLY
                                               : O_RDONLY;
    // Raw bytes are the only kind of file here; handles are not inherited by child programs.
    result |= O_CLOEXEC;
    if (flags & fileFlagTruncate) result |= O_TRUNC;
    if (flags & fileFlagCreate) result |= O_CREAT;
    if (flags & fileFlagAppend) result |= O_APPEND;
    if (flags & fileFlagExclusive) result |= O_EXCL;
    return result;
}

// The run-time's permission bits speak of the owner alone and every file is readable there;
// write permission makes it writable. Here both go to everyone that the umask lets through.
mode_t systemMode(int32_t mode) {
    mode_t result = S_IRUSR | S_IRGRP | S_IROTH;
    if (mode & fileModeWrite) result |= S_IWUSR | S_IWGRP | S_IWOTH;
    return result;
}

int openFile(const char* name, int flags, mode_t mode) {
    return ::open(name, flags, mode);
}
int closeFile(int file) {
    return ::close(file);
}
ssize_t readFile(int file, void* buffer, size_t count) {
    return ::read(file, buffer, count);
}
ssize_t writeFile(int file, const void* buffer, size_t count) {
    return ::write(file, buffer, count);
}
int64_t seekFile(int file, int64_t offset, int origin) {
    return ::lseek(file, offset, origin);
}
#endif

int systemOrigin(int32_t origin) {
    switch (origin) {
        case seekFromStart:
            return SEEK_SET;
        case seekFromCurrent:
            return SEEK_CUR;
        case seekFromEnd:
            return SEEK_END;
        default:
            return -1;
    }
}

// Moves bytes until `count` are done, the file ends or an error stops it; the calls of the
// system may transfer less than asked. Returns the bytes moved, or -1 when none could be.
template <typename Transfer>
int32_t transferAll(int32_t count, Transfer transfer) {
    if (count < 0) return -1;
    int32_t done = 0;
    while (done < count) {
        auto moved = transfer(done, count - done);
        if (moved < 0 && errno == EINTR) continue;
        if (moved < 0) return done > 0 ? done : -1;
        if (moved == 0) break;
        done += static_cast<int32_t>(moved);
    }
    return done;
}

}  // namespace

int32_t systemFileOpen(const char* name, int32_t flags, int32_t mode) {
    if (name == nullptr) return -1;
    int file;
    do {
        file = openFile(name, systemFlags(flags), systemMode(mode));
    } while (file < 0 && errno == EINTR);
    return file < 0 ? -1 : file;
}

int32_t systemFileClose(int32_t file) {
    return closeFile(file) == 0 ? 0 : -1;
}

int32_t systemFileRead(int32_t file, void* buffer, int32_t count) {
    if (buffer == nullptr && count != 0) return -1;
    auto* bytes = static_cast<unsigned char*>(buffer);
    return transferAll(count, [&](int32_t done, int32_t left) {
        return readFile(file, bytes + done, static_cast<unsigned>(left));
    });
}

int32_t systemFileWrite(int32_t file, const void* buffer, int32_t count) {
    if (buffer == nullptr && count != 0) return -1;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    return transferAll(count, [&](int32_t done, int32_t left) {
        return writeFile(file, bytes + done, static_cast<unsigned>(left));
    });
}

int32_t systemFileSeek(int32_t file, int32_t offset, int32_t origin) {
    int systemOriginValue = systemOrigin(origin);
    if (systemOriginValue < 0) return -1;
    int64_t before = seekFile(file, 0, SEEK_CUR);
    if (before < 0) return -1;
    int64_t position = seekFile(file, offset, systemOriginValue);
    if (position < 0) return -1;
    // A position that a 32-bit result cannot tell is a failure: the file goes back to where
    // it stood.
    if (position > INT32_MAX) {
        seekFile(file, before, SEEK_SET);
        return -1;
    }
    return static_cast<int32_t>(position);
}
