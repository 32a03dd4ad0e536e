// gdal_translate -of CALSF: writing any raster GDAL reads as CALS Type 1, CALS Type 2 or a
// Group 4 tile file through the library.
#pragma once

#include <gdal_priv.h>

namespace cals_gdal {

GDALDataset* CreateCopy(const char* path, GDALDataset* source, int strict, char** options,
                        GDALProgressFunc progress, void* progressData);

}  // namespace cals_gdal
