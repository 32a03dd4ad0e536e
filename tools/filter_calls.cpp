#include "tools/filter_calls.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "filter/entry_points.h"
#include "host/file_service.h"
#include "platform/codec_results.h"
#include "tools/messages.h"

FilterIdentity identifyWithFilter(const std::string& path) {
    FilterIdentity identity;
    errno = 0;
    int32_t file = fileOpen(path.c_str(), fileFlagsForLoad, fileModeRead);
    if (file < 0) {
        identity.openFailed = true;
        identity.systemError = errno;
        identity.result = resultOpenFailed;
        return identity;
    }
    InfoRequest request;
    std::memset(&request, 0, sizeof request);
    request.file = file;
    request.info = &identity.info;
    identity.result = fltInfo(&request);
    fileClose(file);
    return identity;
}

Outcome loadWithFilter(const std::string& path, const ReadSettings& settings, HostBitmap& image) {
    FileInfo info;
    std::memset(&info, 0, sizeof info);
    LoadRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileName = path.c_str();
    request.bitmap = &image.record();
    // The host record holds 32 bits; a larger limit is the codec's default, which is the
    // largest that calstool takes, and the caller checks the size itself.
    request.loadParam1 =
        settings.maxPixels <= INT32_MAX ? static_cast<int32_t>(settings.maxPixels) : 0;
    request.loadParam2 = settings.codecThreads;
    request.info = &info;
    ResultCode result = fltLoad(&request);
    if (result != resultSuccess) return Outcome::failure(describeFilterResult(result));
    if (!image.hasPixels())
        return Outcome::failure("the filter reported success but gave no image");
    return Outcome::success();
}

Outcome saveWithFilter(const std::string& path, ImageFormat format, const WriteSettings& settings,
                       HostBitmap& image) {
    SaveRequest request;
    std::memset(&request, 0, sizeof request);
    request.fileName = path.c_str();
    request.bitmap = &image.record();
    request.bitsPerPixel = 1;
    request.format = hostFormatCode(format);
    request.saveParam1 = settings.codecThreads;
    errno = 0;
    ResultCode result = fltSave(&request);
    // The codec's save result reaches the host unchanged; any positive value is a success.
    if (result >= resultSuccess) return Outcome::success();
    int cause = errno;
    bool writeFailed =
        result == resultWriteFailed || result == resultCreateFailed || result == codecShortWrite;
    if (writeFailed && cause != 0)
        return Outcome::failure("cannot write the file: " + describeSystemError(cause) + "; " +
                                describeFilterResult(result));
    return Outcome::failure(describeFilterResult(result));
}
