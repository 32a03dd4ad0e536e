/*
 * Rebuilds a CALS raster file in memory as a newly composed header followed by the coded data.
 * repairFileData checks the input, passes Group 4 tile files to their own repair, and refuses the
 * kinds, sizes and pixel counts it cannot write. It then gathers the header values, composes the
 * header into outcome.bytes and lets takeBody append the data behind it, so that order is fixed.
 * The finished bytes are checked once more as a file of their own. A refusal here leaves its
 * reason in the findings and no bytes.
 */
#include "check/file_repair.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cals/cals_density.h"
#include "cals/cals_header_compose.h"
#include "cals/cals_header_mend.h"
#include "cals/cals_header_records.h"
#include "cals/cals_orientation.h"
#include "check/file_salvage.h"
#include "check/g4tile_repair.h"
#include "coding/codec_results.h"
#include "host/orientation.h"
#include "host/result_codes.h"

namespace {

// The records as the library reads them leniently, with a warning for each document record
// the header lacks and each record that finds no room.
void takeRecords(const LenientCalsHeader& header, CalsHeaderValues& values, Findings& findings) {
    // The library fills the values and hands back pointers to the records that found no room. They
    // are read while the header they came with is still alive.
    std::vector<const LenientCalsRecord*> leftOut;
    takeCalsHeaderRecords(header, &values, &leftOut);
    // A missing record has no place in the file, so its warning carries offset 0. Only the
    // keywords ordered before rtype, and notes, are reported here; a missing rorient or rdensty is
    // dealt with by takeOrientation and takeDensity.
    for (int32_t keyword = 0; keyword < calsKeywordCount; ++keyword) {
        if (header.find(static_cast<CalsKeyword>(keyword)) != nullptr) continue;
        if (keyword < keywordRtype || keyword == keywordNotes) {
            const std::string name = calsKeywordText(static_cast<CalsKeyword>(keyword));
            findings.warning(
                0, "no " + name + " record: written as " + name + ": " + calsMissingRecordValue);
        }
    }
    for (const LenientCalsRecord* record : leftOut) {
        const std::string text =
            printableCalsValue(record->keywordText + record->separator + record->value);
        findings.warning(record->offset, "no room for the record \"" + text + "\": left out");
    }
}

// Compares the two numbers, not the text, so another spelling that reads as the same pair counts
// as agreeing. A missing or unreadable record gives false, which makes orientationAsRead warn.
bool recordSays(const LenientCalsRecord* record, const CalsOrientation& orientation) {
    LenientNumber rotation, direction;
    return record && readLenientPair(record->value, &rotation, &direction) &&
           rotation.value == orientation.rotation && direction.value == orientation.direction;
}

// What the filter reads, recorded as the pair that says it, with a warning where the header's
// record said it otherwise.
CalsOrientation orientationAsRead(const FileCheck& check, Findings& findings) {
    // The flag bits become a viewPerspective and that becomes the rotation and direction pair, so
    // the new record is derived from what was loaded and not from the old record's text.
    const ViewPerspective read = viewPerspectiveFromFlags(check.strict.orientationBits);
    CalsOrientation orientation{};
    findCalsOrientation(read, &orientation);
    const LenientCalsRecord* record = check.header.find(keywordRorient);
    if (!recordSays(record, orientation)) {
        const std::string written = "rorient: " + rorientValue(orientation);
        const std::string said = record ? "rorient \"" + record->value + "\"" : "no rorient record";
        findings.warning(record ? record->offset : 0,
                         said + ": the filter reads viewPerspective " + std::to_string(read) +
                             ", written as " + written + " (--orientation sets another)");
    }
    return orientation;
}

// Where the filter reads the header, the repair records what it reads: a repaired file loads
// as the original did. Otherwise the record itself must say, or the caller.
bool takeOrientation(const FileCheck& check, const RepairOptions& options, CalsHeaderValues& values,
                     Findings& findings) {
    // The caller's choice comes first, then the filter's reading, then a lenient reading of the
    // record. Zero is a real viewPerspective, which is why the option counts as set from 0 upwards
    // and -1 means unset.
    CalsOrientation orientation{};
    if (options.viewPerspective >= 0) {
        findCalsOrientation(options.viewPerspective, &orientation);
    } else if (check.strict.accepted) {
        orientation = orientationAsRead(check, findings);
    } else {
        const LenientCalsRecord* record = check.header.find(keywordRorient);
        // The header was refused, so there is no reading by the filter to fall back on. A guess
        // here could turn the page, so the repair stops and asks for the option instead.
        if (!record || !readCalsOrientationLeniently(record->value, &orientation)) {
            findings.error(record ? record->offset : 0,
                           "no orientation that can be read: give --orientation");
            return false;
        }
    }
    values.rotation = orientation.rotation;
    values.direction = orientation.direction;
    return true;
}

// Chooses the density in the same order as the orientation: the caller's dpi, the resolution of an
// accepted header, then the record of a refused one. A false return has already added the error
// that explains it.
bool takeDensity(const FileCheck& check, const RepairOptions& options, CalsHeaderValues& values,
                 Findings& findings) {
    if (options.dpi > 0) {
        // The header can hold only certain steps, so the requested dpi may change; the note
        // appears only when it did.
        values.density = quantiseCalsDensity(options.dpi);
        if (values.density != options.dpi) {
            findings.note(0, std::to_string(options.dpi) + " dpi is recorded as the CALS step " +
                                 std::to_string(values.density));
        }
        return true;
    }
    if (check.strict.accepted && check.strict.resolution > 0 &&
        check.strict.resolution <= calsLargestDensity) {
        values.density = check.strict.resolution;
        return true;
    }
    const LenientCalsRecord* record = check.header.find(keywordRdensty);
    LenientNumber density = record ? readLenientNumber(record->value) : LenientNumber{};
    // An accepted header whose resolution is out of range does not fall back to its record but
    // ends in the error below. The range is tested before the value is narrowed to 32 bits.
    if (!check.strict.accepted && density.valid && density.value > 0 &&
        density.value <= calsLargestDensity) {
        values.density = static_cast<int32_t>(density.value);
        return true;
    }
    findings.error(record ? record->offset : 0, "no resolution that can be read: give --dpi");
    return false;
}

// Turns the outcome into a refusal: the reason joins the findings already gathered, and the bytes
// are cleared because a composed header or part of a body may already be in them.
int32_t refuse(RepairOutcome& outcome, int32_t result, const std::string& why) {
    outcome.findings.error(0, why);
    outcome.result = result;
    outcome.bytes.clear();
    return result;
}

// True only when every piece was decoded with success. The test for an empty list is needed
// because the loop alone would accept a file in which no piece was found.
bool dataDecodes(const FileCheck& check) {
    if (!check.bodyLocated || check.pieces.empty()) return false;
    for (const CheckedPiece& piece : check.pieces)
        if (piece.status != resultSuccess) return false;
    return true;
}

// The coded data behind the header, as it stands, or salvaged.
bool takeBody(const uint8_t* data, std::size_t size, const FileCheck& check,
              const RepairOptions& options, RepairOutcome& outcome) {
    const std::size_t body = static_cast<std::size_t>(check.bodyAt);
    if (dataDecodes(check)) {
        // Everything from the start of the body to the end of the file is copied, including bytes
        // that may follow the last piece.
        outcome.bytes.insert(outcome.bytes.end(), data + body, data + size);
        return true;
    }
    // Salvage goes before keepData: with both set, a failed salvage returns false and the data is
    // not copied instead. Its findings are appended before the result is tested, so the reason for
    // a failure is kept.
    if (options.salvage) {
        SalvageOutcome salvaged = salvageFileData(data, size, check);
        outcome.findings.append(salvaged.findings);
        if (salvaged.result != resultSuccess) return false;
        std::vector<uint8_t> coded = encodeSalvagedBody(salvaged, check, data);
        outcome.bytes.insert(outcome.bytes.end(), coded.begin(), coded.end());
        return true;
    }
    // The comparison with size keeps the copied range inside the input.
    if (options.keepData && body < size) {
        outcome.findings.warning(static_cast<int64_t>(body),
                                 "the coded data does not decode; copied as it is (--keep-data)");
        outcome.bytes.insert(outcome.bytes.end(), data + body, data + size);
        return true;
    }
    return false;
}

// A repair writes only what then loads as it says: where the header and the body still
// disagree (a body of the other type, one the filter refuses), nothing is written. Copied data
// that does not decode (keepData) is the one error a repair may leave, and says so.
void refuseWhatStillFails(const RepairOptions& options, RepairOutcome& outcome) {
    // An outcome already refused has no bytes to check, and keepData skips this second check.
    if (outcome.result != resultSuccess || options.keepData) return;
    CheckOptions again;
    // The same pixel limit applies as in the first check, so both judge the image by one measure.
    again.maxPixels = options.maxPixels;
    const FileCheck repaired = checkFileData(outcome.bytes.data(), outcome.bytes.size(), again);
    for (const Finding& finding : repaired.findings.all()) {
        // Warnings do not stop a repair. The first error is enough to refuse, and its message is
        // quoted in the reason.
        if (finding.severity != FindingSeverity::error) continue;
        refuse(outcome, resultBadFormat,
               "nothing written: the repaired file would still not load as it says (" +
                   finding.message + ")");
        return;
    }
}

// Picks the result code for a refused body: the status of the first piece that failed, or
// resultBadFormat when no piece carries a failure, as when none was found.
int32_t firstFailure(const FileCheck& check) {
    for (const CheckedPiece& piece : check.pieces)
        if (piece.status != resultSuccess) return piece.status;
    return resultBadFormat;
}

}  // namespace

RepairOutcome repairFileData(const uint8_t* data, std::size_t size, const RepairOptions& options) {
    RepairOutcome outcome;
    CheckOptions checkOptions;
    checkOptions.maxPixels = options.maxPixels;
    FileCheck check = checkFileData(data, size, checkOptions);
    // This branch comes before the CALS tests, which would otherwise refuse a tile file for having
    // no text header.
    if (check.kind == CheckedKind::g4TileFile)
        return repairG4TileFileData(data, size, options, check);
    if (check.kind != CheckedKind::calsType1 && check.kind != CheckedKind::calsType2) {
        refuse(outcome, resultBadFormat,
               check.kind == CheckedKind::unknown
                   ? "not a CALS raster file with a text header, nor a Group 4 tile file"
                   : "the file has no CALS text header to mend");
        return outcome;
    }
    if (check.width <= 0 || check.height <= 0) {
        refuse(outcome, resultBadFormat, "the header gives no image size that can be read");
        return outcome;
    }
    if (check.width > calsLargestPixelCount || check.height > calsLargestPixelCount) {
        refuse(outcome, resultNotSupported,
               "the image is larger than a standard header records (99999 pixels either way)");
        return outcome;
    }
    // Coded data that was not decoded is not known to decode.
    if (static_cast<uint64_t>(check.width) * static_cast<uint64_t>(check.height) >
        options.maxPixels) {
        // Both sides are positive by now and the product is taken in 64 bits: 99999 by 99999 is
        // 9999800001, more than 32 bits hold.
        refuse(outcome, codecImageTooLarge, "the image has more pixels than the limit");
        return outcome;
    }
    CalsHeaderValues values;
    values.type = check.kind == CheckedKind::calsType2 ? 2 : 1;
    values.width = check.width;
    values.height = check.height;
    takeRecords(check.header, values, outcome.findings);
    // The density is not looked at when the orientation fails, so the caller may meet the two
    // errors one run after the other.
    if (!takeOrientation(check, options, values, outcome.findings) ||
        !takeDensity(check, options, values, outcome.findings)) {
        // The error is already among the findings, so the result is set directly; refuse would add
        // a second one.
        outcome.result = resultBadFormat;
        outcome.bytes.clear();
        return outcome;
    }
    outcome.bytes = composeCalsHeader(values);
    if (!takeBody(data, size, check, options, outcome)) {
        // The findings of the input's check are added only on this path, to show where the data
        // broke ahead of the closing reason.
        outcome.findings.append(check.findings);
        refuse(outcome, firstFailure(check),
               "the coded data does not decode: nothing written (--keep-data copies it anyway, "
               "--salvage keeps what decodes)");
    }
    // This also runs after a refused body, where the failed result makes it return at once.
    refuseWhatStillFails(options, outcome);
    return outcome;
}
