/*
 * Fills a stream descriptor with size, orientation and resolution from an ODA document that stands
 * alone. Control runs from the profile head over the [2] elements, keeping bytes of the fourth, to
 * a block read where that walk stopped. Both byte ranges are searched position by position for
 * marks instead of being parsed as nested elements, so what counts depends on which marks came
 * before. The stream position links the steps, which therefore must run in this order. The
 * in-memory size reader shares the block search but needs neither stream nor observer.
 */
#include "oda/oda_profile_scan.h"

#include <cstring>

#include "cals/cals_orientation.h"
#include "host/byte_order.h"
#include "oda/oda_body_template.h"
#include "oda/oda_element_walk.h"
#include "oda/oda_walk_trail.h"

namespace {

// Doubles as the sign that no other density has been taken yet: a code that decodes to 200 leaves
// the scan open to a later one.
constexpr int32_t defaultResolution = 200;
// Reported for a document alone until its fourth [2] element says otherwise.
constexpr uint32_t defaultOrientationBit = 0x20;
constexpr uint8_t oneLengthByte = 0x81;
// The values 0x80 and 0x81 mean rotation and direction in the fourth element, but width and height
// in the raster block; the two scans must not share their marks.
constexpr uint8_t rotationMark = 0x80;
constexpr uint8_t directionMark = 0x81;
constexpr uint8_t sizeMark = 0x80;
constexpr uint8_t heightMark = 0x81;
// Neither a rotation nor a direction: no orientation bit, and a direction other than 270.
constexpr int32_t noAngle = -1;

int32_t rotationOfCode(uint8_t code) {
    switch (code) {
        case 0:
            return 0;
        case 1:
            return 90;
        case 2:
            return 180;
        default:
            return 270;
    }
}

// Matches a mark followed by a length of 1. The bound also covers the value byte, so callers may
// read at + 2 after a match: 80 01 02 is a rotation of 180.
bool markAt(const uint8_t* bytes, int32_t count, int32_t at, uint8_t mark) {
    return at + 2 < count && bytes[at] == mark && bytes[at + 1] == 0x01;
}

// Orientation codes and density behind the first 0xA6 of the fourth [2] element.
void scanOrientationAndDensity(const FourthElementBytes& element, StreamDescriptor* descriptor) {
    const uint8_t* bytes = element.bytes;
    int32_t count = element.count;
    bool orientationSeen = false;
    int32_t rotation = noAngle;
    int32_t direction = noAngle;
    for (int32_t at = 0; at < count; ++at) {
        if (bytes[at] == odaOrientationTag) orientationSeen = true;
        // Density patterns in front of the first 0xA6 are passed over too, not just the angle
        // marks.
        if (!orientationSeen) continue;
        if (markAt(bytes, count, at, rotationMark)) rotation = rotationOfCode(bytes[at + 2]);
        if (markAt(bytes, count, at, directionMark)) direction = bytes[at + 2] == 1 ? 90 : 270;
        // Assigned at each position from the first 0xA6 on, so it replaces the default bit even
        // when no angle follows; when a mark occurs repeatedly, the last one decides.
        descriptor->flags = orientationBitForCals(CalsOrientation{rotation, direction});
        // The strict comparison leaves room for the code byte behind the four pattern bytes.
        bool densityHere = at + static_cast<int32_t>(odaDensityPatternSize) < count &&
                           std::memcmp(bytes + at, odaDensityPattern, odaDensityPatternSize) == 0;
        if (densityHere && descriptor->xResolution == defaultResolution) {
            descriptor->xResolution = odaResolutionOfDensityCode(bytes[at + odaDensityPatternSize]);
        }
    }
}

// State of one search through a raster block. It borrows the block and the trail, so both must
// outlive it. The two seen marks only ever go from false to true, and blockStart turns block
// offsets into stream offsets for the observer.
struct AnchorScan {
    const uint8_t* block;
    int32_t count;  // bytes of the block that were read
    int32_t blockStart;
    OdaWalkTrail& trail;
    bool rasterSeen = false;
    bool tilingSeen = false;
    int32_t sizeEnd = 0;  // behind the last size read: its own bytes hold no further size
};

ResultCode refuseAttributes(AnchorScan& scan, OdaWalkFault fault, int32_t at, ResultCode result) {
    return scan.trail.refuse(OdaWalkStep::rasterAttributes, fault,
                             static_cast<int64_t>(scan.blockStart) + at, result);
}

// Reads the height that follows a width; `at` is its 0x81 mark.
ResultCode readHeight(AnchorScan& scan, int32_t at, StreamDescriptor* descriptor) {
    if (at + 1 >= scan.count)
        return refuseAttributes(scan, OdaWalkFault::endsEarly, at, resultReadFailed);
    // Unlike the width, whose other lengths are passed over, a height with any length byte but 2
    // is read as four bytes.
    int32_t heightBytes = scan.block[at + 1] == 2 ? 2 : 4;
    if (at + 2 + heightBytes > scan.count)
        return refuseAttributes(scan, OdaWalkFault::endsEarly, at, resultReadFailed);
    descriptor->height = static_cast<int32_t>(loadBigN(scan.block + at + 2, heightBytes));
    // For a width mark at 28 with four-byte values, the height mark is at 34 and the size ends at
    // 40; the search for another size resumes there.
    scan.sizeEnd = at + 2 + heightBytes;
    return resultSuccess;
}

// A size at `at` (the 0x80 of the width), read whenever its width has 2 or 4 bytes.
ResultCode readSize(AnchorScan& scan, int32_t at, StreamDescriptor* descriptor) {
    if (at + 1 >= scan.count)
        return refuseAttributes(scan, OdaWalkFault::endsEarly, at, resultReadFailed);
    int32_t widthBytes = scan.block[at + 1];
    // Any other length means this 0x80 is no size, and the search simply goes on.
    if (widthBytes != 2 && widthBytes != 4) return resultSuccess;
    int32_t heightAt = at + 2 + widthBytes;
    if (heightAt >= scan.count)
        return refuseAttributes(scan, OdaWalkFault::endsEarly, at, resultReadFailed);
    descriptor->width = static_cast<int32_t>(loadBigN(scan.block + at + 2, widthBytes));
    // After a plausible width the height mark is compulsory; the width is already stored by then,
    // so a refusal can leave it in the descriptor.
    if (scan.block[heightAt] != heightMark)
        return refuseAttributes(scan, OdaWalkFault::tag, heightAt, resultBadFormat);
    return readHeight(scan, heightAt, descriptor);
}

// Looks for the size and the anchor pattern in the block read from the [3] element's tag.
// Sets *anchor to the block offset of the tile index element, or leaves it negative.
ResultCode scanRasterBlock(AnchorScan& scan, StreamDescriptor* descriptor, int32_t* anchor) {
    // Stopping at position 183 of a 256-byte block leaves room for a size or anchor that begins at
    // the last position.
    for (int32_t at = 0; at < odaAnchorScanPositions && at < scan.count; ++at) {
        uint8_t byte = scan.block[at];
        // Position 0 is the tag the block starts with; it must not count as raster attributes even
        // if it is 0xA2, as it can be when the walk ended at its element limit.
        if (byte == odaAttributesTag && at > 0) scan.rasterSeen = true;
        if (byte == odaTilingTag || byte == odaOrientationTag) scan.tilingSeen = true;
        // A width or height such as 32772 (00 00 80 04) holds bytes that look like a size.
        if (scan.rasterSeen && byte == sizeMark && at >= scan.sizeEnd) {
            ResultCode result = readSize(scan, at, descriptor);
            if (result != resultSuccess) return result;
        }
        // Both marks are required first, so the same bytes occurring earlier are not taken for the
        // anchor. A size found later in the block replaces an earlier one, but nothing behind the
        // anchor is read.
        if (scan.rasterSeen && scan.tilingSeen && anchorAt(scan.block, scan.count, at)) {
            *anchor = tileIndexOffsetAfterAnchor(scan.block, scan.count, at);
            if (scan.trail.observer()) {
                scan.trail.observer()->anchor(int64_t{scan.blockStart} + at,
                                              int64_t{scan.blockStart} + *anchor);
            }
            return resultSuccess;
        }
    }
    // A missing anchor is no failure at this level; the negative *anchor leaves the decision to
    // the caller.
    return resultSuccess;
}

ResultCode scanRasterAttributes(cals::ByteStream& in, StreamDescriptor* descriptor,
                                OdaWalkTrail& trail) {
    // Taken before the block is read, because the read moves the stream and the anchor's offset is
    // relative to this point.
    int32_t blockStart = currentPosition(in);
    if (blockStart < 0) {
        return trail.refuse(OdaWalkStep::rasterAttributes, OdaWalkFault::endsEarly, 0,
                            resultReadFailed);
    }
    uint8_t block[odaRasterBlockSize];
    AnchorScan scan{block, readWindow(in, block, odaRasterBlockSize), blockStart, trail};
    if (trail.observer()) trail.observer()->rasterBlock(blockStart, block, scan.count, false);
    // Cleared so that the check at the end can tell a size that was found from values already in
    // the descriptor.
    descriptor->width = 0;
    descriptor->height = 0;
    int32_t anchor = -1;
    ResultCode result = scanRasterBlock(scan, descriptor, &anchor);
    if (result != resultSuccess) return result;
    if (anchor >= 0) {
        // Goes back from behind the block: with a start of 1000 and an offset of 56, the stream
        // ends up at 1056.
        result = seekToPosition(in, static_cast<int64_t>(blockStart) + anchor);
        if (result != resultSuccess)
            return refuseAttributes(scan, OdaWalkFault::outOfReach, anchor, result);
    } else {
        // The stream stays behind the bytes read, and a full block still goes on to the size
        // check.
        if (trail.observer()) trail.observer()->anchor(-1, int64_t{blockStart} + scan.count);
        // The file ends before any tile index could follow.
        if (scan.count < odaRasterBlockSize)
            return refuseAttributes(scan, OdaWalkFault::endsEarly, 0, resultReadFailed);
    }
    if (descriptor->width == 0 || descriptor->height == 0)
        return refuseAttributes(scan, OdaWalkFault::noImageSize, 0, resultBadFormat);
    return resultSuccess;
}

ResultCode scanDocumentAlone(cals::ByteStream& in, const uint8_t firstBytes[8],
                             StreamDescriptor* descriptor, OdaWalkTrail& trail) {
    if (trail.observer()) trail.observer()->profile(0, firstBytes[0], firstBytes[1]);
    if (firstBytes[1] != oneLengthByte) {
        return trail.refuse(OdaWalkStep::profile, OdaWalkFault::lengthForm, 1, resultBadFormat);
    }
    // The profile's contents begin behind three header bytes, so a length of 100 puts the first
    // [2] element at 103.
    if (in.seek(firstBytes[2] + 3, seekFromStart) < 0) {
        return trail.refuse(OdaWalkStep::profile, OdaWalkFault::outOfReach, 0, resultReadFailed);
    }
    FourthElementBytes fourth;
    ResultCode result = walkToRasterElement(in, &fourth, trail);
    if (result != resultSuccess) return result;
    // The count is 0 when the raster tag came before a fourth element or that element ended within
    // its head; the defaults then stand.
    if (fourth.count > 0) scanOrientationAndDensity(fourth, descriptor);
    return scanRasterAttributes(in, descriptor, trail);
}

}  // namespace

ResultCode scanOdaProfile(cals::ByteStream& in, const uint8_t firstBytes[8],
                          StreamDescriptor* descriptor, CalsKind* kind, OdaWalkObserver* observer) {
    *kind = calsKindOdaAlone;
    // Must precede the scan, which compares against this value. Kind and defaults stay set even
    // when the document is refused.
    descriptor->xResolution = defaultResolution;
    descriptor->flags |= defaultOrientationBit;
    OdaWalkTrail trail(observer);
    return trail.end(scanDocumentAlone(in, firstBytes, descriptor, trail));
}

bool readOdaRasterSize(const uint8_t* block, int32_t count, int32_t* width, int32_t* height) {
    OdaWalkTrail unobserved(nullptr);
    AnchorScan scan{block, count, 0, unobserved};
    StreamDescriptor descriptor{};
    int32_t anchor = -1;
    // A refusal leaves the outputs untouched, whereas a block without a size sets them to 0 and
    // then gives false.
    if (scanRasterBlock(scan, &descriptor, &anchor) != resultSuccess) return false;
    *width = descriptor.width;
    *height = descriptor.height;
    // Four-byte values with the top bit set turn negative in the cast and are rejected here along
    // with zero.
    return *width > 0 && *height > 0;
}
