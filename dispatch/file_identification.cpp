#include "dispatch/file_identification.h"

#include "cals/cals_header_reader.h"
#include "cals/cals_header_records.h"
#include "g4tile/g4tile_format.h"
#include "oda/oda_profile_scan.h"

namespace {

// Enough of the file to tell a text header from an ODA document alone.
constexpr int32_t firstBytesRead = 8;

}  // namespace

ResultCode readCalsHeader(cals::ByteStream& in, StreamDescriptor* descriptor, CalsKind* kind,
                          OdaWalkObserver* observer) {
    resetCalsDescriptor(descriptor);
    in.seek(0, seekFromStart);
    uint8_t firstBytes[firstBytesRead];
    if (in.read(firstBytes, firstBytesRead) != firstBytesRead) return resultReadFailed;
    if (firstBytes[0] == odaDocumentFirstByte) {
        return scanOdaProfile(in, firstBytes, descriptor, kind, observer);
    }
    return readCalsTextHeader(in, descriptor, kind);
}

ResultCode identifyFile(cals::ByteStream& in, FileIdentity* identity, OdaWalkObserver* observer) {
    uint8_t header[g4TileHeaderBytes];
    if (in.read(header, g4TileHeaderBytes) != g4TileHeaderBytes) return resultReadFailed;
    identity->g4TileFile = parseG4TileHeader(header, &identity->g4TileHeader) == resultSuccess;
    if (identity->g4TileFile) return resultSuccess;
    // A header without an rtype record is Type 1: every such file in practice is one.
    identity->kind = calsKindType1;
    return readCalsHeader(in, &identity->descriptor, &identity->kind, observer);
}
