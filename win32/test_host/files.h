// Files of the test host's working directory, handled directly through Windows.
#pragma once

#include <cstdint>
#include <vector>

bool fileExists(const char* name);
// -1 when the file does not exist.
int64_t fileSize(const char* name);
// Empty when the file cannot be read.
std::vector<uint8_t> readWholeFile(const char* name);
bool writeWholeFile(const char* name, const std::vector<uint8_t>& bytes);
// Windows refuses to delete a file that is still open, so this also shows that it was closed.
bool deleteFile(const char* name);
void removeIfPresent(const char* name);
