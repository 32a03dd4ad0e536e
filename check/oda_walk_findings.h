// Findings from the loader's own walk over an ODA document: what the walk passes and where it
// refuses become findings with their offsets, and the tiles it finds are listed for decoding,
// repair and salvage. What only a check looks at (the tile index entries, the lengths that the
// [3] element, its SET and the tile sequence state, bytes behind the last tile) is read from the
// file at the landmarks the walk reported, never by walking again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "check/findings.h"
#include "host/coded_piece.h"
#include "host/result_codes.h"
#include "oda/oda_element_walk.h"
#include "oda/oda_walk_observer.h"

class OdaWalkFindings final : public OdaWalkObserver {
  public:
    // `data` holds the whole file; the walk's offsets lie `shift` bytes before the file's (a
    // body behind a header that ends elsewhere than at byte 2048).
    OdaWalkFindings(const uint8_t* data, std::size_t size, int64_t shift = 0)
        : data_(data), size_(static_cast<int64_t>(size)), shift_(shift) {}

    void profile(int64_t at, uint8_t tag, uint8_t lengthByte) override;
    void rasterBlock(int64_t at, const uint8_t* block, int32_t count, bool shortProfile) override;
    void anchor(int64_t anchorAt, int64_t goesOnAt) override;
    void tileIndex(int64_t at, uint8_t lengthByte, int64_t tiles) override;
    void tileSequence(int64_t searchedFrom, int64_t at) override;
    void tile(int64_t tile, int64_t headerAt, int32_t headerSize, uint32_t length) override;
    void refused(const OdaWalkRefusal& refusal) override;

    // After the walk, with its result: checks the lengths stated and what follows the tiles.
    void conclude(ResultCode result);

    bool observed() const { return observed_; }
    // The walk found every tile, each within the file.
    bool located() const { return located_; }
    const std::vector<CodedPiece>& tiles() const { return tiles_; }
    Findings& findings() { return findings_; }
    // The image size that the raster attributes in the [3] element give; false for none.
    bool rasterSize(int32_t* width, int32_t* height) const;

  private:
    int64_t clamped(int64_t at) const;
    void checkTileIndexEntries(int64_t entriesAt, int64_t tiles);
    void checkWhatFollows(int64_t statedLength);
    void checkStatedLengths();
    int64_t statedLengthAt(int64_t at) const;
    bool endsAt(int64_t statedEnd, int64_t end) const;

    const uint8_t* data_;
    int64_t size_;
    int64_t shift_;
    Findings findings_;
    std::vector<CodedPiece> tiles_;
    bool observed_ = false;
    bool located_ = false;
    bool refused_ = false;
    bool tilePastTheEnd_ = false;
    bool shortProfile_ = false;
    int64_t rasterAt_ = -1;    // the [3] element's tag
    int64_t indexEnd_ = -1;    // behind the tile index (and its end-of-contents)
    int64_t sequenceAt_ = -1;  // the tile sequence header
    int64_t tilesAt_ = -1;     // the first tile's header
    int64_t tilesEnd_ = -1;    // behind the last tile's code
    uint8_t block_[odaRasterBlockSize] = {};
    int32_t blockCount_ = 0;
};
