// Our host's file service: the system's files, handles being the run-time's file descriptors.
#include "host/file_service.h"

#include "io/system_files.h"

extern "C" {

int32_t CALS_CALLER_CLEANS fileOpen(const char* name, int32_t flags, int32_t mode) {
    return systemFileOpen(name, flags, mode);
}

int32_t CALS_CALLER_CLEANS fileClose(int32_t file) {
    return systemFileClose(file);
}

int32_t CALS_CALLER_CLEANS fileRead(int32_t file, void* buffer, int32_t count) {
    return systemFileRead(file, buffer, count);
}

// The tile writer takes a result other than `count` as a failed write, so a partial write must
// come back as the smaller number.
int32_t CALS_CALLER_CLEANS fileWrite(int32_t file, const void* buffer, int32_t count) {
    return systemFileWrite(file, buffer, count);
}

// `offset` has 32 bits, so one call reaches at most 2147483647 bytes from `origin`.
int32_t CALS_CALLER_CLEANS fileSeek(int32_t file, int32_t offset, int32_t origin) {
    return systemFileSeek(file, offset, origin);
}
}
