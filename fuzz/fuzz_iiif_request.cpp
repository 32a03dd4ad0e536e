// The IIIF request parser of calstool serve: any path after /iiif/3/ is split, decoded and, for
// an image request, resolved against an image size taken from the input. Whatever it accepts
// must give a region on the image and an answer within the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "serve/iiif_request.h"

using namespace cals::serve;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int64_t width = 1 + ((data[0] << 8) | data[1]) * 7;
    const int64_t height = 1 + ((data[2] << 8) | data[3]) * 5;
    const std::string path(reinterpret_cast<const char*>(data + 4), size - 4);
    IiifRequest request;
    Refusal refusal;
    if (!parseIiifPath(path, request, refusal)) {
        if (refusal.status != 400 && refusal.status != 501) std::abort();
        return 0;
    }
    if (request.identifier.empty() || request.identifier.find('\0') != std::string::npos)
        std::abort();
    std::string decoded;
    if (!percentDecode(percentEncode(request.identifier), decoded) || decoded != request.identifier)
        std::abort();
    if (request.kind != RequestKind::image) return 0;
    const Limits limits{4000000, 3000, 3000};
    ImagePlan plan;
    if (!resolveImageRequest(request, width, height, limits, plan, refusal)) {
        if (refusal.status != 400 && refusal.status != 403) std::abort();
        return 0;
    }
    const bool onImage = plan.x >= 0 && plan.y >= 0 && plan.w >= 1 && plan.h >= 1 &&
                         plan.x + plan.w <= width && plan.y + plan.h <= height;
    const bool withinLimits =
        plan.outWidth >= 1 && plan.outHeight >= 1 && plan.outWidth <= limits.maxWidth &&
        plan.outHeight <= limits.maxHeight && plan.outWidth * plan.outHeight <= limits.maxArea;
    if (!onImage || !withinLimits) std::abort();
    return 0;
}
