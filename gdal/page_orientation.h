// Where a stored pixel stands on the upright page, for each viewPerspective, from the library's
// orientation facts (cals_orientation_of).
#pragma once

#include <cstdint>
#include <string>

namespace cals_gdal {

// The stored image's pel path (rotation) and line progression (direction), as a CALS rorient
// record gives them: degrees counter-clockwise, the first from the page's horizontal axis, the
// second from the pel path. viewPerspective 6 has none and is left as stored.
struct Rorient {
    int rotation;
    int direction;
};
bool rorientOf(int32_t viewPerspective, Rorient* rorient);

// "000,270" for viewPerspective 0, ...; "none" for 6 and for values outside 0 to 8.
std::string rorientText(int32_t viewPerspective);

// Maps a point of the upright page back to the stored pixel that lands there. The stored row
// runs along the pel path, successive rows along the line progression; stored (0, 0) sits in
// whichever corner of the upright page makes both run inwards.
class UprightMapping {
  public:
    // `storedWidth` x `storedHeight` pixels as the file holds them.
    UprightMapping(int32_t viewPerspective, int32_t storedWidth, int32_t storedHeight);

    int32_t uprightWidth() const { return swapsSides_ ? storedHeight_ : storedWidth_; }
    int32_t uprightHeight() const { return swapsSides_ ? storedWidth_ : storedHeight_; }
    bool isIdentity() const { return identity_; }

    // The stored pixel at upright (x, y), and how it moves for a step of one to the right.
    void storedPoint(int32_t uprightX, int32_t uprightY, int32_t* storedX, int32_t* storedY) const;
    int32_t storedStepX() const { return stepX_; }
    int32_t storedStepY() const { return stepY_; }

  private:
    int32_t storedWidth_, storedHeight_;
    bool swapsSides_ = false;
    bool identity_ = true;
    // Unit steps on the upright page (x right, y down) of the pel path and line progression.
    int32_t pelX_ = 1, pelY_ = 0, lineX_ = 0, lineY_ = 1;
    // Where stored (0, 0) stands on the upright page.
    int32_t originX_ = 0, originY_ = 0;
    int32_t stepX_ = 1, stepY_ = 0;
};

}  // namespace cals_gdal
