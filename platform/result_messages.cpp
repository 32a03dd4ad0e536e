// The one table of result codes and their sentences: the filter's own results and those of
// the codec service, which the filter passes on unchanged.
#include "platform/result_messages.h"

#include "host/result_codes.h"
#include "platform/codec_results.h"

namespace {

// One row of the table. The sentence is a string literal, so the pointer that describeResult hands
// out stays valid for the whole run and must not be freed.
struct ResultMessage {
    int32_t result;
    const char* sentence;
};

// A code needs a value of its own across both groups, since the first matching row wins and a
// later duplicate would not be found. A new failure code needs a row here too, or describeResult
// reports it as unknown.
constexpr ResultMessage resultMessages[] = {
    {resultSuccess, "The operation succeeded."},
    {resultNoMemory, "There is not enough memory for the tile tables."},
    {resultWriteFailed, "The file could not be written completely."},
    {resultReadFailed, "The file ends early or names data outside the image."},
    {resultNoFileName, "No file name was given."},
    {resultBadFormat, "The file is not a CALS raster or Group 4 tile file, or it is damaged."},
    {resultOpenFailed, "The file cannot be opened."},
    {resultNotSupported, "The image or file kind is not supported in this format."},
    {resultCreateFailed, "The file cannot be created."},
    {resultUnknownFormat, "The requested format is not one that this filter writes."},
    {resultBadBitsPerPixel, "Only images of 1 bit per pixel can be saved."},
    {codecInvalidCode, "The Group 4 data holds an invalid code."},
    {codecRunPastLineEnd, "The Group 4 data runs past the end of a line."},
    {codecDataEndedEarly, "The Group 4 data ends before the last row of the image."},
    {codecUncompressedMode, "The Group 4 data uses the uncompressed mode, which is not supported."},
    {codecBadArguments, "The codec was given an image size, bitmap or tile layout it cannot use."},
    {codecNoMemory, "There is not enough memory for the image."},
    {codecShortRead, "The file ends before the coded data does."},
    {codecShortWrite, "The coded data could not be written completely."},
    {codecImageTooLarge, "The image is larger than the pixel limit allows."},
};

}  // namespace

extern "C" const char* describeResult(int32_t result) {
    for (const ResultMessage& entry : resultMessages) {
        // For example, -111 (codecShortRead) gives the sentence about the file ending before the
        // coded data does.
        if (entry.result == result) return entry.sentence;
    }
    // Reached for codes without a row: a positive one such as 2 counts as success, while 0 and
    // negative ones count as failures. The caller thus gets a sentence for any value, never null.
    return result > 0 ? "The operation succeeded." : "An unknown failure occurred.";
}
