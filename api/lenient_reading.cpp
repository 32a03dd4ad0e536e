/*
 * Runs a reading over a file and, if the file's header is what stops it, runs it once more over a
 * stream that puts a mended header in front of the file's own body. readLeniently decides whether
 * the second run is worthwhile, and MendedHeaderStream joins the two parts without copying the
 * body. Both runs use the same underlying file and move its position, so the reading must seek to
 * where it wants to start and must leave its outputs reusable when it fails.
 */
#include "api/lenient_reading.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "api/lenient_warning.h"
#include "cals/cals_header_mend.h"
#include "cals/cals_header_records.h"
#include "calsfilter/calsfilter.h"
#include "dispatch/file_identification.h"
#include "host/seek_origins.h"

namespace cals {

namespace {

// A lenient reading finds a header's text within its first 32 records; one more byte tells
// whether an ODA document follows.
constexpr int32_t headerBytesRead = 32 * calsRecordSize + 1;

// Only the result of the identification matters. A file that cannot be rewound counts as taken,
// which makes readLeniently keep the strict result instead of trying a mend.
bool strictReaderTakes(ByteStream& file) {
    if (file.seek(0, seekFromStart) != 0) return true;
    FileIdentity identity{};
    return identifyFile(file, &identity) == resultSuccess;
}

CalsHeaderMend mendHeaderOf(ByteStream& file) {
    std::vector<uint8_t> start(headerBytesRead);
    if (file.seek(0, seekFromStart) != 0) return CalsHeaderMend{};
    const int32_t got = file.read(start.data(), headerBytesRead);
    if (got <= 0) return CalsHeaderMend{};
    const LenientCalsHeader header =
        readCalsHeaderLeniently(start.data(), static_cast<std::size_t>(got));
    // A body right behind 32 records starts at the last byte asked for, hence the extra one; -1
    // says that no body byte was read.
    const int32_t firstBodyByte = header.bodyOffset < got ? start[header.bodyOffset] : -1;
    return mendCalsHeader(header, firstBodyByte);
}

// Failures that a run over the mended header shares with the strict one: the header's.
bool failsAtTheHeader(int result) {
    return result == CALS_E_BAD_FORMAT || result == CALS_E_UNKNOWN_FORMAT ||
           result == CALS_E_READ_FAILED;
}

}  // namespace

MendedHeaderStream::MendedHeaderStream(ByteStream& file, std::vector<uint8_t> header,
                                       int64_t bodyOffset)
    : file_(file), header_(std::move(header)), bodyOffset_(bodyOffset) {}

// One read may span both parts. With a 2048-byte header, the body at file offset 1900 and position
// 2000, a read of 100 takes 48 bytes from the header and 52 from the file at 1900.
int32_t MendedHeaderStream::read(void* buffer, int32_t count) {
    if (count < 0 || (buffer == nullptr && count != 0)) return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t moved = 0;
    const auto headerSize = static_cast<int64_t>(header_.size());
    if (position_ < headerSize) {
        moved = static_cast<int32_t>(std::min<int64_t>(count, headerSize - position_));
        std::memcpy(out, header_.data() + position_, static_cast<std::size_t>(moved));
        position_ += moved;
    }
    if (moved == count) return moved;
    // The file is sought afresh for each body read, because seek and other users of the file move
    // its position.
    const int64_t at = fileOffsetOf(position_);
    if (at > INT32_MAX || file_.seek(static_cast<int32_t>(at), seekFromStart) != at) return -1;
    const int32_t rest = file_.read(out + moved, count - moved);
    if (rest < 0) return -1;
    position_ += rest;
    return moved + rest;
}

int32_t MendedHeaderStream::write(const void*, int32_t) {
    return -1;
}

int32_t MendedHeaderStream::seek(int32_t offset, int32_t origin) {
    int64_t base = position_;
    if (origin == seekFromStart) {
        base = 0;
    } else if (origin == seekFromEnd) {
        const int32_t fileSize = file_.seek(0, seekFromEnd);
        if (fileSize < 0) return -1;
        // The size as this stream shows it: a 10000-byte file with its body at 1900 gives 2048 +
        // 8100 = 10148. A body offset beyond the file's end leaves the header alone.
        base = static_cast<int64_t>(header_.size()) + std::max<int64_t>(0, fileSize - bodyOffset_);
    } else if (origin != seekFromCurrent) {
        return -1;
    }
    const int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return -1;
    position_ = target;
    return static_cast<int32_t>(target);
}

int64_t MendedHeaderStream::fileOffsetOf(int64_t offset) const {
    return offset - static_cast<int64_t>(header_.size()) + bodyOffset_;
}

int readLeniently(ByteStream& file, const std::function<int(ByteStream&)>& read,
                  const MendedHeaderStream** mended) {
    clearLenientWarning();
    const int strict = read(file);
    // If the strict reader accepts the header, the failure lies elsewhere and a mended header
    // would not help.
    if (strict == CALS_OK || strictReaderTakes(file)) return strict;
    CalsHeaderMend mend = mendHeaderOf(file);
    if (!mend.mended) return strict;
    // This empties mend.header, so describeCalsHeaderMend below gets the mend without its header
    // bytes.
    MendedHeaderStream stream(file, std::move(mend.header), mend.bodyOffset);
    if (mended) *mended = &stream;
    const int result = read(stream);
    // The stream is local, so the caller's pointer must not outlive this call.
    if (mended) *mended = nullptr;
    if (result == CALS_OK) {
        warnLeniently("the header was read leniently, as calstool repair mends it: " +
                      describeCalsHeaderMend(mend));
        return result;
    }
    return failsAtTheHeader(result) ? strict : result;
}

}  // namespace cals
