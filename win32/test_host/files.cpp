/*
 * Goes to Windows directly instead of through the host's file service, so the tests have an
 * independent view of the files.
 */
#include "files.h"

#include <windows.h>

bool fileExists(const char* name) {
    return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

int64_t fileSize(const char* name) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data)) return -1;
    // The high half is widened before the shift, which would otherwise not fit in 32 bits: high 1
    // and low 5 give 4294967301.
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::vector<uint8_t> readWholeFile(const char* name) {
    int64_t size = fileSize(name);
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (size < 0 || file == INVALID_HANDLE_VALUE) return {};
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    DWORD read = 0;
    BOOL ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    // A short read counts as failure, so callers never get part of a file. An empty result can
    // also mean an empty file.
    if (!ok || read != bytes.size()) return {};
    return bytes;
}

bool writeWholeFile(const char* name, const std::vector<uint8_t>& bytes) {
    HANDLE file =
        CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // Success requires the full count, not just a successful call.
    return ok && written == bytes.size();
}

bool deleteFile(const char* name) {
    return DeleteFileA(name) != 0;
}

void removeIfPresent(const char* name) {
    if (fileExists(name)) DeleteFileA(name);
}
