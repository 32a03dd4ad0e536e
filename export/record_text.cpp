/*
 * Turns records into "keyword: value" lines and back, with libcalsfilter deciding which keywords
 * belong to the document. Writing skips the other keywords, while parsing gives up on the whole
 * text at the first line that is not a document record.
 */
#include "export/record_text.h"

#include <calsfilter/calsfilter.h>

namespace cals::exports {

bool isDocumentRecord(const std::string& keyword) {
    return cals_is_document_keyword(keyword.c_str()) != 0;
}

std::string documentRecordText(const std::vector<Record>& records) {
    std::string text;
    for (const Record& record : records) {
        if (isDocumentRecord(record.keyword)) text += record.keyword + ": " + record.value + "\n";
    }
    return text;
}

std::vector<Record> parseDocumentRecordText(const std::string& text) {
    std::vector<Record> records;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Steps over the newline; after a last line without one, `start` is size + 1 and the loop
        // ends.
        start = end + 1;
        std::size_t colon = line.find(": ");
        if (colon == std::string::npos || !isDocumentRecord(line.substr(0, colon))) return {};
        // For "srcdocid: X" the colon is at 8, so the value starts at 10.
        records.push_back(Record{line.substr(0, colon), line.substr(colon + 2)});
    }
    return records;
}

void setRecord(std::vector<Record>& records, const std::string& keyword, const std::string& value) {
    for (Record& record : records) {
        if (record.keyword == keyword) {
            record.value = value;
            return;
        }
    }
    records.push_back(Record{keyword, value});
}

}  // namespace cals::exports
