// Our host's codec service: the operations of host/codec_service.h and how this host reads the
// values that the filter passes through unchanged.
//
// Host values:
// - loadParam1 (g4Load, g4LoadTiles): the pixel limit, the most pixels (width x height) that a
//   load may allocate a bitmap for. 0 or less means defaultPixelLimit (coding/codec_results.h),
//   which admits a 1200 dpi E-size sheet. A larger image fails with codecImageTooLarge before
//   anything is allocated or read.
// - loadParam2 (g4LoadTiles): the number of threads that decode tiles; 0 or less means one
//   thread for every 32 tiles, up to one per core. g4Load decodes its single stream on the
//   calling thread.
// - saveParam1 (g4SaveTiles): the number of threads that code tiles, 0 or less as for
//   loadParam2. g4Save codes its single stream on the calling thread.
// - bitmapParam, saveParam2, saveParam3, the zero arguments, the descriptor's format and the
//   LoadRequest, FileInfo and SaveRequest records are not used. The bitmap's viewPerspective is
//   not applied to the pixels: saves code the rows as they stand.
//
// Loads allocate the bitmap (coding/bitmap.h) to the descriptor's width and height, decode
// into it, and set its resolution from xResolution and its viewPerspective from the orientation
// bits. A failed load leaves the bitmap without pixel rows. Results: 1 or one of the failures
// of coding/codec_results.h. The operations keep no state between calls and may run at the
// same time on different files and bitmaps.
//
// Tiles are 512 x 512, numbered left to right, then top to bottom; each is coded as a full
// tile, white outside the image when saving, clipped to the image when loading. A tile of
// length 0 stays white. A tile flag that is not 0 means the tile is stored uncompressed: 512
// rows of 64 bytes, most significant bit first, 1 = black. g4SaveTiles stores a tile so when
// it is given a flag array and the tile's Group 4 code would be longer than 32768 bytes. Any
// number of threads gives the same files and bitmaps.
#pragma once

#include "coding/codec_results.h"
#include "host/codec_service.h"
