#include "host/file_service.h"

// Placeholder until this routine is built.
extern "C" {
int32_t fileOpen(const char*, int32_t, int32_t) { return -1; }
int32_t fileClose(int32_t) { return -1; }
int32_t fileRead(int32_t, void*, int32_t) { return -1; }
int32_t fileWrite(int32_t, const void*, int32_t) { return -1; }
int32_t fileSeek(int32_t, int32_t, int32_t) { return -1; }
}
