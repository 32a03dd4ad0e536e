/*
 * Moves text records between C++ string pairs and C arrays, and builds the whole texts of the
 * descriptive records. copyRecordsOut and releaseRecords belong together: the first gives each
 * keyword and value its own malloc block, the second frees these and then the array.
 * DescriptiveTexts::compose checks a caller's records, picks one value for each descriptive
 * keyword, and only then changes its own texts.
 */
#include "api/c_records.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "api/record_rule.h"
#include "cals/cals_header_records.h"

namespace cals {

namespace {

char* copyText(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

struct DescriptiveRecord {
    const char* keyword;
    const char* missing;  // written when the image has no such record: no classification is
                          // invented for an image that states none
};

// In the order of the header, notes last.
constexpr DescriptiveRecord descriptiveRecords[calsLeadingRecordCount + 1] = {
    {"srcdocid", "NONE"}, {"dstdocid", "NONE"}, {"txtfilid", "NONE"}, {"figid", "NONE"},
    {"srcgph", "NONE"},   {"doccls", "NONE"},   {"notes", "NONE"},
};

}  // namespace

int copyRecordsOut(const std::vector<TextRecord>& records, cals_record** array,
                   std::size_t* count) {
    *array = nullptr;
    *count = 0;
    // calloc may return null for zero elements, which the test below would take for a lack of
    // memory.
    if (records.empty()) return CALS_OK;
    auto* out = static_cast<cals_record*>(std::calloc(records.size(), sizeof(cals_record)));
    if (out == nullptr) return CALS_E_CODEC_NO_MEMORY;
    for (std::size_t i = 0; i < records.size(); ++i) {
        out[i].keyword = copyText(records[i].first);
        out[i].value = copyText(records[i].second);
        // calloc zeroed the array, so entries not yet filled hold null, which free ignores: if the
        // second of three records fails, releaseRecords can still walk all three.
        if (out[i].keyword == nullptr || out[i].value == nullptr) {
            releaseRecords(out, records.size());
            return CALS_E_CODEC_NO_MEMORY;
        }
    }
    *array = out;
    *count = records.size();
    return CALS_OK;
}

void releaseRecords(cals_record* array, std::size_t count) {
    if (array == nullptr) return;
    for (std::size_t i = 0; i < count; ++i) {
        std::free(array[i].keyword);
        std::free(array[i].value);
    }
    std::free(array);
}

int DescriptiveTexts::compose(const cals_record* records, std::size_t count) {
    if (count > 0 && records == nullptr) return CALS_E_INVALID_ARGUMENT;
    const char* values[calsLeadingRecordCount + 1] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const cals_record& record = records[i];
        if (record.keyword == nullptr || record.value == nullptr) return CALS_E_INVALID_ARGUMENT;
        // Skipped before the check, so a raster value that cals_check_record would refuse does not
        // fail the call.
        if (isRasterKeyword(record.keyword)) continue;
        int result = cals_check_record(record.keyword, record.value);
        if (result != CALS_OK) return result;
        // The first record of a keyword counts, in whatever case it is spelt.
        const char* written = cals_record_keyword(record.keyword);
        for (int k = 0; k <= calsLeadingRecordCount; ++k) {
            if (values[k] == nullptr && std::strcmp(written, descriptiveRecords[k].keyword) == 0)
                values[k] = record.value;
        }
    }
    // The object is unchanged up to here, so a refused record leaves the earlier texts in place. A
    // slot still null takes the table's word, as in "figid: NONE".
    for (int k = 0; k <= calsLeadingRecordCount; ++k) {
        const char* value = values[k] != nullptr ? values[k] : descriptiveRecords[k].missing;
        texts_[k] = std::string(descriptiveRecords[k].keyword) + ": " + value;
    }
    // The view points into texts_, so its pointers are taken after the last assignment and hold
    // until the next compose or the end of this object.
    for (int k = 0; k < calsLeadingRecordCount; ++k) view_.leading[k] = texts_[k].c_str();
    view_.notes = texts_[calsLeadingRecordCount].c_str();
    return CALS_OK;
}

}  // namespace cals
