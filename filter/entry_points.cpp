// The filter's entry points: the host's records and file names, translated to the core.
#include "filter/entry_points.h"

#include "core/formats.h"
#include "filter/save_refusals.h"
#include "host/file_service.h"

extern "C" {

ResultCode CALS_CALLEE_CLEANS fltInfo(InfoRequest* request) {
    return cals::describeFile(request->file, request->info);
}

ResultCode CALS_CALLEE_CLEANS fltLoad(LoadRequest* request) {
    if (!request->fileName) return resultNoFileName;
    int32_t file = fileOpen(request->fileName, fileFlagsForLoad, fileModeRead);
    if (file < 0) return resultOpenFailed;
    ResultCode result = cals::loadFile(file, request);
    fileClose(file);
    return result;
}

ResultCode CALS_CALLEE_CLEANS fltSave(SaveRequest* request) {
    // Refused before the file is created, so that an existing file of that name survives.
    ResultCode refusal = refuseUnsavableRequest(*request);
    if (refusal != resultSuccess) return refusal;
    int32_t file = fileOpen(request->fileName, fileFlagsForSave, fileModeWrite);
    if (file < 0) return resultCreateFailed;
    ResultCode result = cals::saveFile(file, request);
    fileClose(file);
    return result;
}

int32_t CALS_CALLEE_CLEANS DllMain(void*, uint32_t, void*) {
    return 1;
}

}  // extern "C"
