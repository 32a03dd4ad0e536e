// The filter's entry points: the host's records and file names, translated to the core; the
// host's own file and codec services do the reading and the Group 4 work.
#include "filter/entry_points.h"

#include "dispatch/formats.h"
#include "filter/host_coder.h"
#include "filter/host_loads.h"
#include "filter/save_refusals.h"
#include "host/file_service_stream.h"

namespace {

// The host calls through a plain C boundary that no exception may cross: one that escapes the
// core (no memory for working tables) becomes the result that says so.
template <typename Call>
ResultCode withoutExceptions(Call call) {
    try {
        return call();
    } catch (...) {
        return resultNoMemory;
    }
}

}  // namespace

extern "C" {

ResultCode CALS_CALLEE_CLEANS fltInfo(InfoRequest* request) {
    return withoutExceptions([&] {
        FileServiceStream in(request->file);
        return cals::describeFile(in, request->info);
    });
}

ResultCode CALS_CALLEE_CLEANS fltLoad(LoadRequest* request) {
    if (!request->fileName) return resultNoFileName;
    int32_t file = fileOpen(request->fileName, fileFlagsForLoad, fileModeRead);
    if (file < 0) return resultOpenFailed;
    ResultCode result = withoutExceptions([&] { return loadFile(file, request); });
    fileClose(file);
    return result;
}

ResultCode CALS_CALLEE_CLEANS fltSave(SaveRequest* request) {
    // Refused before the file is created, so that an existing file of that name survives.
    ResultCode refusal = withoutExceptions([&] { return refuseUnsavableRequest(*request); });
    if (refusal != resultSuccess) return refusal;
    int32_t file = fileOpen(request->fileName, fileFlagsForSave, fileModeWrite);
    if (file < 0) return resultCreateFailed;
    ResultCode result = withoutExceptions([&] {
        FileServiceStream out(file);
        HostSaveCoder coder(request, file);
        return cals::saveFile(out, coder, request);
    });
    fileClose(file);
    return result;
}

int32_t CALS_CALLEE_CLEANS DllMain(void*, uint32_t, void*) {
    return 1;
}

}  // extern "C"
