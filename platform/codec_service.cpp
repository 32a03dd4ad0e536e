#include "host/codec_service.h"

// Placeholder until this routine is built.
extern "C" {
int32_t g4Load(LoadRequest*, int32_t, StreamDescriptor*, FileInfo*, Bitmap*, int32_t, int32_t, int32_t) { return -105; }
int32_t g4LoadTiles(LoadRequest*, int32_t, StreamDescriptor*, TileLayout*, FileInfo*, Bitmap*, int32_t, int32_t, int32_t, uint8_t*) { return -105; }
int32_t g4Save(SaveRequest*, int32_t, Bitmap*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -105; }
int32_t g4SaveTiles(SaveRequest*, int32_t, Bitmap*, TileLayout*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -105; }
}
