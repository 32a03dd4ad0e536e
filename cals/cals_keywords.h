// The keywords of the CALS header records, as the reader knows them.
#pragma once

#include <cstddef>
#include <cstdint>

// Indices of the eleven keywords, in the order the writer emits them.
enum CalsKeyword : int32_t {
    keywordSrcdocid = 0,
    keywordDstdocid = 1,
    keywordTxtfilid = 2,
    keywordFigid = 3,
    keywordSrcgph = 4,
    keywordDoccls = 5,
    keywordRtype = 6,
    keywordRorient = 7,
    keywordRpelcnt = 8,
    keywordRdensty = 9,
    keywordNotes = 10,
    // Not one of the eleven: a keyword whose record is passed over wherever it stands.
    keywordSkipped = -1,
    // Not known at all.
    keywordUnknown = -2,
};

// Finds the keyword spelt by the `length` characters at `token`, compared exactly and
// case-sensitively: the eleven keywords first, then their alternative spellings, then the
// keywords that are always skipped.
CalsKeyword findCalsKeyword(const char* token, std::size_t length);
