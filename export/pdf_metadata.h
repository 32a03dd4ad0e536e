// The document-level text of a PDF: the information dictionary's dates, producer and CALS
// records, and the XMP packet that says the same (with the PDF/A identification when asked).
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "export/page.h"

namespace cals::exports {

struct PdfDates {
    std::string info;  // D:YYYYMMDDHHmmSS+00'00'
    std::string xmp;   // YYYY-MM-DDTHH:mm:SS+00:00
};

PdfDates pdfDatesOf(std::time_t when);

// Keys of the information dictionary for the document records, as /CALS.srcdocid and so on.
std::string infoKeyOf(const std::string& keyword);

// An XMP packet: producer, dates, the document records in a namespace of their own (described
// by a PDF/A extension schema, as PDF/A asks of every property outside its known schemas) and,
// for PDF/A, part 2 conformance B.
std::string xmpPacket(const std::string& producer, const PdfDates& dates,
                      const std::vector<Record>& records, bool pdfa);

}  // namespace cals::exports
