/*
 * Decides whether a keyword and value given by a caller can become a record of a CALS header, and
 * words the reason when they cannot. The keyword is judged first, then the value's bytes, then the
 * length of both together, so the result names the first rule broken.
 */
#include "api/record_rule.h"

#include <cstring>
#include <string>

#include "api/error_reason.h"
#include "cals/cals_header_records.h"

namespace {

// A record's bytes are text: no control character, nothing that ends it early.
bool isRecordText(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        // Plain char may be signed, so without the cast a byte such as 0xE9 would turn negative
        // and be refused as a control character. DEL (0x7F) lies above 0x20 and needs its own
        // test.
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) return false;
    }
    return true;
}

}  // namespace

namespace cals {

bool isRasterKeyword(const char* keyword) {
    const char* known = cals_record_keyword(keyword);
    // An unknown keyword gives false here too, and the caller's later lookup refuses it with
    // another reason.
    return known != nullptr && cals_is_document_keyword(keyword) == 0;
}

}  // namespace cals

extern "C" int cals_check_record(const char* keyword, const char* value) {
    if (keyword == nullptr || value == nullptr) return CALS_E_INVALID_ARGUMENT;
    const std::string shown(keyword);
    if (cals::isRasterKeyword(keyword)) {
        return cals::failBecause(CALS_E_INVALID_ARGUMENT,
                                 "The record " + shown +
                                     " is written from the image itself; the records a CALS "
                                     "header takes from the caller are " CALS_DOCUMENT_KEYWORDS
                                     ".");
    }
    const char* written = cals_record_keyword(keyword);
    if (written == nullptr) {
        return cals::failBecause(CALS_E_INVALID_ARGUMENT,
                                 "A CALS header holds no record '" + shown +
                                     "': its records are " CALS_DOCUMENT_KEYWORDS
                                     " (rtype, rorient, rpelcnt and rdensty come from the "
                                     "image).");
    }
    if (!isRecordText(value)) {
        return cals::failBecause(CALS_E_NOT_SUPPORTED,
                                 "The value of the record " + std::string(written) +
                                     " holds a control character, which a CALS header record "
                                     "cannot hold.");
    }
    // Two characters count besides keyword and value: an 8-character keyword with a 100-character
    // value makes 110. A record of exactly calsRecordSize still passes.
    const std::size_t length = std::strlen(written) + 2 + std::strlen(value);
    if (length > static_cast<std::size_t>(calsRecordSize)) {
        return cals::failBecause(CALS_E_NOT_SUPPORTED,
                                 "The record " + std::string(written) + " is " +
                                     std::to_string(length) +
                                     " characters long with its value; a CALS header record "
                                     "holds " +
                                     std::to_string(calsRecordSize) + ".");
    }
    return CALS_OK;
}
