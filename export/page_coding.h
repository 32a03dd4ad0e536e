// Moving a page between its coded and decoded forms with our Group 4 codec, and checking coded
// data before it is copied. Every function returns 1 or a negative result code.
#pragma once

#include "export/page.h"

namespace cals::exports {

// Decodes every piece, keeping one row (a stream) or one tile (tiles) at a time, so that a copy
// fails with the codec's own result where the data is damaged.
int checkCodedPage(const Page& page, int threads);

// Decodes a coded page into `page.pixels`; a page already decoded is left as it is.
int decodePage(Page& page, int threads);

// The page as one Group 4 stream: a stream is kept, tiles and pixels are coded into one.
int codeAsStream(Page& page);

// The page as 512 x 512 Group 4 tiles: tiles are kept (a tile stored uncompressed is coded),
// a stream or pixels are coded tile by tile.
int codeAsTiles(Page& page, int threads);

// Owns pieces that were coded here and points `page.pieces` at them.
void adoptCodedPieces(Page& page, std::vector<std::vector<uint8_t>> pieces);

}  // namespace cals::exports
