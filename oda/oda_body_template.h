// The constant bytes of the ODA tiled body as we write it, and where the per-image values go.
// Every writer copies these into a buffer of its own; the data itself never changes.
#pragma once

#include <cstddef>
#include <cstdint>

// The document preamble: document profile, two [2] elements and the head of the [3] element.
constexpr std::size_t odaDocumentPreambleSize = 299;
extern const uint8_t odaDocumentPreamble[odaDocumentPreambleSize];
constexpr std::size_t odaDocumentWidthAt[] = {21, 273};
constexpr std::size_t odaDocumentHeightAt[] = {27, 279};
constexpr std::size_t odaDocumentDensityAt = 46;
// The four length bytes of the [3] element, filled in once the tiles are written.
constexpr std::size_t odaRasterElementLengthAt = 295;

// The raster preamble: the SET that opens the [3] element, up to the head of the tile index.
constexpr std::size_t odaRasterPreambleSize = 62;
extern const uint8_t odaRasterPreamble[odaRasterPreambleSize];
constexpr std::size_t odaRasterSetLengthAt = 2;          // 56 + tile index bytes
constexpr std::size_t odaRasterAttributesLengthAt = 21;  // 37 + tile index bytes
constexpr std::size_t odaRasterWidthAt = 30;
constexpr std::size_t odaRasterHeightAt = 36;
constexpr std::size_t odaTileIndexLengthAt = 58;  // tile index bytes
constexpr uint32_t odaRasterSetFixedLength = 56;
constexpr uint32_t odaRasterAttributesFixedLength = 37;

// One tile index entry per tile: the INTEGER 2.
constexpr std::size_t odaTileIndexEntrySize = 3;
extern const uint8_t odaTileIndexEntry[odaTileIndexEntrySize];

// The tile sequence and every tile element carry their lengths in four bytes.
constexpr std::size_t odaElementHeaderSize = 6;
constexpr uint8_t odaTileSequenceTag = 0x30;
constexpr uint8_t odaTileSequenceOtherTag = 0x24;  // also accepted on reading
constexpr uint8_t odaTileTag = 0x04;
constexpr uint8_t odaFourLengthBytes = 0x84;

// Tags and patterns the readers look for.
constexpr uint8_t odaProfileTag = 0xA0;
constexpr uint8_t odaAttributesTag = 0xA2;  // the [2] elements, and the raster attributes
constexpr uint8_t odaRasterTag = 0xA3;      // the [3] element
constexpr uint8_t odaTilingTag = 0xA8;
constexpr uint8_t odaOrientationTag = 0xA6;
constexpr uint8_t odaSetTag = 0x31;
constexpr std::size_t odaAnchorSize = 6;
extern const uint8_t odaAnchorPattern[odaAnchorSize];
constexpr std::size_t odaDensityPatternSize = 4;
extern const uint8_t odaDensityPattern[odaDensityPatternSize];

// The density code written for a resolution in dots per inch (the code c means 1200 / c).
uint8_t odaDensityCode(int32_t resolution);
// The resolution a density code stands for when read; unknown codes mean 200.
int32_t odaResolutionOfDensityCode(uint8_t code);
