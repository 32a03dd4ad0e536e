/*
 * Opens the file or wraps the memory block, then binds the stream and codec to a handle. Each step
 * that fails leaves its reason in result_ and no usable handle.
 */
#include "api/sources.h"

#include "calsfilter/calsfilter.h"
#include "host/file_service.h"

namespace cals {

BoundSource::BoundSource(const char* path, Codec& codec) : result_(CALS_OK) {
    if (path == nullptr) {
        result_ = CALS_E_NO_FILE_NAME;
        return;
    }
    auto file = std::make_unique<SystemFileStream>(path, fileFlagsForLoad, fileModeRead);
    if (!file->isOpen()) {
        result_ = CALS_E_OPEN_FAILED;
        return;
    }
    // Stored before bind, which refers to *stream_. The binding is declared after the stream, so
    // it is destroyed first and its handle is gone before the stream closes.
    stream_ = std::move(file);
    bind(codec);
}

BoundSource::BoundSource(const void* data, std::size_t size, Codec& codec) : result_(CALS_OK) {
    if (data == nullptr) {
        result_ = CALS_E_INVALID_ARGUMENT;
        return;
    }
    stream_ = std::make_unique<MemoryReader>(data, size);
    bind(codec);
}

void BoundSource::bind(Codec& codec) {
    binding_ = std::make_unique<StreamBinding>(*stream_, codec);
    if (binding_->handle() < 0) result_ = CALS_E_NO_MEMORY;
}

}  // namespace cals
