#include "platform/bitmap.h"

// Placeholder until this routine is built.
extern "C" {
int32_t bitmapStride(int32_t width) { return ((width + 31) / 32) * 4; }
int32_t bitmapAllocate(Bitmap*, int32_t, int32_t) { return -110; }
void bitmapRelease(Bitmap*) {}
}
