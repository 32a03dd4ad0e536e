// Harnesses on the test doubles: the file is held in memory, the codec only records its calls.
#include <cstring>
#include <set>
#include <vector>

#include "dispatch/file_identification.h"
#include "filter/entry_points.h"
#include "filter/host_loads.h"
#include "g4tile/g4tile_header.h"
#include "host/file_service.h"
#include "host/orientation.h"
#include "tests/doubles/counting_memory.h"
#include "tests/doubles/memory_files.h"
#include "tests/doubles/scripted_codec.h"
#include "tests/harness/harness_checks.h"
#include "tests/harness/harnesses.h"
#include "tests/support/handle_calls.h"

namespace harness {
namespace {

// openInput stores the bytes under this name, and the load requests carry the same one.
constexpr char inputName[] = "input";
// Fills structures before a call, so that a byte left alone can be told from one that was set.
constexpr uint8_t hostPattern = 0xA5;
// Stands in the kind before readCalsHeader runs; finding it afterwards means that no kind was set.
constexpr CalsKind kindUnset = 77;

// Starts from fresh doubles with the input as the one file, opened as the host would.
int32_t openInput(const uint8_t* data, std::size_t size) {
    doubles::files().reset();
    doubles::memory().reset();
    doubles::codec().reset();
    doubles::files().put(inputName, std::vector<uint8_t>(data, data + size));
    return doubles::files().openForHost(inputName);
}

bool allZero(const uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// The true byte count of the image, which a described size must let imageBytes hold.
uint64_t expectedImageBytes(int32_t width, int32_t height) {
    // Rows are rounded up to 4 bytes: a width of 33 gives 64 / 32 * 4 = 8. Widening to 64 bits
    // first keeps the sum and the product from overflowing for large sides.
    uint64_t rowBytes = (static_cast<uint64_t>(width) + 31u) / 32u * 4u;
    return rowBytes * static_cast<uint64_t>(height);
}

// Counts tiles of 512 by 512, partly filled ones included: 513 by 512 pixels take 2 tiles. The
// cast keeps the low 16 bits, so 256 by 256 tiles count as 0; the expected tileCount wraps in the
// same way.
uint16_t tileCount16(int32_t width, int32_t height) {
    int64_t across = (static_cast<int64_t>(width) + 511) / 512;
    int64_t down = (static_cast<int64_t>(height) + 511) / 512;
    return static_cast<uint16_t>(across * down);
}

// Gives null for a format that fltInfo may not report; checkFilledInfo turns that into a finding.
const char* expectedName(int32_t format) {
    switch (format) {
        case formatCalsType1:
            return formatNameCalsType1;
        case formatG4TileFile:
            return formatNameG4TileFile;
        case formatCalsTiled:
            return formatNameCalsTiled;
        default:
            return nullptr;
    }
}

// Holds for a FileInfo after a successful fltInfo only. The caller must have filled the structure
// with hostPattern beforehand, or the check of the host's bytes at the end means nothing.
void checkFilledInfo(const FileInfo& info, Findings& findings) {
    const char* name = expectedName(info.format);
    findings.require(name != nullptr, "fltInfo reported an unknown format");
    // The null name is reported above; strcmp must not see it.
    if (name) findings.require(std::strcmp(info.name, name) == 0, "format name does not match");
    findings.require(info.bitsPerPixel == 1, "bitsPerPixel is not 1");
    findings.require(info.reserved64 == 0, "offset 64 is not 0");
    findings.require(info.width > 0 && info.height > 0, "a size of 0 or less was described");
    // A size of 0 or less already has its finding, and a negative side would turn into a huge
    // unsigned number in expectedImageBytes.
    findings.require(info.width <= 0 || info.height <= 0 ||
                         info.imageBytes == expectedImageBytes(info.width, info.height),
                     "imageBytes does not hold the image's bytes");
    findings.require(info.xResolution == info.yResolution, "resolutions differ");
    findings.require(info.viewPerspective >= 0 && info.viewPerspective <= 8 &&
                         info.viewPerspective != viewPerspectiveWithoutOrientation,
                     "viewPerspective out of range");
    if (info.format == formatG4TileFile)
        findings.require(info.width % 8 == 0, "a tile file's width is not whole bytes");
    // One flag gathers the result for all three fields, so that many overwritten bytes make one
    // finding instead of one each.
    bool hostBytesKept = true;
    for (const uint8_t* field : {info.hostReserved0, info.hostReserved1, info.hostReserved2}) {
        // The loop sees the fields as plain pointers, which carry no length; comparing addresses
        // finds the array whose size applies.
        std::size_t length = field == info.hostReserved0   ? sizeof info.hostReserved0
                             : field == info.hostReserved1 ? sizeof info.hostReserved1
                                                           : sizeof info.hostReserved2;
        for (std::size_t i = 0; i < length; ++i) hostBytesKept &= field[i] == hostPattern;
    }
    findings.require(hostBytesKept, "fltInfo wrote a byte of the host's");
}

// What each call on an open handle owes the host, whether it succeeded or failed. The counts are
// exact because openInput resets the doubles and opens a single file: that one must still be open,
// with no other beside it, and all working memory must be back.
void checkCommonAfterCall(int32_t handle, Findings& findings) {
    findings.require(doubles::files().isOpen(handle), "the host's file was closed");
    findings.require(doubles::files().openCount() == 1, "a file was left open");
    findings.require(doubles::memory().outstanding() == 0, "working memory was not released");
}

void checkDescriptorForCodec(const StreamDescriptor& descriptor, Findings& findings) {
    findings.require(descriptor.format == formatCodecLoad, "descriptor format is not 70");
    findings.require(descriptor.bitsPerPixel == 1, "descriptor bitsPerPixel is not 1");
    findings.require(allZero(descriptor.zero, sizeof descriptor.zero),
                     "descriptor bytes from 32 on are not zero");
}

// Tile heads of a Type 2 body take 2 to 6 bytes, and the tiles follow one another.
void checkTiledLayout(const doubles::CodecCall& call, Findings& findings) {
    // Worked out from the size in the descriptor that the codec received, so the layout is held
    // against the image it was passed with.
    uint16_t tiles = tileCount16(call.descriptor.width, call.descriptor.height);
    findings.require(call.layout.tileWidth == 512 && call.layout.tileHeight == 512,
                     "tile size is not 512");
    findings.require(call.layout.tileCount == tiles, "tileCount is not the 16-bit tile count");
    findings.require(!call.tileFlagsGiven, "tile flags given for a CALS file");
    // The end of the tile before. It starts at 0, so the first offset must be 2 to 6. If that tile
    // starts at 2 and has 100 bytes, the next must start at 104 to 108.
    uint64_t end = 0;
    for (std::size_t j = 0; j < call.tileOffsets.size() && j < call.tileLengths.size(); ++j) {
        uint64_t offset = call.tileOffsets[j];
        findings.require(offset >= end + 2 && offset <= end + 6, "tile offsets do not chain");
        end = offset + call.tileLengths[j];
    }
}

}  // namespace

// Runs fltInfo on the input as an open file. Success must give a consistent FileInfo, failure must
// leave it untouched, and in neither case may the codec be called.
std::string runInfoInput(const uint8_t* data, std::size_t size) {
    Findings findings;
    int32_t handle = openInput(data, size);
    FileInfo info;
    // A pattern rather than zeros: a field that fltInfo forgets, or a reserved byte that it
    // clears, would go unnoticed in zeroed memory.
    std::memset(&info, hostPattern, sizeof info);
    FileInfo before = info;
    InfoRequest request{};
    request.file = handle;
    request.info = &info;
    ResultCode result = fltInfo(&request);
    // -13: an image of more bytes than imageBytes counts.
    static const std::set<ResultCode> allowed = {resultSuccess, resultReadFailed, resultBadFormat,
                                                 resultNotSupported};
    findings.require(allowed.count(result) == 1, "unexpected result " + std::to_string(result));
    if (result == resultSuccess) {
        checkFilledInfo(info, findings);
    } else {
        // All bytes are compared, so a failure found late may not leave a half-filled structure.
        findings.require(std::memcmp(&info, &before, sizeof info) == 0,
                         "a failed fltInfo changed the FileInfo");
    }
    findings.require(doubles::codec().calls().empty(), "fltInfo called the codec");
    checkCommonAfterCall(handle, findings);
    return findings.text();
}

// Runs readCalsHeader alone and checks the descriptor and the kind that it leaves behind.
std::string runCalsHeaderInput(const uint8_t* data, std::size_t size) {
    Findings findings;
    int32_t handle = openInput(data, size);
    StreamDescriptor descriptor;
    // The descriptor starts without zeros, so the fields that must be 0 below pass only if
    // readCalsHeader has written them.
    std::memset(&descriptor, hostPattern, sizeof descriptor);
    CalsKind kind = kindUnset;
    ResultCode result = readCalsHeader(handle, &descriptor, &kind);
    static const std::set<ResultCode> allowed = {resultSuccess, resultReadFailed, resultBadFormat};
    findings.require(allowed.count(result) == 1, "unexpected result " + std::to_string(result));
    // These four conditions are checked whatever the result: a refused header must also leave the
    // format, the bit depth, the offset and the zero bytes set.
    findings.require(descriptor.format == formatCalsType1, "descriptor format is not 50");
    findings.require(descriptor.bitsPerPixel == 1, "descriptor bitsPerPixel is not 1");
    findings.require(descriptor.dataOffset == 0, "descriptor dataOffset is not 0");
    findings.require(allZero(descriptor.zero, sizeof descriptor.zero),
                     "descriptor bytes from 32 on are not zero");
    // The kind depends on the first byte once there are 8 bytes, and it must be set even when
    // reading the document fails later.
    bool odaAlone = size >= 8 && data[0] == 0xA0;
    if (odaAlone) findings.require(kind == calsKindOdaAlone, "an ODA document is not kind 1");
    if (result == resultSuccess && odaAlone) {
        findings.require(descriptor.yResolution == 0, "the ODA scan set yResolution");
        findings.require(descriptor.width != 0 && descriptor.height != 0, "ODA size of 0 accepted");
    }
    if (result == resultSuccess && !odaAlone) {
        // Success with the kind still unset is accepted, so a caller must not take a successful
        // result as proof that a kind was written.
        findings.require(kind == calsKindTiled || kind == calsKindType1 || kind == kindUnset,
                         "unexpected kind");
        findings.require(descriptor.xResolution == descriptor.yResolution, "resolutions differ");
    }
    checkCommonAfterCall(handle, findings);
    return findings.text();
}

// Takes the input through header reading and then the tiled load, with the descriptor and kind
// passed on as readCalsHeader left them. The scripted codec records what it is asked to decode,
// and the checks work on that record.
std::string runCalsTiledInput(const uint8_t* data, std::size_t size) {
    Findings findings;
    int32_t handle = openInput(data, size);
    StreamDescriptor descriptor{};
    CalsKind kind = kindUnset;
    ResultCode result = readCalsHeader(handle, &descriptor, &kind);
    // Only these two kinds go on to loadCalsTiled. Other inputs end without a finding here; what
    // the header reader owes is checked by runCalsHeaderInput.
    if (result != resultSuccess || (kind != calsKindTiled && kind != calsKindOdaAlone))
        return findings.text();
    FileInfo info{};
    Bitmap bitmap{};
    LoadRequest request{};
    request.fileName = inputName;
    request.bitmap = &bitmap;
    request.info = &info;
    result = loadCalsTiled(&request, &descriptor, handle, kind);
    static const std::set<ResultCode> allowed = {resultSuccess, resultNoMemory, resultReadFailed,
                                                 resultBadFormat};
    findings.require(allowed.count(result) == 1, "unexpected result " + std::to_string(result));
    const auto& calls = doubles::codec().calls();
    findings.require(calls.size() <= 1, "more than one codec call");
    // A failed load may have reached the codec or not, but success needs exactly one call.
    findings.require(result != resultSuccess || calls.size() == 1, "success without the codec");
    if (!calls.empty()) {
        findings.require(calls[0].operation == doubles::CodecOperation::loadTiles,
                         "not a tile load");
        checkDescriptorForCodec(calls[0].descriptor, findings);
        checkTiledLayout(calls[0], findings);
    }
    checkCommonAfterCall(handle, findings);
    return findings.text();
}

// Parses the header from memory, then loads the tiles through the doubles and compares the codec's
// call with the parsed values.
std::string runG4TileInput(const uint8_t* data, std::size_t size) {
    Findings findings;
    // parseG4TileHeader is given no length, so a shorter input must not reach it.
    if (size < sizeof(G4TileHeader)) return findings.text();
    G4TileHeaderValues header;
    ResultCode checked = parseG4TileHeader(data, &header);
    findings.require(checked == resultSuccess || checked == resultBadFormat,
                     "unexpected check result " + std::to_string(checked));
    if (checked != resultSuccess) return findings.text();
    int32_t handle = openInput(data, size);
    doubles::files().seek(handle, sizeof header, seekFromStart);
    FileInfo info{};
    Bitmap bitmap{};
    LoadRequest request{};
    request.fileName = inputName;
    request.bitmap = &bitmap;
    request.info = &info;
    // Copied before the load, so that the comparisons below use the values as parsed even if the
    // call should change the header.
    const G4TileHeaderValues converted = header;
    ResultCode result = loadG4TileFile(&request, header, handle);
    // A bad format is not allowed here, unlike in the tiled load: the parser has accepted the
    // header, and the load may fail only for memory or reading.
    static const std::set<ResultCode> allowed = {resultSuccess, resultNoMemory, resultReadFailed};
    findings.require(allowed.count(result) == 1, "unexpected result " + std::to_string(result));
    const auto& calls = doubles::codec().calls();
    findings.require(calls.size() <= 1, "more than one codec call");
    findings.require(result != resultSuccess || calls.size() == 1, "success without the codec");
    if (!calls.empty()) {
        const doubles::CodecCall& call = calls[0];
        checkDescriptorForCodec(call.descriptor, findings);
        findings.require(
            call.descriptor.width == converted.width && call.descriptor.height == converted.height,
            "descriptor size differs from the header");
        findings.require(call.descriptor.flags == 0x1 || call.descriptor.flags == 0x20,
                         "orientation bits other than 0x1 or 0x20");
        findings.require(call.layout.tileCount == tileCount16(converted.width, converted.height),
                         "tileCount is not the tile count");
        findings.require(call.tileFlagsGiven, "no tile flags for a tile file");
        for (uint8_t flag : call.tileFlags) findings.require(flag <= 1, "a tile flag above 1");
    }
    checkCommonAfterCall(handle, findings);
    return findings.text();
}

}  // namespace harness
