#include "filter/entry_points.h"

#include "filter/cals_type1_loader.h"
#include "filter/cals_type1_saver.h"
#include "filter/file_description.h"
#include "filter/file_identification.h"
#include "filter/save_refusals.h"
#include "g4tile/g4tile_loader.h"
#include "g4tile/g4tile_saver.h"
#include "host/file_service.h"
#include "oda/cals_tiled_loader.h"
#include "oda/cals_tiled_saver.h"

namespace {

ResultCode loadIdentifiedFile(LoadRequest* request, int32_t file) {
    FileIdentity identity;
    ResultCode result = identifyFile(file, &identity);
    if (result != resultSuccess) return result;
    if (identity.g4TileFile) return loadG4TileFile(request, &identity.g4TileHeader, file);
    if (identity.kind == calsKindType1) return loadCalsType1(request, &identity.descriptor, file);
    return loadCalsTiled(request, &identity.descriptor, file, identity.kind);
}

}  // namespace

extern "C" {

ResultCode CALS_CALLEE_CLEANS fltInfo(InfoRequest* request) {
    fileSeek(request->file, 0, seekFromStart);
    FileIdentity identity;
    ResultCode result = identifyFile(request->file, &identity);
    if (result != resultSuccess) return result;
    if (identity.g4TileFile) return describeG4TileFile(identity.g4TileHeader, request->info);
    return describeCalsFile(identity.descriptor, identity.kind, request->info);
}

ResultCode CALS_CALLEE_CLEANS fltLoad(LoadRequest* request) {
    if (!request->fileName) return resultNoFileName;
    int32_t file = fileOpen(request->fileName, fileFlagsForLoad, fileModeRead);
    if (file < 0) return resultOpenFailed;
    ResultCode result = loadIdentifiedFile(request, file);
    fileClose(file);
    return result;
}

ResultCode CALS_CALLEE_CLEANS fltSave(SaveRequest* request) {
    // Refused before the file is created, so that an existing file of that name survives.
    ResultCode refusal = refuseUnsavableRequest(*request);
    if (refusal != resultSuccess) return refusal;
    int32_t file = fileOpen(request->fileName, fileFlagsForSave, fileModeWrite);
    if (file < 0) return resultCreateFailed;
    ResultCode result = resultUnknownFormat;
    switch (request->format) {
        case formatCalsType1:
            result = saveCalsType1(request, file);
            break;
        case formatG4TileFile:
            result = saveG4TileFile(request, file);
            break;
        case formatCalsTiled:
            result = saveCalsTiled(request, file);
            break;
        default:
            break;
    }
    fileClose(file);
    return result;
}

int32_t CALS_CALLEE_CLEANS DllMain(void*, uint32_t, void*) {
    return 1;
}

}  // extern "C"
