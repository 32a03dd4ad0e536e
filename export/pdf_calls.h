// The PDF reader and writer as a plugin: libcalsexport loads calsexport-pdf.so (and with it
// libqpdf and the TLS and crypto libraries that qpdf brings) on the first PDF it reads or
// writes, so that a program that handles no PDF never loads them.
#pragma once

#include "export/pdf_reader.h"
#include "export/pdf_writer.h"

namespace cals::exports {

struct PdfCalls {
    decltype(&writePdf) write;
    decltype(&readPdfPages) read;
};

// The plugin's one exported function, which returns its calls.
#define CALS_PDF_CALLS_ENTRY "cals_export_pdf_calls"
using PdfCallsEntry = const PdfCalls* (*)();

// The plugin's place, relative to the folder that holds libcalsexport.
constexpr const char* pdfPluginPath = "calsfilter/calsexport-pdf.so";

}  // namespace cals::exports
