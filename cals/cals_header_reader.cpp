/*
 * Reads the first eleven records in file order and puts the values of four of them into the stream
 * descriptor and the kind. The first token of a record is its keyword, which selects a value
 * reader; that reader takes the next tokens from the same tokeniser. The first record that fails
 * ends the read with its result code. The descriptor should be reset beforehand, because
 * orientation bits are added to its flags and fields without a record are left as they were.
 */
#include "cals/cals_header_reader.h"

#include <cstring>

#include "cals/cals_header_records.h"
#include "cals/cals_keywords.h"
#include "cals/cals_orientation.h"
#include "cals/cals_tokens.h"

namespace {

// Records 1 to 9 must hold known keywords; 10 and 11 may hold others, which are passed over.
constexpr int32_t lastStrictRecord = 9;

ResultCode readHeaderType(CalsRecordTokens& tokens, CalsKind* kind) {
    CalsToken value = tokens.next();
    if (!value.present()) return resultReadFailed;
    switch (readCalsValue(value)) {
        case 1:
            *kind = calsKindType1;
            return resultSuccess;
        case 2:
            *kind = calsKindTiled;
            return resultSuccess;
        default:
            return resultBadFormat;
    }
}

ResultCode readOrientation(CalsRecordTokens& tokens, StreamDescriptor* descriptor) {
    CalsToken rotation = tokens.next();
    if (!rotation.present()) return resultReadFailed;
    CalsToken direction = tokens.next();
    if (!direction.present()) return resultReadFailed;
    // Adds the bit to the flags already there, so a second rorient record would not clear the
    // first one's bit.
    descriptor->flags |=
        orientationBitForCals(CalsOrientation{readCalsValue(rotation), readCalsValue(direction)});
    return resultSuccess;
}

ResultCode readPixelCount(CalsRecordTokens& tokens, StreamDescriptor* descriptor) {
    CalsToken width = tokens.next();
    if (!width.present()) return resultReadFailed;
    // Stored before the height is looked for, so a failure below can leave the width set.
    descriptor->width = readCalsValue(width);
    CalsToken height = tokens.next();
    if (!height.present()) return resultReadFailed;
    descriptor->height = readCalsValue(height);
    return resultSuccess;
}

ResultCode readDensity(CalsRecordTokens& tokens, StreamDescriptor* descriptor) {
    CalsToken density = tokens.next();
    if (!density.present()) return resultReadFailed;
    descriptor->yResolution = readCalsValue(density);
    // The header records a single density, which serves both axes.
    descriptor->xResolution = descriptor->yResolution;
    return resultSuccess;
}

}  // namespace

ResultCode readCalsRecord(const char* record, CalsRecordState* state, StreamDescriptor* descriptor,
                          CalsKind* kind) {
    CalsRecordTokens tokens(record, calsRecordSize);
    CalsToken keywordToken = tokens.next();
    // A blank record passes only once notes has been read: with notes in record 10 a blank record
    // 11 is accepted, without it the read fails.
    if (!keywordToken.present()) return state->notesSeen ? resultSuccess : resultReadFailed;
    switch (findCalsKeyword(keywordToken.text, keywordToken.length)) {
        case keywordRtype:
            return readHeaderType(tokens, kind);
        case keywordRorient:
            return readOrientation(tokens, descriptor);
        case keywordRpelcnt:
            return readPixelCount(tokens, descriptor);
        case keywordRdensty:
            return readDensity(tokens, descriptor);
        case keywordNotes:
            state->notesSeen = true;
            return resultSuccess;
        case keywordUnknown:
            // An unknown keyword in record 9 is a format error; in record 10 it is passed over.
            return state->number <= lastStrictRecord ? resultBadFormat : resultSuccess;
        default:
            return resultSuccess;  // the records whose values are not needed
    }
}

void locateCalsStream(StreamDescriptor* descriptor) {
    descriptor->dataOffset = calsBodyOffset;
}

void resetCalsDescriptor(StreamDescriptor* descriptor) {
    std::memset(descriptor, 0, sizeof *descriptor);
    descriptor->format = formatCalsType1;
    descriptor->bitsPerPixel = 1;
    descriptor->flags = 0;
}

ResultCode readCalsTextHeader(cals::ByteStream& in, StreamDescriptor* descriptor, CalsKind* kind) {
    in.seek(0, seekFromStart);
    char record[calsRecordSize];
    // Counts from 1, as the comparison with lastStrictRecord expects.
    CalsRecordState state{1, false};
    for (; state.number <= calsRecordsRead; ++state.number) {
        // A short read fails, so the file needs at least 11 * 128 = 1408 bytes. The stream is left
        // there, not at the body; locateCalsStream supplies the body's offset.
        if (in.read(record, calsRecordSize) != calsRecordSize) return resultReadFailed;
        ResultCode result = readCalsRecord(record, &state, descriptor, kind);
        if (result != resultSuccess) return result;
    }
    return resultSuccess;
}
