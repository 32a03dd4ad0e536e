/*
 * Stands in for the Group 4 codec without coding any pixels: it records each call and returns the
 * result a test set beforehand. The C functions at the end forward to one shared instance, the
 * saves gathering their plain integers into a vector. Each operation marks its file calls as the
 * codec's, begins its record with startCall and stores it; the saves also write filler bytes.
 * These file calls go through the file service like the filter's own, so with MemoryFiles behind
 * it they count towards the fault numbers.
 */
#include "tests/doubles/scripted_codec.h"

#include <cstring>

#include "host/codec_service.h"
#include "host/file_service.h"
#include "tests/doubles/memory_files.h"

namespace doubles {

ScriptedCodec& codec() {
    static ScriptedCodec instance;
    return instance;
}

// Without the leading ::, lookup would stop at this function, which takes a Bitmap, and the call
// would not compile.
int32_t countTiles(const Bitmap& bitmap) {
    return static_cast<int32_t>(::countTiles(bitmap.width, bitmap.height));
}

void ScriptedCodec::reset() {
    *this = ScriptedCodec();
}

namespace {

// Marks the file calls made while it lives as the codec's.
class CodecCalling {
  public:
    // Has to be created before startCall, whose seek is already a codec call.
    CodecCalling() { files().markCodecCalls(true); }
    // Clears the mark on every way out. It sets false rather than the earlier value, so these
    // objects must not be nested.
    ~CodecCalling() { files().markCodecCalls(false); }
    // A copy would clear the mark as soon as the first of the two was destroyed.
    CodecCalling(const CodecCalling&) = delete;
    CodecCalling& operator=(const CodecCalling&) = delete;
};

CodecCall startCall(CodecOperation operation, const void* request, int32_t file,
                    const Bitmap* bitmap) {
    CodecCall call{};
    call.operation = operation;
    call.request = request;
    call.file = file;
    // Seeking by 0 reads the position without moving it. It still counts as a seek, and if it
    // fails the record holds -1.
    call.filePosition = fileSeek(file, 0, seekFromCurrent);
    call.bitmap = bitmap;
    call.bitmapViewPerspective = bitmap ? bitmap->viewPerspective : 0;
    return call;
}

// The copied TileLayout still points at the caller's arrays, so their contents are saved
// separately. A null array leaves its vector empty.
void copyTileArrays(CodecCall& call, const TileLayout* layout, const uint8_t* tileFlags,
                    int32_t count) {
    if (!layout || count <= 0) return;
    if (layout->tileOffsets)
        call.tileOffsets.assign(layout->tileOffsets, layout->tileOffsets + count);
    if (layout->tileLengths)
        call.tileLengths.assign(layout->tileLengths, layout->tileLengths + count);
    if (tileFlags) call.tileFlags.assign(tileFlags, tileFlags + count);
}

}  // namespace

int32_t ScriptedCodec::load(LoadRequest* request, int32_t file, StreamDescriptor* descriptor,
                            FileInfo* info, Bitmap* bitmap, int32_t loadParam1, int32_t bitmapParam,
                            int32_t loadParam2) {
    CodecCalling calling;
    CodecCall call = startCall(CodecOperation::load, request, file, bitmap);
    call.descriptor = *descriptor;
    // Only the pointer is kept, unlike the descriptor: reading through it later shows the record
    // as it is then, not as it was at the call.
    call.info = info;
    call.values = {loadParam1, bitmapParam, loadParam2};
    calls_.push_back(call);
    return results_[index(CodecOperation::load)];
}

int32_t ScriptedCodec::loadTiles(LoadRequest* request, int32_t file, StreamDescriptor* descriptor,
                                 TileLayout* layout, FileInfo* info, Bitmap* bitmap,
                                 int32_t loadParam1, int32_t bitmapParam, int32_t loadParam2,
                                 uint8_t* tileFlags) {
    CodecCalling calling;
    CodecCall call = startCall(CodecOperation::loadTiles, request, file, bitmap);
    call.descriptor = *descriptor;
    call.layout = *layout;
    call.info = info;
    // An empty tileFlags vector alone could not tell a null pointer from a tile count of 0.
    call.tileFlagsGiven = tileFlags != nullptr;
    copyTileArrays(call, layout, tileFlags, layout->tileCount);
    call.values = {loadParam1, bitmapParam, loadParam2};
    calls_.push_back(call);
    return results_[index(CodecOperation::loadTiles)];
}

int32_t ScriptedCodec::save(SaveRequest* request, int32_t file, Bitmap* bitmap,
                            std::vector<int32_t> values) {
    CodecCalling calling;
    CodecCall call = startCall(CodecOperation::save, request, file, bitmap);
    call.values = std::move(values);
    calls_.push_back(call);
    std::vector<uint8_t> bytes(static_cast<size_t>(saveBytes_), 0xC5);
    // Written whatever result was set, whereas saveTiles writes nothing for a result below 1. With
    // no bytes to write, no write call is made at all.
    if (!bytes.empty()) fileWrite(file, bytes.data(), static_cast<int32_t>(bytes.size()));
    return results_[index(CodecOperation::save)];
}

int32_t ScriptedCodec::saveTiles(SaveRequest* request, int32_t file, Bitmap* bitmap,
                                 TileLayout* layout, uint8_t* tileFlags, int32_t tileGap,
                                 std::vector<int32_t> values) {
    CodecCalling calling;
    CodecCall call = startCall(CodecOperation::saveTiles, request, file, bitmap);
    call.layout = *layout;
    call.tileFlagsGiven = tileFlags != nullptr;
    call.values = std::move(values);
    // The gap goes in front, so the other values stand one place further back than those of save.
    call.values.insert(call.values.begin(), tileGap);
    int32_t result = results_[index(CodecOperation::saveTiles)];
    int32_t count = countTiles(*bitmap);
    int64_t start = call.filePosition;
    int64_t position = start;
    // A result below 1 skips the loop, so the file and the caller's arrays stay as they were.
    for (int32_t tile = 0; tile < count && result >= 1; ++tile) {
        // The lengths repeat: {10, 20} gives three tiles 10, 20 and 10 bytes.
        uint32_t length = tileLengths_[static_cast<size_t>(tile) % tileLengths_.size()];
        // Gap and data go out in one write, so each tile makes at most one write call.
        std::vector<uint8_t> bytes(static_cast<size_t>(tileGap), 0);
        // The remainder keeps the value within a byte: tile 63 gets 0xFF and tile 64 gets 0xC0
        // again.
        bytes.insert(bytes.end(), length, static_cast<uint8_t>(0xC0 + tile % 64));
        if (!bytes.empty()) fileWrite(file, bytes.data(), static_cast<int32_t>(bytes.size()));
        // Offsets count from where the file stood at the call and point behind the gap: with a gap
        // of 4 and lengths of 10 they are 4, 18 and 32.
        if (layout->tileOffsets)
            layout->tileOffsets[tile] = static_cast<uint32_t>(position - start + tileGap);
        layout->tileLengths[tile] = length;
        if (tileFlags) tileFlags[tile] = tileFlags_[static_cast<size_t>(tile) % tileFlags_.size()];
        position += tileGap + static_cast<int64_t>(length);
    }
    // Copied after the loop, so the record holds the offsets, lengths and flags just reported to
    // the caller.
    copyTileArrays(call, layout, tileFlags, count);
    calls_.push_back(call);
    return result;
}

// One static byte gives a non-null address that stays valid; it must not be read as pixel rows.
uint8_t* placeholderPixels() {
    static uint8_t pixel = 0;
    return &pixel;
}

}  // namespace doubles

extern "C" {
int32_t g4Load(LoadRequest* request, int32_t file, StreamDescriptor* descriptor, FileInfo* info,
               Bitmap* bitmap, int32_t loadParam1, int32_t bitmapParam, int32_t loadParam2) {
    return doubles::codec().load(request, file, descriptor, info, bitmap, loadParam1, bitmapParam,
                                 loadParam2);
}

int32_t g4LoadTiles(LoadRequest* request, int32_t file, StreamDescriptor* descriptor,
                    TileLayout* layout, FileInfo* info, Bitmap* bitmap, int32_t loadParam1,
                    int32_t bitmapParam, int32_t loadParam2, uint8_t* tileFlags) {
    return doubles::codec().loadTiles(request, file, descriptor, layout, info, bitmap, loadParam1,
                                      bitmapParam, loadParam2, tileFlags);
}

// In the recorded values bitsPerPixel is at index 0, format at 1, the save parameters at 2 to 4
// and the zero arguments at 5 to 8.
int32_t g4Save(SaveRequest* request, int32_t file, Bitmap* bitmap, int32_t bitsPerPixel,
               int32_t format, int32_t saveParam1, int32_t saveParam2, int32_t saveParam3,
               int32_t zero1, int32_t zero2, int32_t zero3, int32_t zero4) {
    return doubles::codec().save(
        request, file, bitmap,
        {bitsPerPixel, format, saveParam1, saveParam2, saveParam3, zero1, zero2, zero3, zero4});
}

// With tileGap at index 0, bitsPerPixel is at 1, format at 2, the save parameters at 3 to 5 and
// the zero arguments at 6 to 9.
int32_t g4SaveTiles(SaveRequest* request, int32_t file, Bitmap* bitmap, TileLayout* layout,
                    uint8_t* tileFlags, int32_t tileGap, int32_t bitsPerPixel, int32_t format,
                    int32_t saveParam1, int32_t saveParam2, int32_t saveParam3, int32_t zero1,
                    int32_t zero2, int32_t zero3, int32_t zero4) {
    return doubles::codec().saveTiles(
        request, file, bitmap, layout, tileFlags, tileGap,
        {bitsPerPixel, format, saveParam1, saveParam2, saveParam3, zero1, zero2, zero3, zero4});
}
}
