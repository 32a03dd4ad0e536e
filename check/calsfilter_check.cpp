// The C API of checks, repairs and salvage (include/calsfilter/calsfilter_check.h) over the
// check module.
#include "calsfilter/calsfilter_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/call_guard.h"
#include "api/output_results.h"
#include "check/file_check.h"
#include "check/file_repair.h"
#include "check/file_salvage.h"
#include "io/input_file.h"

namespace {

// Used by the check and salvage calls both when there are no options and when max_pixels is 0.
constexpr uint64_t defaultMaxPixels = CALS_DEFAULT_MAX_PIXELS;

// A report owns one block: the findings, then their messages.
int fillReport(const Findings& findings, int32_t format, int32_t width, int32_t height,
               cals_report* report) {
    // Cleared first, so that a return without findings leaves a null pointer and a count of 0,
    // which cals_report_free can take.
    std::memset(report, 0, sizeof *report);
    const std::vector<Finding>& all = findings.all();
    // Each message needs one byte more for its terminating zero: two messages of 10 and 20
    // characters add 32 bytes to the two entries.
    std::size_t bytes = all.size() * sizeof(cals_finding);
    for (const Finding& finding : all) bytes += finding.message.size() + 1;
    report->format = format;
    report->width = width;
    report->height = height;
    report->worst = static_cast<int32_t>(findings.worst());
    if (all.empty()) return CALS_OK;
    void* block = std::malloc(bytes);
    if (!block) return CALS_E_NO_MEMORY;
    auto* entries = static_cast<cals_finding*>(block);
    // The entries come first because malloc aligns the start of the block for them; the characters
    // behind them need no alignment.
    char* text = static_cast<char*>(block) + all.size() * sizeof(cals_finding);
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::memcpy(text, all[i].message.c_str(), all[i].message.size() + 1);
        entries[i].severity = static_cast<int32_t>(all[i].severity);
        // The field is unsigned, so a negative offset is reported as 0 rather than as a huge
        // number.
        entries[i].offset = static_cast<uint64_t>(all[i].offset < 0 ? 0 : all[i].offset);
        entries[i].message = text;
        text += all[i].message.size() + 1;
    }
    // This pointer is also the start of the block, so freeing it releases the messages too. They
    // must not be freed one by one.
    report->findings = entries;
    report->finding_count = all.size();
    return CALS_OK;
}

// The file at `path` within the bound that `maxPixels` sets; the reader's results.
int readCheckedFile(const char* path, uint64_t maxPixels, std::vector<uint8_t>& bytes) {
    // The reader's message is dropped here; callers of the C functions get the result code alone.
    std::string message;
    return cals::io::readInputFile(path, cals::io::inputByteLimit(maxPixels), bytes, message);
}

// Compares device and inode, which recognises one file behind two spellings, a symbolic link or a
// hard link. If either path cannot be examined, as with an output that does not exist yet, the
// files count as different.
bool sameFile(const char* first, const char* second) {
    struct stat a, b;
    if (stat(first, &a) != 0 || stat(second, &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Expects options that validRepairOptions has passed. A null pointer gives the defaults of
// RepairOptions, and a max_pixels of 0 keeps the default bound.
RepairOptions repairOptionsOf(const cals_repair_options* options) {
    RepairOptions repair;
    if (!options) return repair;
    repair.keepData = options->keep_data != 0;
    repair.salvage = options->salvage != 0;
    repair.dpi = options->dpi;
    // Since 0 is a valid view perspective, a separate flag says whether one was given, and -1
    // stands for none.
    repair.viewPerspective = options->set_view_perspective ? options->view_perspective : -1;
    if (options->max_pixels) repair.maxPixels = options->max_pixels;
    return repair;
}

// The records and their texts in one block, released with the image.
int copyRecordsOut(const std::vector<std::pair<std::string, std::string>>& records,
                   cals_salvaged_image* image) {
    if (records.empty()) return CALS_OK;
    std::size_t bytes = records.size() * sizeof(cals_record);
    // The 2 is for the two terminating zeros: the record rtype with the value 1 takes 5 + 1 + 2 =
    // 8 bytes.
    for (const auto& [keyword, value] : records) bytes += keyword.size() + value.size() + 2;
    void* block = std::malloc(bytes);
    if (!block) {
        // The pixels and the tile map already hang on the image, so they are released here and the
        // caller can simply return the result.
        cals_salvaged_image_free(image);
        return CALS_E_NO_MEMORY;
    }
    auto* entries = static_cast<cals_record*>(block);
    char* text = static_cast<char*>(block) + records.size() * sizeof(cals_record);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Pairs the two source strings with the two fields they fill, so that one loop copies both
        // and moves the text position on.
        const std::string* parts[2] = {&records[i].first, &records[i].second};
        char** fields[2] = {&entries[i].keyword, &entries[i].value};
        for (int part = 0; part < 2; ++part) {
            std::memcpy(text, parts[part]->c_str(), parts[part]->size() + 1);
            *fields[part] = text;
            text += parts[part]->size() + 1;
        }
    }
    image->records = entries;
    image->record_count = records.size();
    return CALS_OK;
}

// No options at all are valid. The view perspective is judged only if its flag is set, so an unset
// field may hold any number.
bool validRepairOptions(const cals_repair_options* options) {
    if (!options) return true;
    const int32_t view = options->view_perspective;
    // 6 is refused although it lies in the range, because no orientation record can express it.
    const bool viewUsable = !options->set_view_perspective || (view >= 0 && view <= 8 && view != 6);
    return options->dpi >= 0 && options->dpi <= CALS_MAX_DPI && viewUsable;
}

}  // namespace

extern "C" {

int cals_check_memory(const void* data, size_t size, const cals_check_options* options,
                      cals_report* report) {
    return cals::guardCall([&]() -> int {
        if (!report) return CALS_E_INVALID_ARGUMENT;
        // Cleared before the other arguments are tested, so that a failed call still leaves a
        // report that can be freed. Findings from an earlier call must be released beforehand, as
        // their pointer is overwritten here.
        std::memset(report, 0, sizeof *report);
        // A null pointer is accepted together with a size of 0 and is then checked as an empty
        // file.
        if (!data && size != 0) return CALS_E_INVALID_ARGUMENT;
        CheckOptions check;
        check.maxPixels = options && options->max_pixels ? options->max_pixels : defaultMaxPixels;
        FileCheck found = checkFileData(static_cast<const uint8_t*>(data), size, check);
        // The report is all that this call produces, so running out of memory for it becomes the
        // result of the call.
        return fillReport(found.findings, formatOfKind(found.kind), found.width, found.height,
                          report);
    });
}

// Reads the whole file and leaves the rest to cals_check_memory. The bytes need to live only until
// that returns, because the report holds copies of the messages.
int cals_check_file(const char* path, const cals_check_options* options, cals_report* report) {
    return cals::guardCall([&]() -> int {
        if (!report) return CALS_E_INVALID_ARGUMENT;
        std::memset(report, 0, sizeof *report);
        if (!path) return CALS_E_NO_FILE_NAME;
        std::vector<uint8_t> bytes;
        int result = readCheckedFile(path, options ? options->max_pixels : 0, bytes);
        if (result != CALS_OK) return result;
        return cals_check_memory(bytes.data(), bytes.size(), options, report);
    });
}

int cals_repair_memory(const void* data, size_t size, const cals_repair_options* options,
                       void** repaired, size_t* repaired_size, cals_report* report) {
    return cals::guardCall([&]() -> int {
        if (report) std::memset(report, 0, sizeof *report);
        // Tested before the outputs are written to. Invalid arguments therefore leave them
        // untouched, while later failures leave a null pointer and a size of 0.
        if (!repaired || !repaired_size || (!data && size != 0) || !validRepairOptions(options))
            return CALS_E_INVALID_ARGUMENT;
        *repaired = nullptr;
        *repaired_size = 0;
        RepairOutcome outcome =
            repairFileData(static_cast<const uint8_t*>(data), size, repairOptionsOf(options));
        // Filled before the result is tested, so that a failed repair still tells what was found.
        // Format, width and height stay 0 in a repair report.
        if (report) fillReport(outcome.findings, 0, 0, 0, report);
        if (outcome.result != CALS_OK) return outcome.result;
        // The repaired bytes belong to the outcome and vanish with it, so the caller gets a copy
        // in a block of its own.
        void* block = std::malloc(outcome.bytes.size());
        if (!block) return CALS_E_NO_MEMORY;
        std::memcpy(block, outcome.bytes.data(), outcome.bytes.size());
        *repaired = block;
        *repaired_size = outcome.bytes.size();
        return CALS_OK;
    });
}

int cals_repair_file(const char* input, const char* output, const cals_repair_options* options,
                     cals_report* report) {
    return cals::guardCall([&]() -> int {
        if (report) std::memset(report, 0, sizeof *report);
        if (!input || !output) return CALS_E_NO_FILE_NAME;
        if (!validRepairOptions(options)) return CALS_E_INVALID_ARGUMENT;
        // Keeps a repair from overwriting its own input. The comparison of the names also works
        // when the file cannot be examined, and sameFile finds the links and other spellings.
        if (std::strcmp(input, output) == 0 || sameFile(input, output))
            return CALS_E_INVALID_ARGUMENT;
        std::vector<uint8_t> bytes;
        int result = readCheckedFile(input, options ? options->max_pixels : 0, bytes);
        if (result != CALS_OK) return result;
        RepairOutcome outcome =
            repairFileData(bytes.data(), bytes.size(), repairOptionsOf(options));
        if (report) fillReport(outcome.findings, 0, 0, 0, report);
        // A failed repair returns here, before the output file is touched.
        if (outcome.result != CALS_OK) return outcome.result;
        return cals::resultOfWrite(cals::io::writeWholeFile(output, outcome.bytes));
    });
}

int cals_salvage_memory(const void* data, size_t size, const cals_check_options* options,
                        cals_salvaged_image* image, cals_report* report) {
    return cals::guardCall([&]() -> int {
        if (report) std::memset(report, 0, sizeof *report);
        if (!image || (!data && size != 0)) return CALS_E_INVALID_ARGUMENT;
        // Clears the pointers, so that cals_salvaged_image_free can be called on a partly filled
        // image. An image from an earlier call must be released first.
        std::memset(image, 0, sizeof *image);
        CheckOptions check;
        check.maxPixels = options && options->max_pixels ? options->max_pixels : defaultMaxPixels;
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The salvage builds on the result of the check, so the check has to run first.
        FileCheck found = checkFileData(bytes, size, check);
        // Negative sizes count as 0. Without that, a width of -1 would turn into
        // 18446744073709551615 when made unsigned.
        const uint64_t pixels = static_cast<uint64_t>(found.width > 0 ? found.width : 0) *
                                static_cast<uint64_t>(found.height > 0 ? found.height : 0);
        // Stops an oversized image before the salvage begins; the report is still empty at this
        // point.
        if (pixels > check.maxPixels) return CALS_E_IMAGE_TOO_LARGE;
        SalvageOutcome salvage = salvageFileData(bytes, size, found);
        if (report) {
            fillReport(salvage.findings, formatOfKind(found.kind), found.width, found.height,
                       report);
        }
        if (salvage.result != CALS_OK) return salvage.result;
        void* block = std::malloc(salvage.image.pixels.size());
        if (!block) return CALS_E_NO_MEMORY;
        std::memcpy(block, salvage.image.pixels.data(), salvage.image.pixels.size());
        image->width = salvage.image.width;
        image->height = salvage.image.height;
        image->stride = static_cast<int32_t>(salvage.image.stride);
        // Attached before the next allocations, so that a later failure can release the pixels
        // through the image.
        image->pixels = static_cast<uint8_t*>(block);
        image->x_dpi = image->y_dpi = salvage.image.resolution;
        image->view_perspective = salvage.image.viewPerspective;
        image->rows_kept = salvage.rowsKept;
        // Without tile information the pointer stays null and the count 0. Otherwise there is one
        // byte for each tile, 1 if it was kept and 0 if not.
        if (!salvage.tileKept.empty()) {
            image->tile_kept = static_cast<uint8_t*>(std::malloc(salvage.tileKept.size()));
            if (!image->tile_kept) {
                cals_salvaged_image_free(image);
                return CALS_E_NO_MEMORY;
            }
            for (std::size_t i = 0; i < salvage.tileKept.size(); ++i)
                image->tile_kept[i] = salvage.tileKept[i] ? 1 : 0;
            image->tile_count = salvage.tileKept.size();
        }
        // Comes last because it releases the whole image itself when its memory runs out.
        return copyRecordsOut(salvage.image.records, image);
    });
}

int cals_salvage_file(const char* path, const cals_check_options* options,
                      cals_salvaged_image* image, cals_report* report) {
    return cals::guardCall([&]() -> int {
        if (report) std::memset(report, 0, sizeof *report);
        if (!image) return CALS_E_INVALID_ARGUMENT;
        // Done here as well as in cals_salvage_memory, because a missing path or a failed read
        // returns before that is called.
        std::memset(image, 0, sizeof *image);
        if (!path) return CALS_E_NO_FILE_NAME;
        std::vector<uint8_t> bytes;
        int result = readCheckedFile(path, options ? options->max_pixels : 0, bytes);
        if (result != CALS_OK) return result;
        return cals_salvage_memory(bytes.data(), bytes.size(), options, image, report);
    });
}

// Frees what the report holds, not the report itself. Clearing it afterwards makes a second call
// harmless.
void cals_report_free(cals_report* report) {
    if (!report) return;
    std::free(report->findings);
    std::memset(report, 0, sizeof *report);
}

void cals_salvaged_image_free(cals_salvaged_image* image) {
    if (!image) return;
    // Up to three blocks hang on the image, the records sharing one with their texts. Those never
    // allocated are null, which free ignores.
    std::free(image->pixels);
    std::free(image->records);
    std::free(image->tile_kept);
    std::memset(image, 0, sizeof *image);
}

}  // extern "C"
