/*
 * Reads files through the document object of the exports and copies out what describes their
 * pages. Both readers take the same path: make a document, hand it to a unique_ptr so that every
 * later return frees it, add the file, then ask page by page. The document ends with the call, so
 * records and sizes are copied into the description.
 */
#include "tools/coded_description.h"

#include <calsfilter/calsfilter_export.h>

#include <cstdio>
#include <cstring>
#include <memory>

CodedDescription describeCoding(const std::string& path) {
    CodedDescription description;
    cals_export* made = nullptr;
    if (cals_export_new(nullptr, &made) != CALS_OK) return description;
    std::unique_ptr<cals_export, decltype(&cals_export_free)> document(made, cals_export_free);
    if (cals_export_add_file(document.get(), path.c_str(), -1) != CALS_OK) return description;
    // Set once the file is taken in; on the returns above, read stays false and the lists stay
    // empty.
    description.read = true;
    for (size_t page = 0; page < cals_export_page_count(document.get()); ++page) {
        cals_info info{};
        int32_t coding = 0;
        cals_export_page_info(document.get(), page, &info, &coding);
        description.coding.push_back(coding);
    }
    const cals_record* records = nullptr;
    size_t count = 0;
    // Records are optional: when the first page gives none, the codings gathered above are still
    // returned.
    if (cals_export_page_records(document.get(), 0, &records, &count) == CALS_OK) {
        for (size_t i = 0; i < count; ++i)
            description.records.emplace_back(records[i].keyword, records[i].value);
    }
    return description;
}

bool describeGroup4Pdf(const std::string& path, ImageDescription& description) {
    char magic[5] = {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    // The first five bytes are tested before a document is made, so other files are refused
    // cheaply. A file shorter than that fails on the fread count.
    const bool pdf = std::fread(magic, 1, sizeof magic, file) == sizeof magic &&
                     std::memcmp(magic, "%PDF-", sizeof magic) == 0;
    std::fclose(file);
    cals_export* made = nullptr;
    if (!pdf || cals_export_new(nullptr, &made) != CALS_OK) return false;
    std::unique_ptr<cals_export, decltype(&cals_export_free)> document(made, cals_export_free);
    if (cals_export_add_file(document.get(), path.c_str(), -1) != CALS_OK) return false;
    // description is changed only from here on, so a caller that gets false finds it as it was.
    description.type = ImageFormat::pdf;
    description.formatCode = 0;
    description.name = "PDF";
    description.pages.clear();
    for (size_t index = 0; index < cals_export_page_count(document.get()); ++index) {
        cals_info info{};
        cals_export_page_info(document.get(), index, &info, nullptr);
        PageDescription page;
        page.width = info.width;
        page.height = info.height;
        page.xResolution = info.x_dpi;
        page.yResolution = info.y_dpi;
        page.viewPerspective = info.view_perspective;
        description.pages.push_back(page);
    }
    description.imageBytes =
        bilevelImageBytes(description.pages.front().width, description.pages.front().height);
    return true;
}

std::string codingWords(int coding) {
    switch (coding) {
        case 1:
            return "one Group 4 stream: TIFF, PDF and CALS Type 1 outputs copy it";
        case 2:
            return "Group 4 tiles of 512 x 512: a TIFF output copies them";
        // Takes in 0 and any value not named above.
        default:
            return "decoded on reading: every output codes it anew";
    }
}
