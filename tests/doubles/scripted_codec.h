// Test double of the host's Group 4 codec service: records every call with its arguments and
// returns the results a test chose. Saves write placeholder bytes through the file service, so
// that the container around them can be checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/records.h"

namespace doubles {

enum class CodecOperation { load, loadTiles, save, saveTiles };

struct CodecCall {
    CodecOperation operation;
    const void* request;
    int32_t file;
    int64_t filePosition;               // where the file stood at the call
    StreamDescriptor descriptor;        // loads: a copy, as the codec saw it
    TileLayout layout;                  // tile calls: a copy of the record
    std::vector<uint32_t> tileOffsets;  // loads: the arrays' contents at the call
    std::vector<uint32_t> tileLengths;
    std::vector<uint8_t> tileFlags;  // a copy when the pointer was not null
    bool tileFlagsGiven = false;
    const FileInfo* info = nullptr;
    const Bitmap* bitmap = nullptr;
    int32_t bitmapViewPerspective = 0;  // the bitmap's value during the call
    std::vector<int32_t> values;        // the plain integer arguments, in order
};

class ScriptedCodec {
  public:
    void reset();

    // Results of the next calls of each operation (default 1).
    void willReturn(CodecOperation operation, int32_t result) {
        results_[index(operation)] = result;
    }
    // g4Save writes this many bytes (0xC5 each) before returning.
    void saveWrites(int32_t bytes) { saveBytes_ = bytes; }
    // g4SaveTiles writes, per tile, the gap (zero bytes) and then this many bytes (0xC0 + tile
    // number, modulo 64); the lengths repeat when there are fewer entries than tiles.
    void tileLengthsToWrite(std::vector<uint32_t> lengths) { tileLengths_ = std::move(lengths); }
    // Flag bytes that g4SaveTiles reports per tile (repeating), when it is given an array.
    void tileFlagsToReport(std::vector<uint8_t> flags) { tileFlags_ = std::move(flags); }
    const std::vector<CodecCall>& calls() const { return calls_; }

    int32_t load(LoadRequest* request, int32_t file, StreamDescriptor* descriptor, FileInfo* info,
                 Bitmap* bitmap, int32_t loadParam1, int32_t bitmapParam, int32_t loadParam2);
    int32_t loadTiles(LoadRequest* request, int32_t file, StreamDescriptor* descriptor,
                      TileLayout* layout, FileInfo* info, Bitmap* bitmap, int32_t loadParam1,
                      int32_t bitmapParam, int32_t loadParam2, uint8_t* tileFlags);
    int32_t save(SaveRequest* request, int32_t file, Bitmap* bitmap, std::vector<int32_t> values);
    int32_t saveTiles(SaveRequest* request, int32_t file, Bitmap* bitmap, TileLayout* layout,
                      uint8_t* tileFlags, int32_t tileGap, std::vector<int32_t> values);

  private:
    static int index(CodecOperation operation) { return static_cast<int>(operation); }
    int32_t results_[4] = {1, 1, 1, 1};
    int32_t saveBytes_ = 16;
    std::vector<uint32_t> tileLengths_ = {10};
    std::vector<uint8_t> tileFlags_ = {0};
    std::vector<CodecCall> calls_;
};

ScriptedCodec& codec();

// A pixel pointer for bitmaps that are saved through the scripted codec, which never reads
// pixels: fltSave refuses a bitmap without pixel rows before it creates the file.
uint8_t* placeholderPixels();

// Tiles of the bitmap by the usual count.
int32_t countTiles(const Bitmap& bitmap);

}  // namespace doubles
