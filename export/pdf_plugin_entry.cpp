// The entry point of calsexport-pdf.so: the qpdf-based reader and writer.
#include "export/pdf_calls.h"

extern "C" __attribute__((visibility("default"))) const cals::exports::PdfCalls*
cals_export_pdf_calls() {
    static const cals::exports::PdfCalls calls{&cals::exports::writePdf,
                                               &cals::exports::readPdfPages};
    return &calls;
}
