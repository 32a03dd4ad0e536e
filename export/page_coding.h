// Moving a page between its coded and decoded forms with our Group 4 codec, and checking coded
// data before it is copied. Every function returns 1 or a negative result code.
#pragma once

#include <string>

#include "export/page.h"

namespace cals::exports {

// Decodes every piece, keeping one row (a stream) or one tile (tiles) at a time, so that a copy
// fails with the codec's own result where the data is damaged.
int checkCodedPage(const Page& page, int threads);
// As checkCodedPage, and a stream's piece is cut to the stream's own bytes (through its EOFB):
// what follows is no part of the image. `leftOut` gets the bytes cut that are not zero fill.
int checkCodedPageToItsEnd(Page& page, int threads, std::size_t& leftOut);

// Decodes a coded page into `page.pixels`; a page already decoded is left as it is.
int decodePage(Page& page, int threads);

// Decodes what a damaged coded page still holds: the rows of a stream before it breaks, the
// tiles that decode; the rest white. `tileKept` gets one entry per tile of a tiled page and
// `rowsKept` the rows of a stream kept. The page then holds pixels.
int decodeWhatDecodes(Page& page, int threads, std::vector<bool>& tileKept, int32_t& rowsKept);

// Where a coded page's data breaks: "the data breaks at row 5 of 6" or "the data breaks in
// tile 7 of 12 (rows 513 to 1024, columns 1 to 512)"; "" when every piece decodes.
std::string whereDamaged(const Page& page);

// The page as one Group 4 stream: a stream is kept, tiles and pixels are coded into one.
int codeAsStream(Page& page);

// The page as 512 x 512 Group 4 tiles: tiles are kept (a tile stored uncompressed is coded),
// a stream or pixels are coded tile by tile.
int codeAsTiles(Page& page, int threads);

// Owns pieces that were coded here and points `page.pieces` at them.
void adoptCodedPieces(Page& page, std::vector<std::vector<uint8_t>> pieces);

}  // namespace cals::exports
