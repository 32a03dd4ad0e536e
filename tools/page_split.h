// --split-pages: each page of a multi-page input written to a file of its own, named after the
// output with the page number before the extension (out.png: out-p0001.png, out-p0002.png ...,
// four digits or as many as the last page needs: batch/page_files.h). A one-page input keeps the
// output's own name. Every page is written, or none.
#pragma once

#include "tools/conversion.h"

ConversionReport convertEachPage(const ConversionJob& job);
