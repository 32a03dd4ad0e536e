// What info adds for files whose Group 4 code the exports read: every CALS record, and how each
// page's code is held, which says what a conversion copies and what it codes anew.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/image_description.h"

struct CodedDescription {
    bool read = false;  // false for files the exports do not read (PBM, PNG, gray TIFF)
    std::vector<std::pair<std::string, std::string>> records;  // of the first page
    std::vector<int> coding;  // per page: 0 pixels, 1 one stream, 2 tiles of 512 x 512
};

CodedDescription describeCoding(const std::string& path);

// A PDF of Group 4 pages, as the exports write them: type pdf, name "PDF", every page. False
// for any other file.
bool describeGroup4Pdf(const std::string& path, ImageDescription& description);

// "one Group 4 stream: TIFF, PDF and CALS Type 1 outputs copy it" and the like.
std::string codingWords(int coding);
