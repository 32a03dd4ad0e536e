/*
 * Opens the input of a public call, keeping either a stream or the result that says why there is
 * none.
 */
#include "api/sources.h"

#include "api/system_file_stream.h"
#include "calsfilter/calsfilter.h"
#include "host/file_service.h"
#include "io/memory_streams.h"

namespace cals {

Source::Source(const char* path) : result_(CALS_OK) {
    if (path == nullptr) {
        result_ = CALS_E_NO_FILE_NAME;
        return;
    }
    auto file = std::make_unique<SystemFileStream>(path, fileFlagsForLoad, fileModeRead);
    if (!file->isOpen()) {
        result_ = CALS_E_OPEN_FAILED;
        return;
    }
    // Set on success only: stream() dereferences this pointer, so callers must see CALS_OK from
    // result() first.
    stream_ = std::move(file);
}

Source::Source(const void* data, std::size_t size) : result_(CALS_OK) {
    if (data == nullptr) {
        result_ = CALS_E_INVALID_ARGUMENT;
        return;
    }
    stream_ = std::make_unique<MemoryReader>(data, size);
}

}  // namespace cals
