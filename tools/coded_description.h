// What info adds for files whose Group 4 code the exports read: every CALS record, and how each
// page's code is held, which says what a conversion copies and what it codes anew.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct CodedDescription {
    bool read = false;  // false for files the exports do not read (PBM, PNG, gray TIFF)
    std::vector<std::pair<std::string, std::string>> records;  // of the first page
    std::vector<int> coding;  // per page: 0 pixels, 1 one stream, 2 tiles of 512 x 512
};

CodedDescription describeCoding(const std::string& path);

// "one Group 4 stream: TIFF, PDF and CALS Type 1 copy it" and the like.
std::string codingWords(int coding);
