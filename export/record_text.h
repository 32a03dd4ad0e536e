// The CALS text records as lines of "keyword: value", the way a TIFF ImageDescription carries
// them, and back.
#pragma once

#include <string>
#include <vector>

#include "export/page.h"

namespace cals::exports {

// The records that describe the document (not those that describe the raster, which every
// output records in its own way).
bool isDocumentRecord(const std::string& keyword);

// "srcdocid: X\ndstdocid: Y\n..." for the document records among `records`; empty if none.
std::string documentRecordText(const std::vector<Record>& records);

// The records of such a text; none when any line is not of that form or no line names a
// document record, so that an ordinary description is not taken for records.
std::vector<Record> parseDocumentRecordText(const std::string& text);

// Sets `keyword` to `value`, adding it after the others when missing.
void setRecord(std::vector<Record>& records, const std::string& keyword, const std::string& value);

}  // namespace cals::exports
