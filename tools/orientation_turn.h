// Turning stored pixels into the upright page that their viewPerspective describes.
#pragma once

#include "tools/host_bitmap.h"
#include "tools/outcome.h"

// Replaces the image by its upright form and sets its viewPerspective to 0. The pel path
// (rotation) and line progression (direction) of the image's viewPerspective say where each
// stored row and column stand on the page; 0 and 6 (no orientation) leave the pixels as they are.
Outcome turnUpright(HostBitmap& image);
