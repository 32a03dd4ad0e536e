// The library's own file service and codec service, which the format modules inside it call.
// A handle bound to a call's stream reaches that stream and that call's codec; any other handle
// is a file of the system, as with our host's services, so that the filter's entry points work
// on the handles a host opened.
#include "api/codec.h"
#include "api/stream_handles.h"
#include "host/codec_service.h"
#include "host/file_service.h"
#include "platform/codec_results.h"
#include "platform/service_limits.h"
#include "platform/system_files.h"

namespace {

// The codec of a handle: its call's, or one tuned by the host values the filter passes on.
template <typename Work>
int32_t withCodec(int32_t file, int32_t pixelValue, int32_t threadValue, Work work) {
    cals::BoundStream bound{};
    if (cals::findBoundStream(file, &bound)) return work(*bound.codec);
    cals::DecodingCodec codec(pixelLimitFrom(pixelValue), threadCountFrom(threadValue));
    return work(codec);
}

}  // namespace

extern "C" {

int32_t CALS_CALLER_CLEANS fileOpen(const char* name, int32_t flags, int32_t mode) {
    return systemFileOpen(name, flags, mode);
}

int32_t CALS_CALLER_CLEANS fileClose(int32_t file) {
    cals::BoundStream bound{};
    if (cals::findBoundStream(file, &bound)) return 0;  // the call that bound it ends it
    return systemFileClose(file);
}

int32_t CALS_CALLER_CLEANS fileRead(int32_t file, void* buffer, int32_t count) {
    cals::BoundStream bound{};
    if (cals::findBoundStream(file, &bound)) return bound.stream->read(buffer, count);
    return systemFileRead(file, buffer, count);
}

int32_t CALS_CALLER_CLEANS fileWrite(int32_t file, const void* buffer, int32_t count) {
    cals::BoundStream bound{};
    if (cals::findBoundStream(file, &bound)) return bound.stream->write(buffer, count);
    return systemFileWrite(file, buffer, count);
}

int32_t CALS_CALLER_CLEANS fileSeek(int32_t file, int32_t offset, int32_t origin) {
    cals::BoundStream bound{};
    if (cals::findBoundStream(file, &bound)) return bound.stream->seek(offset, origin);
    return systemFileSeek(file, offset, origin);
}

int32_t CALS_CALLEE_CLEANS g4Load(LoadRequest*, int32_t file, StreamDescriptor* descriptor,
                                  FileInfo*, Bitmap* bitmap, int32_t loadParam1, int32_t, int32_t) {
    if (descriptor == nullptr || bitmap == nullptr) return codecBadArguments;
    return withCodec(file, loadParam1, 0, [&](cals::Codec& codec) {
        return codec.loadStream(file, *descriptor, *bitmap);
    });
}

int32_t CALS_CALLEE_CLEANS g4LoadTiles(LoadRequest*, int32_t file, StreamDescriptor* descriptor,
                                       TileLayout* layout, FileInfo*, Bitmap* bitmap,
                                       int32_t loadParam1, int32_t, int32_t loadParam2,
                                       uint8_t* tileFlags) {
    if (descriptor == nullptr || layout == nullptr || bitmap == nullptr) return codecBadArguments;
    return withCodec(file, loadParam1, loadParam2, [&](cals::Codec& codec) {
        return codec.loadTiles(file, *descriptor, *layout, tileFlags, *bitmap);
    });
}

int32_t CALS_CALLEE_CLEANS g4Save(SaveRequest*, int32_t file, Bitmap* bitmap, int32_t bitsPerPixel,
                                  int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  int32_t) {
    if (bitmap == nullptr || bitsPerPixel != 1) return codecBadArguments;
    return withCodec(file, 0, 0,
                     [&](cals::Codec& codec) { return codec.saveStream(file, *bitmap); });
}

int32_t CALS_CALLEE_CLEANS g4SaveTiles(SaveRequest*, int32_t file, Bitmap* bitmap,
                                       TileLayout* layout, uint8_t* tileFlags, int32_t tileGap,
                                       int32_t bitsPerPixel, int32_t, int32_t saveParam1, int32_t,
                                       int32_t, int32_t, int32_t, int32_t, int32_t) {
    if (bitmap == nullptr || layout == nullptr || bitsPerPixel != 1) return codecBadArguments;
    return withCodec(file, 0, saveParam1, [&](cals::Codec& codec) {
        return codec.saveTiles(file, *bitmap, *layout, tileFlags, tileGap);
    });
}
}
