#include "filter/file_identification.h"

#include "cals/cals_header_reader.h"
#include "host/file_service.h"

ResultCode identifyFile(int32_t file, FileIdentity* identity) {
    constexpr int32_t headerBytes = static_cast<int32_t>(sizeof identity->g4TileHeader);
    if (fileRead(file, &identity->g4TileHeader, headerBytes) != headerBytes)
        return resultReadFailed;
    identity->g4TileFile = checkG4TileHeader(&identity->g4TileHeader) == resultSuccess;
    if (identity->g4TileFile) return resultSuccess;
    // A header without an rtype record is Type 1: every such file in practice is one.
    identity->kind = calsKindType1;
    return readCalsHeader(file, &identity->descriptor, &identity->kind);
}
