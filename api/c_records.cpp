/*
 * Copies text records into C arrays for callers, and composes the descriptive header texts for a
 * save. On the way out, each keyword and value becomes its own malloc string inside a calloc
 * array, which releaseRecords takes apart again. On the way in, compose picks a value for each
 * descriptive keyword, checks it and keeps the finished texts, so it has to succeed before
 * records() is used.
 */
#include "api/c_records.h"

#include <cstdlib>
#include <cstring>
#include <string>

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
    const char* missing;  // the value written when the image has no such record
};

// In the order of the header, notes last.
constexpr DescriptiveRecord descriptiveRecords[calsLeadingRecordCount + 1] = {
    {"srcdocid", "NONE"}, {"dstdocid", "NONE"},  {"txtfilid", "NONE"}, {"figid", "NONE"},
    {"srcgph", "NONE"},   {"doccls", "UNCLASS"}, {"notes", "NONE"},
};

// A record's bytes are text: no control character, nothing that ends it early.
bool isRecordText(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and would
        // be refused as control characters.
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) return false;
    }
    return true;
}

}  // namespace

int copyRecordsOut(const std::vector<TextRecord>& records, cals_record** array,
                   std::size_t* count) {
    *array = nullptr;
    *count = 0;
    if (records.empty()) return CALS_OK;
    auto* out = static_cast<cals_record*>(std::calloc(records.size(), sizeof(cals_record)));
    if (out == nullptr) return CALS_E_CODEC_NO_MEMORY;
    for (std::size_t i = 0; i < records.size(); ++i) {
        out[i].keyword = copyText(records[i].first);
        out[i].value = copyText(records[i].second);
        if (out[i].keyword == nullptr || out[i].value == nullptr) {
            // calloc left the entries not yet reached null, and free ignores null, so a
            // half-filled array can be released whole.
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
    for (std::size_t i = 0; i < count; ++i) {
        if (records[i].keyword == nullptr || records[i].value == nullptr)
            return CALS_E_INVALID_ARGUMENT;
    }
    for (int k = 0; k <= calsLeadingRecordCount; ++k) {
        const char* value = descriptiveRecords[k].missing;
        for (std::size_t i = 0; i < count; ++i) {
            // The first record with the keyword wins; later duplicates and keywords outside the
            // table are dropped without an error.
            if (std::strcmp(records[i].keyword, descriptiveRecords[k].keyword) == 0) {
                value = records[i].value;
                break;
            }
        }
        if (!isRecordText(value)) return CALS_E_NOT_SUPPORTED;
        texts_[k] = std::string(descriptiveRecords[k].keyword) + ": " + value;
        // The limit covers keyword, colon, space and value together: "srcdocid: NONE" counts 14
        // characters.
        if (texts_[k].size() > static_cast<std::size_t>(calsRecordSize))
            return CALS_E_NOT_SUPPORTED;
    }
    // Pointers are taken once all the texts are final, as assigning to a string can move its
    // bytes. They last until the next compose or the end of this object.
    for (int k = 0; k < calsLeadingRecordCount; ++k) view_.leading[k] = texts_[k].c_str();
    view_.notes = texts_[calsLeadingRecordCount].c_str();
    return CALS_OK;
}

}  // namespace cals
