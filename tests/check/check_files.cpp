/*
 * Supplies the checker tests with CALS files and wraps the C interface for checking and repairing
 * in types that own their memory. Sample files come from saving a drawn bitmap to a temporary
 * folder and reading the bytes back. headerRecords and withRecords take such a file's header apart
 * and put it together again, so a test can change single records. The result then goes to check,
 * repair or loadBytes.
 */
#include "tests/check/check_files.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "tests/support/whole_files.h"

namespace check_files {

namespace {

constexpr int32_t drawingWidth = 1100;
constexpr int32_t drawingHeight = 700;
constexpr std::size_t recordSize = 128;
constexpr std::size_t recordCount = 16;

// One bitmap shared by the whole run and drawn on first use. Callers get the object itself, so a
// change to it would show up in later saves.
host_images::OwnedBitmap& drawingBitmap() {
    static host_images::OwnedBitmap bitmap(drawingWidth, drawingHeight);
    static bool drawn = false;
    if (!drawn) {
        host_images::drawPattern(*bitmap.get(), 21);
        bitmap->resolution = 300;
        drawn = true;
    }
    return bitmap;
}

}  // namespace

const Bitmap& drawing() {
    return *drawingBitmap();
}

// Saves once per format and keeps the bytes. An empty entry means not saved yet, so a failed save
// returns empty bytes and is tried again on the next call. The reference stays valid because a
// std::map does not move its entries.
const Bytes& savedDrawing(int32_t format) {
    static std::map<int32_t, Bytes> saved;
    Bytes& bytes = saved[format];
    if (bytes.empty()) {
        host_images::TempFolder folder;
        const std::string path = folder.path("drawing");
        if (host_images::save(path, drawingBitmap().get(), format) == resultSuccess)
            bytes = test_support::readWholeFile(path);
    }
    return bytes;
}

Bytes savedPattern(int32_t width, int32_t height, int32_t format) {
    host_images::OwnedBitmap bitmap(width, height);
    host_images::drawPattern(*bitmap.get(), 21);
    bitmap->resolution = 300;
    host_images::TempFolder folder;
    const std::string path = folder.path("pattern");
    if (host_images::save(path, bitmap.get(), format) != resultSuccess) return {};
    return test_support::readWholeFile(path);
}

// Needs a file of at least 16 * 128 = 2048 bytes, as the size is not checked. Trailing blanks are
// dropped, and a blank record becomes an empty string.
std::vector<std::string> headerRecords(const Bytes& file) {
    std::vector<std::string> records;
    for (std::size_t i = 0; i < recordCount; ++i) {
        std::string record(file.begin() + i * recordSize, file.begin() + (i + 1) * recordSize);
        record.erase(record.find_last_not_of(' ') + 1);
        records.push_back(record);
    }
    return records;
}

// The body is taken from byte 2048 on, whatever the new header's length. A record over 128 bytes
// is not cut, and a list of other than 16 records moves the body too.
Bytes withRecords(const Bytes& file, const std::vector<std::string>& records) {
    Bytes header;
    for (const std::string& record : records) {
        std::string padded = record;
        if (padded.size() < recordSize) padded.resize(recordSize, ' ');
        header.insert(header.end(), padded.begin(), padded.end());
    }
    Bytes result = header;
    result.insert(result.end(), file.begin() + recordSize * recordCount, file.end());
    return result;
}

// findings and messages run in parallel: entry i of both belongs to the same finding.
bool Report::has(int32_t severity, const std::string& words) const {
    for (std::size_t i = 0; i < findings.size(); ++i)
        if (findings[i].severity == severity && messages[i].find(words) != std::string::npos)
            return true;
    return false;
}

std::string Report::text() const {
    std::string all;
    for (std::size_t i = 0; i < findings.size(); ++i)
        all += std::to_string(findings[i].severity) + " @" + std::to_string(findings[i].offset) +
               ": " + messages[i] + "\n";
    return all;
}

// A worst of -1 marks a check that did not run through. The message texts are copied before
// cals_report_free releases the report.
Report check(const Bytes& file) {
    cals_report report{};
    Report owned;
    if (cals_check_memory(file.data(), file.size(), nullptr, &report) != CALS_OK) {
        owned.worst = -1;
        return owned;
    }
    owned.worst = report.worst;
    for (std::size_t i = 0; i < report.finding_count; ++i) {
        owned.findings.push_back(report.findings[i]);
        owned.messages.push_back(report.findings[i].message);
    }
    cals_report_free(&report);
    return owned;
}

ResultCode loadBytes(const Bytes& file, host_images::OwnedBitmap& bitmap) {
    host_images::TempFolder folder;
    const std::string path = folder.path("load");
    test_support::writeWholeFile(path, file);
    return host_images::load(path, bitmap);
}

// Null options stand for a zeroed structure. On failure the result code is stored and the bytes
// are empty.
Bytes repair(const Bytes& file, int* result, const cals_repair_options* options) {
    cals_repair_options defaults{};
    void* repaired = nullptr;
    std::size_t size = 0;
    *result = cals_repair_memory(file.data(), file.size(), options ? options : &defaults, &repaired,
                                 &size, nullptr);
    if (*result != CALS_OK) return {};
    Bytes bytes(static_cast<uint8_t*>(repaired), static_cast<uint8_t*>(repaired) + size);
    // The buffer belongs to the caller and is released with std::free, after its bytes have been
    // copied.
    std::free(repaired);
    return bytes;
}

}  // namespace check_files
