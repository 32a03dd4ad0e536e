// Our host's bitmaps, as host programs include them: allocation and release of the pixel rows of
// a host Bitmap, declared with the coding of bitmaps that uses them.
#pragma once

#include "coding/bitmap.h"
