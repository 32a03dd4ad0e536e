// The host's Group 4 codec service: decodes coded data from a file into a Bitmap and encodes
// a Bitmap into a file, as one stream or as 512 x 512 tiles, through file service handles.
#pragma once

#include <cstdint>

#include "host/calling_conventions.h"
#include "host/records.h"

// The codec service's result for a bitmap that it cannot code: no pixel rows, or a width or
// height of 0 or less. fltSave refuses such a bitmap with it before it creates the file.
constexpr int32_t codecResultUncodableBitmap = -105;

extern "C" {
// Decodes the stream at descriptor->dataOffset. 1 or more: success.
int32_t CALS_CALLEE_CLEANS g4Load(LoadRequest* request, int32_t file, StreamDescriptor* descriptor,
                                  FileInfo* info, Bitmap* bitmap, int32_t loadParam1,
                                  int32_t bitmapParam, int32_t loadParam2);

// Decodes tile i from dataOffset + tileOffsets[i], tileLengths[i] bytes. Exactly 1: success.
int32_t CALS_CALLEE_CLEANS g4LoadTiles(LoadRequest* request, int32_t file,
                                       StreamDescriptor* descriptor, TileLayout* layout,
                                       FileInfo* info, Bitmap* bitmap, int32_t loadParam1,
                                       int32_t bitmapParam, int32_t loadParam2, uint8_t* tileFlags);

// Writes the stream of the whole bitmap from the current position.
int32_t CALS_CALLEE_CLEANS g4Save(SaveRequest* request, int32_t file, Bitmap* bitmap,
                                  int32_t bitsPerPixel, int32_t format, int32_t saveParam1,
                                  int32_t saveParam2, int32_t saveParam3, int32_t zero1,
                                  int32_t zero2, int32_t zero3, int32_t zero4);

// Writes the tiles from the current position, leaving tileGap bytes free in front of each,
// and reports lengths (and offsets and flags when those arrays are given). 1 or more: success.
int32_t CALS_CALLEE_CLEANS g4SaveTiles(SaveRequest* request, int32_t file, Bitmap* bitmap,
                                       TileLayout* layout, uint8_t* tileFlags, int32_t tileGap,
                                       int32_t bitsPerPixel, int32_t format, int32_t saveParam1,
                                       int32_t saveParam2, int32_t saveParam3, int32_t zero1,
                                       int32_t zero2, int32_t zero3, int32_t zero4);
}
