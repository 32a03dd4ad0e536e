// GDALRegister_CALSF: the entry GDAL calls when it loads gdal_CALSF.so from GDAL_DRIVER_PATH.
#include <calsfilter/calsfilter.h>
#include <gdal_priv.h>

#include "gdal/cals_dataset.h"
#include "gdal/create_copy.h"

namespace {

// CalsDataset::Open fetches UPRIGHT by this same name, so the two must change together.
constexpr const char* openOptions =
    "<OpenOptionList>"
    "  <Option name='UPRIGHT' type='boolean' default='NO' description='Turn the pixels so "
    "that the page stands as its orientation (viewPerspective, rorient) says it is viewed'/>"
    "</OpenOptionList>";

// The library's facts as the text of the option list.
#define CALS_GDAL_TEXT2(value) #value
// The second step lets the argument expand before # quotes it; with one step the list would hold
// the name CALS_MAX_DPI instead of its number.
#define CALS_GDAL_TEXT(value) CALS_GDAL_TEXT2(value)

// The names and ranges repeat what create_copy.cpp checks for itself, so a change belongs in both.
// ORIENTATION is a string because it takes 3 as well as angles such as 090,270. THRESHOLD reaches
// 256 so that even gray 255 can fall below it and become black.
constexpr const char* creationOptions =
    "<CreationOptionList>"
    "  <Option name='FORMAT' type='string-select' description='The format to write; by "
    "default the extension decides (.cal, .ct1: CALS1; .ct2: CALS2; .g4: G4TILE), else CALS1'>"
    "    <Value>CALS1</Value><Value>CALS2</Value><Value>G4TILE</Value>"
    "  </Option>"
    "  <Option name='DPI' type='int' min='1' max='" CALS_GDAL_TEXT(CALS_MAX_DPI) "' "
    "description='The resolution to "
    "record, dots per inch; by default the source&apos;s, else 200'/>"
    "  <Option name='ORIENTATION' type='string' description='The viewPerspective (0 to 8) or "
    "rorient angles (as 090,270) to record in a CALS header; by default the source&apos;s, "
    "else 0 (000,270)'/>"
    "  <Option name='THRESHOLD' type='int' min='1' max='256' "
    "default='" CALS_GDAL_TEXT(CALS_DEFAULT_THRESHOLD) "' description='A "
    "gray or colour pixel darker than this (of 255) becomes black'/>"
    "</CreationOptionList>";

}  // namespace

// This declaration gives the definition below C linkage, so that GDAL finds the plugin's entry by
// its unmangled name.
extern "C" void GDALRegister_CALSF();

void GDALRegister_CALSF() {
    if (!GDAL_CHECK_VERSION(cals_gdal::driverName)) return;
    // A repeated call leaves the driver already registered in place.
    if (GDALGetDriverByName(cals_gdal::driverName) != nullptr) return;
    auto* driver = new GDALDriver();
    driver->SetDescription(cals_gdal::driverName);
    driver->SetMetadataItem(GDAL_DCAP_RASTER, "YES");
    driver->SetMetadataItem(GDAL_DMD_LONGNAME,
                            "CALS Type 1 and Type 2 raster and Group 4 tile file (calsfilter)");
    driver->SetMetadataItem(GDAL_DMD_EXTENSIONS, "cal ct1 ct2 g4");
    driver->SetMetadataItem(GDAL_DMD_CREATIONDATATYPES, "Byte");
    driver->SetMetadataItem(GDAL_DMD_OPENOPTIONLIST, openOptions);
    driver->SetMetadataItem(GDAL_DMD_CREATIONOPTIONLIST, creationOptions);
    // Opening reads through GDAL's own file handle, and writeFileBytes has a branch for /vsi
    // paths.
    driver->SetMetadataItem(GDAL_DCAP_VIRTUALIO, "YES");
    driver->SetMetadataItem(GDAL_DCAP_CREATECOPY, "YES");
    driver->pfnIdentify = cals_gdal::CalsDataset::Identify;
    driver->pfnOpen = cals_gdal::CalsDataset::Open;
    driver->pfnCreateCopy = cals_gdal::CreateCopy;
    // The manager owns the driver from here on, so it is not deleted here.
    GetGDALDriverManager()->RegisterDriver(driver);
}
