// The GDAL dataset of a CALS Type 1 or Type 2 file or a Group 4 tile file: one bi-level band
// whose blocks are decoded from the file as they are asked for.
#pragma once

#include <gdal_pam.h>

#include <memory>

#include "gdal/page_orientation.h"
#include "gdal/stored_page.h"

namespace cals_gdal {

// The driver's short name, as gdalinfo and gdal_translate -of know it.
constexpr const char* driverName = "CALSF";

class CalsDataset final : public GDALPamDataset {
  public:
    static int Identify(GDALOpenInfo* openInfo);
    static GDALDataset* Open(GDALOpenInfo* openInfo);

    CalsDataset(std::unique_ptr<StoredPage> page, int32_t viewPerspective, bool upright);

    StoredPage& page() { return *page_; }
    const UprightMapping& mapping() const { return mapping_; }

  private:
    void describeImage(int32_t shownViewPerspective);

    std::unique_ptr<StoredPage> page_;
    UprightMapping mapping_;
};

}  // namespace cals_gdal
