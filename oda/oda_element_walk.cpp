/*
 * Steps over the BER elements in front of the raster data: read a fixed eight-byte head, work out
 * how much of the element lies beyond it, seek over that, repeat. The walk starts wherever the
 * stream stands and depends on that position being an element's tag. Stream failures become result
 * codes in the small helpers, while the walk itself names the step and fault to the trail. The
 * anchor helpers work on bytes already in memory and leave the stream alone.
 */
#include "oda/oda_element_walk.h"

#include <algorithm>
#include <cstring>

#include "host/byte_order.h"
#include "oda/oda_body_template.h"
#include "oda/oda_walk_trail.h"

int32_t readWindow(cals::ByteStream& in, uint8_t* buffer, int32_t count) {
    int32_t got = in.read(buffer, count);
    // Clamped at both ends, so callers can use the result as a count of valid bytes in the buffer.
    return got < 0 ? 0 : std::min(got, count);
}

int32_t currentPosition(cals::ByteStream& in) {
    return in.seek(0, seekFromCurrent);
}

ResultCode seekToPosition(cals::ByteStream& in, int64_t position) {
    if (position < 0 || position > INT32_MAX) return resultReadFailed;
    if (in.seek(static_cast<int32_t>(position), seekFromStart) < 0) return resultReadFailed;
    return resultSuccess;
}

ResultCode skipBytes(cals::ByteStream& in, int64_t offset) {
    if (offset == 0) return resultSuccess;
    if (offset < INT32_MIN || offset > INT32_MAX) return resultReadFailed;
    if (in.seek(static_cast<int32_t>(offset), seekFromCurrent) < 0) return resultReadFailed;
    return resultSuccess;
}

ResultCode restOfWalkedElement(const uint8_t head[odaElementHeadSize], int64_t* rest) {
    uint8_t lengthByte = head[1];
    // The head holds 2 header bytes and 6 content bytes: a length of 20 leaves 14, a length of 4
    // gives -2, and skipping -2 steps back to the next element's tag.
    if (lengthByte < 0x80) {
        *rest = static_cast<int64_t>(lengthByte) - 6;
        return resultSuccess;
    }
    int lengthBytes = lengthByte & 0x7F;
    // The indefinite form 0x80 has no length bytes and is refused here, as is a length of three
    // bytes.
    if (lengthBytes != 1 && lengthBytes != 2 && lengthBytes != 4) return resultBadFormat;
    // For A2 82 01 00 the length is 256; the head already holds 8 - 2 - 2 = 4 content bytes, so
    // 252 remain.
    int64_t contentsRead = odaElementHeadSize - 2 - lengthBytes;
    *rest = static_cast<int64_t>(loadBigN(head + 2, lengthBytes)) - contentsRead;
    return resultSuccess;
}

namespace {

constexpr OdaWalkStep elementStep = OdaWalkStep::elements;

// Reads the first content bytes of the fourth element and passes over the others.
ResultCode readFourthElement(cals::ByteStream& in, int64_t headAt, int64_t rest,
                             FourthElementBytes* fourth, OdaWalkTrail& trail) {
    // Elsewhere a negative rest is a step back, but here it would become a negative read count.
    if (rest < 0)
        return trail.refuse(elementStep, OdaWalkFault::shorterThanHead, headAt, resultBadFormat);
    // With 300 bytes left, 256 are read and the remaining 44 skipped below.
    int32_t wanted = static_cast<int32_t>(std::min<int64_t>(rest, odaFourthElementScanLimit));
    if (readWindow(in, fourth->bytes, wanted) != wanted) {
        return trail.refuse(elementStep, OdaWalkFault::endsEarly, headAt + odaElementHeadSize,
                            resultReadFailed);
    }
    fourth->count = wanted;
    ResultCode result = skipBytes(in, rest - wanted);
    if (result == resultSuccess) return result;
    return trail.refuse(elementStep, OdaWalkFault::outOfReach, headAt, result);
}

}  // namespace

ResultCode walkToRasterElement(cals::ByteStream& in, FourthElementBytes* fourth,
                               OdaWalkTrail& trail) {
    for (int32_t element = 0; element < odaWalkedElementLimit; ++element) {
        // The position serves only the refusal reports, which are dropped without an observer, so
        // a load saves the extra seek.
        int64_t headAt = trail.observer() ? currentPosition(in) : 0;
        uint8_t head[odaElementHeadSize];
        if (readWindow(in, head, odaElementHeadSize) != odaElementHeadSize) {
            return trail.refuse(elementStep, OdaWalkFault::endsEarly, headAt, resultReadFailed);
        }
        if (head[0] == odaRasterTag) {
            // Steps back over the whole head so that the next reader starts on the tag itself.
            ResultCode result = skipBytes(in, -odaElementHeadSize);
            if (result == resultSuccess) return result;
            return trail.refuse(elementStep, OdaWalkFault::outOfReach, headAt, result);
        }
        if (head[0] != odaAttributesTag)
            return trail.refuse(elementStep, OdaWalkFault::tag, headAt, resultBadFormat);
        int64_t rest = 0;
        ResultCode result = restOfWalkedElement(head, &rest);
        if (result != resultSuccess)
            return trail.refuse(elementStep, OdaWalkFault::lengthForm, headAt + 1, result);
        if (element == 3 && fourth) {
            result = readFourthElement(in, headAt, rest, fourth, trail);
        } else {
            result = skipBytes(in, rest);
            if (result != resultSuccess)
                return trail.refuse(elementStep, OdaWalkFault::outOfReach, headAt, result);
        }
        if (result != resultSuccess) return result;
    }
    // Five elements without a raster tag also count as success; the stream then stands behind the
    // fifth, at a tag nobody has looked at.
    return resultSuccess;
}

bool anchorAt(const uint8_t* bytes, int32_t count, int32_t at) {
    return at + static_cast<int32_t>(odaAnchorSize) <= count &&
           std::memcmp(bytes + at, odaAnchorPattern, odaAnchorSize) == 0;
}

int32_t tileIndexOffsetAfterAnchor(const uint8_t* bytes, int32_t count, int32_t at) {
    int32_t behind = at + static_cast<int32_t>(odaAnchorSize);
    // For an anchor at 40 the index element begins at 46, or at 48 when bytes 46 and 47 are both
    // zero.
    bool endOfContents = behind + 2 <= count && bytes[behind] == 0 && bytes[behind + 1] == 0;
    return endOfContents ? behind + 2 : behind;
}
