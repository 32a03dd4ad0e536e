#include "gdal/create_copy.h"

#include <cpl_string.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "calsfilter/calsfilter_export.h"
#include "gdal/cals_dataset.h"
#include "gdal/copy_notes.h"
#include "gdal/page_orientation.h"
#include "gdal/source_bits.h"
#include "io/output_file.h"

namespace cals_gdal {

namespace {

constexpr int defaultDpi = 200;
constexpr int largestDpi = CALS_MAX_DPI;
constexpr double centimetresPerInch = 2.54;

struct WriteSettings {
    int32_t format = CALS_FORMAT_TYPE1;
    int32_t xDpi = defaultDpi, yDpi = defaultDpi;
    int32_t viewPerspective = 0;
    int threshold = CALS_DEFAULT_THRESHOLD;  // a gray value below it is black
};

// FORMAT names the format as calstool's --to does; without it the file's extension decides.
bool chooseFormat(const char* path, char** options, int32_t* format) {
    const char* named = CSLFetchNameValue(options, "FORMAT");
    // Extensions are compared without regard to case. One that is not listed falls back to Type 1,
    // whereas an unknown FORMAT is an error.
    const std::string extension = CPLGetExtension(path);
    struct Name {
        const char* name;
        int32_t format;
    };
    static const Name formats[] = {
        {"CALS1", CALS_FORMAT_TYPE1}, {"CALS2", CALS_FORMAT_TYPE2}, {"G4TILE", CALS_FORMAT_G4TILE}};
    static const Name extensions[] = {{"cal", CALS_FORMAT_TYPE1},
                                      {"ct1", CALS_FORMAT_TYPE1},
                                      {"ct2", CALS_FORMAT_TYPE2},
                                      {"g4", CALS_FORMAT_G4TILE}};
    if (named != nullptr) {
        for (const Name& f : formats) {
            // The comma operator stores the format first and then returns true.
            if (EQUAL(named, f.name)) return *format = f.format, true;
        }
        CPLError(CE_Failure, CPLE_IllegalArg, "FORMAT=%s: not CALS1, CALS2 or G4TILE", named);
        return false;
    }
    for (const Name& e : extensions) {
        if (EQUAL(extension.c_str(), e.name)) return *format = e.format, true;
    }
    *format = CALS_FORMAT_TYPE1;
    return true;
}

// An integer option from `lowest` to `highest`; false after an error for any other text.
bool integerOption(char** options, const char* name, int lowest, int highest, int* value) {
    const char* text = CSLFetchNameValue(options, name);
    // A missing option leaves the caller's value alone, so defaults and source values survive.
    if (text == nullptr) return true;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // "200x" fails because the parse stops before the end, and an empty text because nothing was
    // parsed. A number too large for long comes back as the limit of long.
    if (end == text || *end != '\0' || number < lowest || number > highest) {
        CPLError(CE_Failure, CPLE_IllegalArg, "%s=%s: expected a whole number from %d to %d", name,
                 text, lowest, highest);
        return false;
    }
    *value = static_cast<int>(number);
    return true;
}

// ORIENTATION is a viewPerspective, 0 to 8, or the rorient angles it stands for ("090,270").
bool orientationOption(char** options, int32_t* viewPerspective) {
    const char* text = CSLFetchNameValue(options, "ORIENTATION");
    if (text == nullptr) return true;
    for (int32_t view = 0; view <= 8; ++view) {
        if (view != 6 && EQUAL(text, rorientText(view).c_str()))
            return *viewPerspective = view, true;
    }
    int view = 0;
    if (!integerOption(options, "ORIENTATION", 0, 8, &view)) return false;
    *viewPerspective = view;
    return true;
}

// The source's resolution in dots per inch, from TIFF-style metadata items.
void sourceResolution(GDALDataset* source, WriteSettings* settings) {
    const char* x = source->GetMetadataItem("TIFFTAG_XRESOLUTION");
    const char* y = source->GetMetadataItem("TIFFTAG_YRESOLUTION");
    const char* unit = source->GetMetadataItem("TIFFTAG_RESOLUTIONUNIT");
    if (x == nullptr) return;
    // atoi stops at the first non-digit, so the "2 (pixels/inch)" that this driver's datasets
    // report gives 2. A missing unit counts as inches too.
    const int unitCode = unit == nullptr ? 2 : atoi(unit);
    if (unitCode != 2 && unitCode != 3) return;  // 1: no absolute unit
    const double scale = unitCode == 3 ? centimetresPerInch : 1.0;
    auto toDpi = [scale](const char* text) {
        // The 0.5 rounds to the nearest whole number: 78.74 dots per centimetre is 199.9996 per
        // inch, plus 0.5 is 200.4996, cut to 200.
        const double dpi = CPLAtof(text) * scale + 0.5;
        // The range is checked before the cast, and 0 marks a value that cannot be used.
        return dpi >= 1 && dpi <= largestDpi ? static_cast<int32_t>(dpi) : 0;
    };
    const int32_t xDpi = toDpi(x);
    const int32_t yDpi = y == nullptr ? xDpi : toDpi(y);
    // Both axes are taken or neither, so a bad value on one side does not pair a source figure
    // with the default.
    if (xDpi > 0 && yDpi > 0) settings->xDpi = xDpi, settings->yDpi = yDpi;
}

// A source opened by this driver says its orientation; any other is taken as upright.
void sourceOrientation(GDALDataset* source, WriteSettings* settings) {
    // A dataset opened with UPRIGHT=YES reports 0 here, so pixels already turned are not recorded
    // as needing another turn.
    const char* view = source->GetMetadataItem("viewPerspective");
    if (view == nullptr) return;
    const int value = atoi(view);
    if (value >= 0 && value <= 8) settings->viewPerspective = value;
}

bool chooseSettings(const char* path, GDALDataset* source, char** options,
                    WriteSettings* settings) {
    if (!chooseFormat(path, options, &settings->format)) return false;
    sourceResolution(source, settings);
    sourceOrientation(source, settings);
    int dpi = 0;
    if (!integerOption(options, "DPI", 1, largestDpi, &dpi)) return false;
    if (dpi != 0) settings->xDpi = settings->yDpi = dpi;
    return orientationOption(options, &settings->viewPerspective) &&
           integerOption(options, "THRESHOLD", 1, 256, &settings->threshold);
}

// The CALS records of a source read by this driver, or of a copy that kept its CALS_ items
// (GTiff keeps them): srcdocid, doccls and the rest travel on to a CALS output.
struct SourceRecords {
    // These strings own the text that the records point into, so they must outlive the records and
    // stay unchanged while those are in use.
    std::vector<std::string> keywords, values;
    std::vector<cals_record> records;
};

void collectRecords(GDALDataset* source, SourceRecords* collected) {
    char** items = source->GetMetadata();
    for (int i = 0; items != nullptr && items[i] != nullptr; ++i) {
        char* key = nullptr;
        const char* value = CPLParseNameValue(items[i], &key);
        // An item named just "CALS_" would leave an empty keyword and is skipped; "CALS_srcdocid"
        // becomes "srcdocid".
        if (key != nullptr && value != nullptr && STARTS_WITH(key, "CALS_") && key[5] != '\0') {
            collected->keywords.emplace_back(key + 5);
            collected->values.emplace_back(value);
        }
        CPLFree(key);
    }
    // The pointers are taken only after both vectors are complete: a vector that grows moves its
    // strings, and the text of a short string may move with them.
    for (std::size_t i = 0; i < collected->keywords.size(); ++i) {
        collected->records.push_back({&collected->keywords[i][0], &collected->values[i][0]});
    }
}

// Writes `size` bytes as the file `path`, whole or not at all: a file on disk through the
// project's output writer, a file of GDAL's virtual file systems beside it and moved into place.
bool writeFileBytes(const char* path, const void* data, std::size_t size) {
    if (!STARTS_WITH(path, "/vsi")) {
        const cals::io::WriteStatus status = cals::io::writeWholeFile(path, data, size);
        if (!status.ok()) CPLError(CE_Failure, CPLE_FileIO, "%s: %s", path, status.message.c_str());
        return status.ok();
    }
    const std::string partial = std::string(path) + ".partial";
    VSILFILE* file = VSIFOpenL(partial.c_str(), "wb");
    if (file == nullptr) {
        CPLError(CE_Failure, CPLE_OpenFailed, "%s: cannot be created", partial.c_str());
        return false;
    }
    const bool written = VSIFWriteL(data, 1, size, file) == size;
    const bool closed = VSIFCloseL(file) == 0;
    if (!written || !closed || VSIRename(partial.c_str(), path) != 0) {
        VSIUnlink(partial.c_str());
        CPLError(CE_Failure, CPLE_FileIO, "%s: could not be written completely", path);
        return false;
    }
    return true;
}

// The page written by the library's one conversion engine, as calstool and Python write it:
// the same pixel limits, records and writers.
int writeThroughEngine(const cals_image& image, int32_t format, void** data, std::size_t* size,
                       std::vector<CopyNote>* notes) {
    cals_export* document = nullptr;
    int result = cals_export_new(nullptr, &document);
    if (result != CALS_OK) return result;
    result = cals_export_add_image(document, &image);
    if (result == CALS_OK) result = cals_export_write_memory(document, format, data, size, nullptr);
    if (result == CALS_OK) *notes = notesOfWrite(document);
    cals_export_free(document);
    return result;
}

}  // namespace

GDALDataset* CreateCopy(const char* path, GDALDataset* source, int /*strict*/, char** options,
                        GDALProgressFunc progress, void* progressData) {
    if (progress == nullptr) progress = GDALDummyProgress;
    if (source->GetRasterCount() == 0) {
        CPLError(CE_Failure, CPLE_NotSupported, "%s needs a source with at least one band",
                 driverName);
        return nullptr;
    }
    WriteSettings settings;
    if (!chooseSettings(path, source, options, &settings)) return nullptr;
    // Reading the source is most of the work; coding and writing the rest.
    constexpr double readingShare = 0.7;
    SourceRows rows;
    if (!readSourceRows(source, settings.threshold, progress, progressData, readingShare, &rows)) {
        return nullptr;
    }
    SourceRecords records;
    collectRecords(source, &records);
    cals_image image{};
    image.width = rows.width;
    image.height = rows.height;
    image.stride = static_cast<int32_t>(rows.stride);
    image.pixels = rows.pixels.data();
    image.x_dpi = settings.xDpi;
    image.y_dpi = settings.yDpi;
    image.view_perspective = settings.viewPerspective;
    image.records = records.records.data();
    image.record_count = records.records.size();
    void* data = nullptr;
    std::size_t size = 0;
    std::vector<CopyNote> notes;
    const int saved = writeThroughEngine(image, settings.format, &data, &size, &notes);
    if (saved != CALS_OK) {
        // The library's sentence that says why, as every door gives it.
        CPLError(CE_Failure, CPLE_AppDefined, "%s: %s (result %d)", path, cals_reason(saved),
                 saved);
        return nullptr;
    }
    warnAboutWhatWasNotCarried(path, notes);
    const bool written = writeFileBytes(path, data, size);
    cals_free(data);
    if (!written) return nullptr;
    if (!progress(1.0, nullptr, progressData)) {
        CPLError(CE_Failure, CPLE_UserInterrupt, "Interrupted by the user");
        return nullptr;
    }
    GDALOpenInfo openInfo(path, GA_ReadOnly);
    return CalsDataset::Open(&openInfo);
}

}  // namespace cals_gdal
