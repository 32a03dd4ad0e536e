// File calls over the operating system, with the file service's flags, modes, origins and
// results (host/file_service.h). Both our host's file service and the library's own file calls
// reach the system through these.
#pragma once

#include <cstdint>

#include "host/file_service.h"

int32_t systemFileOpen(const char* name, int32_t flags, int32_t mode);
int32_t systemFileClose(int32_t file);
int32_t systemFileRead(int32_t file, void* buffer, int32_t count);
int32_t systemFileWrite(int32_t file, const void* buffer, int32_t count);
int32_t systemFileSeek(int32_t file, int32_t offset, int32_t origin);
