// The one table of results: each code, its name in the public API and the sentence that says
// what it means. The filter's own results and the codec service's, which the filter passes on
// unchanged, and the public library's own refusal of an argument.
#pragma once

#include <cstdint>

struct ResultEntry {
    int32_t code;
    const char* name;
    const char* sentence;
};

inline constexpr ResultEntry resultTable[] = {
    {1, "CALS_OK", "The operation succeeded."},
    {-1, "CALS_E_NO_MEMORY", "There is not enough memory for the tile tables."},
    {-5, "CALS_E_WRITE_FAILED", "The file could not be written completely."},
    {-7, "CALS_E_READ_FAILED", "The file ends early or names data outside the image."},
    {-8, "CALS_E_NO_FILE_NAME", "No file name was given."},
    {-9, "CALS_E_BAD_FORMAT",
     "The file is not a CALS raster or Group 4 tile file, or it is damaged."},
    {-10, "CALS_E_OPEN_FAILED", "The file cannot be opened."},
    {-13, "CALS_E_NOT_SUPPORTED", "The image or file kind is not supported in this format."},
    {-14, "CALS_E_CREATE_FAILED", "The file cannot be created."},
    {-16, "CALS_E_UNKNOWN_FORMAT", "The requested format is not one that this filter writes."},
    {-27, "CALS_E_BAD_BITS_PER_PIXEL", "Only images of 1 bit per pixel can be saved."},
    {-101, "CALS_E_INVALID_CODE", "The Group 4 data holds an invalid code."},
    {-102, "CALS_E_RUN_PAST_LINE_END", "The Group 4 data runs past the end of a line."},
    {-103, "CALS_E_DATA_ENDED_EARLY", "The Group 4 data ends before the last row of the image."},
    {-104, "CALS_E_UNCOMPRESSED_MODE",
     "The Group 4 data uses the uncompressed mode, which is not supported."},
    {-105, "CALS_E_BAD_ARGUMENTS",
     "The codec was given an image size, bitmap or tile layout it cannot use."},
    {-110, "CALS_E_CODEC_NO_MEMORY", "There is not enough memory for the image."},
    {-111, "CALS_E_SHORT_READ", "The file ends before the coded data does."},
    {-112, "CALS_E_SHORT_WRITE", "The coded data could not be written completely."},
    {-113, "CALS_E_IMAGE_TOO_LARGE", "The image is larger than the pixel limit allows."},
    {-120, "CALS_E_INVALID_ARGUMENT", "A null or out-of-range argument was passed to the library."},
};

// The entry of `code`, or null for a code that is none of these.
inline const ResultEntry* findResultEntry(int32_t code) {
    for (const ResultEntry& entry : resultTable) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}
