// Loading and saving a whole image as one Group 4 stream.
#include <algorithm>
#include <vector>

#include "codec/g4codec.h"
#include "coding/bitmap.h"
#include "coding/codec_operations.h"
#include "coding/codec_results.h"
#include "coding/coded_input.h"
#include "coding/service_limits.h"
#include "host/orientation.h"
#include "io/byte_stream.h"

namespace {

// Every coded row takes at least one bit, so data shorter than that cannot hold the image.
bool canHoldRows(std::size_t codedBytes, int32_t height) {
    // Widened first, so that the multiplication by 8 cannot wrap where size_t has 32 bits. 100
    // bytes pass for up to 800 rows; empty data fails for every height of 1 or more.
    return static_cast<uint64_t>(codedBytes) * 8 >= static_cast<uint64_t>(height);
}

int32_t writeAll(cals::ByteStream& file, const std::vector<uint8_t>& bytes) {
    // The file takes its count as int32_t, so longer data goes out in pieces of at most 1 GiB.
    constexpr std::size_t largestWrite = std::size_t{1} << 30;
    for (std::size_t done = 0; done < bytes.size();) {
        int32_t count = static_cast<int32_t>(std::min(largestWrite, bytes.size() - done));
        if (file.write(bytes.data() + done, count) != count) return codecShortWrite;
        done += static_cast<std::size_t>(count);
    }
    return codecSuccess;
}

}  // namespace

void describeLoadedBitmap(const StreamDescriptor& descriptor, Bitmap& bitmap) {
    bitmap.resolution = descriptor.xResolution;
    bitmap.viewPerspective = viewPerspectiveFromFlags(descriptor.flags);
}

bool isCodableBitmap(const Bitmap& bitmap) {
    // A stride wider than needed is accepted, a narrower one is not: a width of 33 needs at least
    // 8 bytes per row.
    return bitmap.pixels != nullptr && bitmap.width > 0 && bitmap.height > 0 &&
           bitmap.stride >= bitmapStride(bitmap.width);
}

int32_t loadStreamImage(cals::ByteStream& file, const StreamDescriptor& descriptor, Bitmap& bitmap,
                        uint64_t pixelLimit) {
    // Checked before the file is touched, so a bad size costs no reading.
    int32_t result = checkImageSize(descriptor.width, descriptor.height, pixelLimit);
    if (result != codecSuccess) return result;
    std::vector<uint8_t> coded;
    result = readCodedRest(file, descriptor.dataOffset, coded);
    if (result != codecSuccess) return result;
    // This must come before bitmapAllocate, which releases the rows the bitmap already holds: data
    // too short for the claimed height then costs neither those rows nor a new allocation.
    if (!canHoldRows(coded.size(), descriptor.height)) return codecDataEndedEarly;
    result = bitmapAllocate(&bitmap, descriptor.width, descriptor.height);
    if (result != codecSuccess) return result;
    g4::Status status = g4::decode(coded.data(), coded.size(), bitmap.width, bitmap.height,
                                   bitmap.pixels, static_cast<std::size_t>(bitmap.stride));
    if (status != g4::statusOk) {
        bitmapRelease(&bitmap);
        return status;
    }
    describeLoadedBitmap(descriptor, bitmap);
    return codecSuccess;
}

int32_t saveStreamImage(cals::ByteStream& file, const Bitmap& bitmap) {
    if (!isCodableBitmap(bitmap)) return codecBadArguments;
    std::vector<uint8_t> coded;
    // The whole stream is coded in memory first, so a failing encode leaves the file unwritten.
    // Its status can be returned as it is, because the service's results take over the codec's
    // failure codes.
    g4::Status status = g4::encode(bitmap.pixels, static_cast<std::size_t>(bitmap.stride),
                                   bitmap.width, bitmap.height, coded);
    if (status != g4::statusOk) return status;
    return writeAll(file, coded);
}
