/*
 * Checks that each listed host and codec result has its own text, different from the fallback for
 * unknown numbers, so that a user can tell failures apart.
 */
#include "platform/result_messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "coding/codec_results.h"
#include "host/result_codes.h"

namespace {

TEST(ResultMessages, EveryResultHasASentenceOfItsOwn) {
    const int32_t failures[] = {
        resultNoMemory,      resultWriteFailed,     resultReadFailed,   resultNoFileName,
        resultBadFormat,     resultOpenFailed,      resultNotSupported, resultCreateFailed,
        resultUnknownFormat, resultBadBitsPerPixel, codecInvalidCode,   codecRunPastLineEnd,
        codecDataEndedEarly, codecUncompressedMode, codecBadArguments,  codecNoMemory,
        codecShortRead,      codecShortWrite,       codecImageTooLarge,
    };
    // Taken from a number outside the list, so a result without an entry is caught by comparison.
    std::string unknown = describeResult(-9999);
    std::set<std::string> sentences;
    for (int32_t result : failures) {
        std::string sentence = describeResult(result);
        EXPECT_NE(sentence, unknown) << result;
        // The insert reports false when an earlier result already used the same sentence.
        EXPECT_TRUE(sentences.insert(sentence).second) << result << ": " << sentence;
    }
    EXPECT_EQ(std::string(describeResult(2)), describeResult(resultSuccess));
}

}  // namespace
