/*
 * Maps a token to its keyword by searching one table of spellings from the top. Several spellings
 * may share a keyword, so "dtype" and "rtype" reach the same reader, and a new alternative needs
 * only a new table row.
 */
#include "cals/cals_keywords.h"

#include <cstring>

namespace {

struct KeywordSpelling {
    const char* text;
    CalsKeyword keyword;
};

// Table order decides: the eleven keywords, then the alternative spellings found in the field.
constexpr KeywordSpelling keywordSpellings[] = {
    {"srcdocid", keywordSrcdocid}, {"dstdocid", keywordDstdocid}, {"txtfilid", keywordTxtfilid},
    {"figid", keywordFigid},       {"srcgph", keywordSrcgph},     {"doccls", keywordDoccls},
    {"rtype", keywordRtype},       {"rorient", keywordRorient},   {"rpelcnt", keywordRpelcnt},
    {"rdensty", keywordRdensty},   {"notes", keywordNotes},       {"rdensity", keywordRdensty},
    {"srcgrph", keywordSrcgph},    {"dtype", keywordRtype},       {"specversion", keywordSkipped},
    {"moduleid", keywordSkipped},  {"txtdocid", keywordSkipped},  {"didid", keywordSkipped},
};

// The token is not zero-terminated, so its length has to match before the bytes are compared; this
// also keeps "rdensty" and "rdensity" apart.
bool spells(const char* token, std::size_t length, const char* text) {
    return std::strlen(text) == length && std::memcmp(token, text, length) == 0;
}

}  // namespace

CalsKeyword findCalsKeyword(const char* token, std::size_t length) {
    for (const KeywordSpelling& spelling : keywordSpellings) {
        if (spells(token, length, spelling.text)) return spelling.keyword;
    }
    return keywordUnknown;
}
