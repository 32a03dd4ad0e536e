/*
 * Runs one stream through the reference decoder first, then through each fast build and the check
 * without output, and gathers every disagreement as text. Each decoder writes into a buffer filled
 * beforehand with the same marker byte, so comparing whole buffers covers pixels, padding and rows
 * never reached. Status and progress are compared even when decoding fails, so the builds must
 * also stop at the same place.
 */
#include "tests/support/decoder_differential.h"

#include <algorithm>
#include <vector>

#include "codec/decode_variants.h"
#include "codec/reference_decoder.h"

namespace differential {
namespace {

using Decoder = g4::Status (*)(const uint8_t*, std::size_t, int32_t, int32_t, uint8_t*, std::size_t,
                               g4::DecodeProgress*);

// The name appears only in the report, to tell which build disagreed.
struct Build {
    const char* name;
    Decoder decode;
};

std::vector<Build> fastBuilds() {
    std::vector<Build> builds = {
        {"portable", g4::variants::decodePortable},
        {"code by code", g4::variants::decodeCodeByCode},
    };
    // This build joins only where the processor reports the instruction, so the set of builds
    // compared depends on the machine.
    if (g4::variants::processorCountsLeadingZeros()) {
        builds.push_back({"lzcnt", g4::variants::decodeCountingLeadingZeros});
    }
    return builds;
}

// The bytes before and behind the rows, and the row padding, hold this, so that a write
// outside the rows shows as a difference.
constexpr uint8_t untouched = 0xA5;

std::string describe(const Outcome& outcome) {
    return "result " + std::to_string(outcome.status) + ", " +
           std::to_string(outcome.progress.rows) + " rows, " +
           std::to_string(outcome.progress.bitsRead) + " bits read";
}

bool sameOutcome(const Outcome& a, const Outcome& b) {
    return a.status == b.status && a.progress.rows == b.progress.rows &&
           a.progress.bitsRead == b.progress.bitsRead;
}

// The first row whose bytes differ, or -1.
long firstDifferentRow(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                       std::size_t stride) {
    // Equal buffers leave here, so the mismatch below always lies inside them. With a stride of 4,
    // a first difference at byte 9 gives row 2.
    if (a == b) return -1;
    const auto difference = std::mismatch(a.begin(), a.end(), b.begin());
    const auto at = static_cast<std::size_t>(difference.first - a.begin());
    // A zero stride would divide by zero.
    return stride == 0 ? 0 : static_cast<long>(at / stride);
}

}  // namespace

std::string compareWithReference(const uint8_t* data, std::size_t size, int32_t width,
                                 int32_t height, std::size_t stride, Outcome* reference) {
    // A width or height that is not positive gives empty buffers. The decoders are still called,
    // so that their answers to such arguments are compared too.
    const std::size_t bytes =
        width > 0 && height > 0 ? stride * static_cast<std::size_t>(height) : 0;
    std::vector<uint8_t> expected(bytes, untouched);
    Outcome wanted;
    wanted.status =
        g4::reference::decode(data, size, width, height, expected.data(), stride, &wanted.progress);
    if (reference != nullptr) *reference = wanted;

    std::string differences;
    std::vector<uint8_t> pixels;  // one buffer for all builds: fuzzing spends its time on pages
    for (const Build& build : fastBuilds()) {
        // Refilled for each build, or rows left by the one before could hide a row that this one
        // failed to write.
        pixels.assign(bytes, untouched);
        Outcome got;
        got.status = build.decode(data, size, width, height, pixels.data(), stride, &got.progress);
        if (!sameOutcome(got, wanted)) {
            differences += std::string(build.name) + ": " + describe(got) +
                           "; the reference: " + describe(wanted) + "\n";
        }
        const long row = firstDifferentRow(pixels, expected, stride);
        if (row >= 0) {
            differences += std::string(build.name) + ": row " + std::to_string(row) +
                           " differs from the reference's\n";
        }
    }
    Outcome checked;
    checked.status = g4::check(data, size, width, height, &checked.progress);
    // The check receives neither pixels nor a stride, so it cannot be held to a refusal of the
    // arguments that may concern those.
    if (wanted.status != g4::statusBadArguments && !sameOutcome(checked, wanted)) {
        differences +=
            "check: " + describe(checked) + "; the reference: " + describe(wanted) + "\n";
    }
    return differences;
}

}  // namespace differential
