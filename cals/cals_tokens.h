// Tokens and values of one CALS header record.
#pragma once

#include <cstddef>
#include <cstdint>

// One token: `length` characters from `text`; a null `text` means there is no further token.
struct CalsToken {
    const char* text;
    std::size_t length;

    bool present() const { return text != nullptr; }
};

// Splits one record into tokens at the delimiters " ,:;\t\n"; runs of delimiters count as one.
// The record's text ends at its last byte or at a zero byte, whichever comes first, so no
// token ever reaches beyond the record.
class CalsRecordTokens {
  public:
    CalsRecordTokens(const char* record, std::size_t size);
    CalsToken next();

  private:
    const char* position_;
    const char* end_;
};

// The value read from a token that is not a number.
constexpr int32_t calsInvalidValue = -1;

// Reads a token as a decimal number: digits append, '[' and ']' are passed over, any other
// character makes the value invalid (-1). The number wraps at 32 bits, as the host's does.
int32_t readCalsValue(const CalsToken& token);
