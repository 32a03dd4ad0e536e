#include "gdal/cals_dataset.h"

#include <cpl_string.h>

#include <cctype>
#include <string>
#include <utility>

#include "calsfilter/calsfilter_check.h"
#include "gdal/cals_raster_band.h"
#include "gdal/file_layout.h"

namespace cals_gdal {

namespace {

// Bytes that identification reads: the 16 text records of a CALS header, or the start of an
// ODA document that holds the page size. A Group 4 tile file needs only its 41 header bytes.
constexpr int identifyBytes = 2048;
constexpr int largestIdentifyBytes = 65536;
constexpr int smallestHeader = 41;
constexpr GByte odaFirstByte = 0xA0;

int32_t tilesFor(int32_t pixels) {
    return (pixels + CALS_TILE_SIZE - 1) / CALS_TILE_SIZE;
}

// The layout must describe the pieces that the blocks will ask for.
bool layoutFits(const cals_layout& layout) {
    const cals_info& info = layout.info;
    if (info.width <= 0 || info.height <= 0 || layout.pieces == nullptr) return false;
    if (!layout.tiled) return layout.piece_count == 1;
    return layout.tiles_across == tilesFor(info.width) &&
           layout.tiles_down == tilesFor(info.height) &&
           layout.piece_count == static_cast<std::size_t>(layout.tiles_across) *
                                     static_cast<std::size_t>(layout.tiles_down);
}

const char* formatItem(int32_t format) {
    switch (format) {
        case CALS_FORMAT_TYPE1:
            return "CALS1";
        case CALS_FORMAT_TYPE2:
            return "CALS2";
        default:
            return "G4TILE";
    }
}

// A record keyword that can stand in a metadata item's name.
bool isPlainKeyword(const char* keyword) {
    if (keyword == nullptr || *keyword == '\0') return false;
    for (const char* c = keyword; *c != '\0'; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
    }
    return true;
}

// A file of ours that the filter refuses (a damaged header, say) is still claimed, so that
// its open fails with the filter's reason and no other driver shows it as something else.
bool isDamagedCalsFile(GDALOpenInfo* openInfo) {
    cals_check_options options{};
    options.max_pixels = 1;  // the header's word is all that is wanted, not its pixels
    cals_report report{};
    const int result = cals_check_memory(
        openInfo->pabyHeader, static_cast<std::size_t>(openInfo->nHeaderBytes), &options, &report);
    const bool ours = result == CALS_OK && report.format != 0;
    cals_report_free(&report);
    return ours;
}

}  // namespace

int CalsDataset::Identify(GDALOpenInfo* openInfo) {
    if (openInfo->fpL == nullptr || openInfo->nHeaderBytes < smallestHeader) return FALSE;
    int wanted = identifyBytes;
    for (;;) {
        if (openInfo->nHeaderBytes < wanted) openInfo->TryToIngest(wanted);
        cals_info info;
        const int result = cals_identify_memory(
            openInfo->pabyHeader, static_cast<std::size_t>(openInfo->nHeaderBytes), &info);
        // An ODA document alone may hold a long profile before the page size: read on while
        // the start of the file ends too early and the file goes on.
        const bool readOn = result == CALS_E_READ_FAILED &&
                            openInfo->pabyHeader[0] == odaFirstByte &&
                            openInfo->nHeaderBytes >= wanted && wanted < largestIdentifyBytes;
        if (!readOn) return result == CALS_OK || isDamagedCalsFile(openInfo);
        wanted *= 2;
    }
}

GDALDataset* CalsDataset::Open(GDALOpenInfo* openInfo) {
    if (!Identify(openInfo)) return nullptr;
    if (openInfo->eAccess == GA_Update) {
        CPLError(CE_Failure, CPLE_NotSupported,
                 "The %s driver does not update files in place; open %s read-only", driverName,
                 openInfo->pszFilename);
        return nullptr;
    }
    cals_layout layout;
    const int located = locateLayout(openInfo->pszFilename, openInfo->fpL, &layout);
    if (located != CALS_OK) {
        CPLError(CE_Failure, CPLE_OpenFailed, "%s: %s (result %d)", openInfo->pszFilename,
                 cals_reason(located), located);
        return nullptr;
    }
    // A header of another writer that the library read leniently: say what was unusual.
    if (const char* warning = cals_last_warning_message())
        CPLError(CE_Warning, CPLE_AppDefined, "%s: %s", openInfo->pszFilename, warning);
    if (!layoutFits(layout)) {
        cals_layout_free(&layout);
        CPLError(CE_Failure, CPLE_OpenFailed, "%s: the file's pieces do not cover its image",
                 openInfo->pszFilename);
        return nullptr;
    }
    const bool upright = CPLFetchBool(openInfo->papszOpenOptions, "UPRIGHT", false);
    VSILFILE* file = openInfo->fpL;
    openInfo->fpL = nullptr;
    const int32_t viewPerspective = layout.info.view_perspective;
    auto page = std::make_unique<StoredPage>(file, layout, openInfo->pszFilename);
    auto* dataset = new CalsDataset(std::move(page), viewPerspective, upright);
    dataset->SetDescription(openInfo->pszFilename);
    dataset->TryLoadXML(openInfo->GetSiblingFiles());
    dataset->oOvManager.Initialize(dataset, openInfo->pszFilename, openInfo->GetSiblingFiles());
    return dataset;
}

CalsDataset::CalsDataset(std::unique_ptr<StoredPage> page, int32_t viewPerspective, bool upright)
    : page_(std::move(page)),
      mapping_(upright ? viewPerspective : 0, page_->width(), page_->height()) {
    nRasterXSize = mapping_.uprightWidth();
    nRasterYSize = mapping_.uprightHeight();
    // Tiles are blocks; the one page of Type 1 is handed out in rows.
    const bool tiled = page_->tiled();
    SetBand(1, new CalsRasterBand(this, tiled ? CALS_TILE_SIZE : nRasterXSize,
                                  tiled ? CALS_TILE_SIZE : 1));
    describeImage(upright ? 0 : viewPerspective);
}

// Metadata without marking the PAM side dirty: it comes from the file, not the user.
void CalsDataset::describeImage(int32_t shownViewPerspective) {
    const cals_layout& layout = page_->layout();
    GDALDataset::SetMetadataItem("TIFFTAG_XRESOLUTION", CPLSPrintf("%d", layout.info.x_dpi));
    GDALDataset::SetMetadataItem("TIFFTAG_YRESOLUTION", CPLSPrintf("%d", layout.info.y_dpi));
    GDALDataset::SetMetadataItem("TIFFTAG_RESOLUTIONUNIT", "2 (pixels/inch)");
    GDALDataset::SetMetadataItem("viewPerspective", CPLSPrintf("%d", shownViewPerspective));
    GDALDataset::SetMetadataItem("rorient", rorientText(shownViewPerspective).c_str());
    for (std::size_t i = 0; i < layout.record_count; ++i) {
        const cals_record& record = layout.records[i];
        if (!isPlainKeyword(record.keyword) || record.value == nullptr) continue;
        const std::string name = std::string("CALS_") + record.keyword;
        // Of two records with one keyword the first is kept.
        if (GDALDataset::GetMetadataItem(name.c_str()) == nullptr) {
            GDALDataset::SetMetadataItem(name.c_str(), record.value);
        }
    }
    GDALDataset::SetMetadataItem("FORMAT", formatItem(layout.info.format), "IMAGE_STRUCTURE");
    GDALDataset::SetMetadataItem("COMPRESSION", "CCITTFAX4", "IMAGE_STRUCTURE");
}

}  // namespace cals_gdal
