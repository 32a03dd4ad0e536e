// The IIIF Image API 3.0 request forms: a request path split into its parts, and an image request
// resolved against one image's size into the pixels to cut, the size to scale them to, and the
// turn and quality to apply. Pure functions over text, with no I/O, so that every outside byte of
// a URL goes through here first (and the fuzz target reaches all of it).
#pragma once

#include <cstdint>
#include <string>

namespace cals::serve {

// An HTTP status with the sentence that says why, for a request that cannot be answered.
struct Refusal {
    int status = 0;  // 0: none
    std::string reason;
};

enum class RequestKind { imageInfo, image, manifest, baseRedirect };

enum class RegionKind { full, square, pixels, percent };
enum class SizeKind { max, width, height, percent, exact, confined };
enum class Quality { defaultQuality, gray, bitonal, color };
enum class OutputFormat { png, jpg };

struct RegionSpec {
    RegionKind kind = RegionKind::full;
    // pixels: x, y, w, h; percent: the same in percent.
    double x = 0, y = 0, w = 0, h = 0;
};

struct SizeSpec {
    SizeKind kind = SizeKind::max;
    bool upscale = false;  // the ^ form
    double percent = 0;
    int64_t width = 0, height = 0;  // 0: not given
};

struct IiifRequest {
    RequestKind kind = RequestKind::imageInfo;
    std::string identifier;  // percent-decoded once
    RegionSpec region;
    SizeSpec size;
    int32_t rotation = 0;  // 0, 90, 180, 270 clockwise
    bool mirror = false;   // the ! form: mirrored left to right before the turn
    Quality quality = Quality::defaultQuality;
    OutputFormat format = OutputFormat::png;
};

// Splits the part of a path after "/iiif/3/" (still percent-encoded). The identifier may hold
// encoded slashes (%2F) or plain ones; the image parameters are the last four segments.
// Percent-decoding is done once, on the identifier only.
bool parseIiifPath(const std::string& rest, IiifRequest& request, Refusal& refusal);

// Decodes %XX escapes once. False for a malformed escape or a decoded NUL byte.
bool percentDecode(const std::string& text, std::string& decoded);
// Encodes an identifier for use as one path segment: everything but unreserved characters.
std::string percentEncode(const std::string& text);

struct Limits {
    int64_t maxArea = 0;  // pixels per answer
    int64_t maxWidth = 0, maxHeight = 0;
};

// What an image request comes to for an image of width x height (upright).
struct ImagePlan {
    int64_t x = 0, y = 0, w = 0, h = 0;   // the region, in pixels of the full image
    int64_t outWidth = 0, outHeight = 0;  // the scaled region, before the turn
    int32_t rotation = 0;
    bool mirror = false;
    Quality quality = Quality::defaultQuality;
    OutputFormat format = OutputFormat::png;
};

bool resolveImageRequest(const IiifRequest& request, int64_t width, int64_t height,
                         const Limits& limits, ImagePlan& plan, Refusal& refusal);

// The size that `max` gives for a region of w x h within the limits; with upscale (^max) as
// large as the limits allow.
void maxSize(int64_t w, int64_t h, const Limits& limits, int64_t& outWidth, int64_t& outHeight,
             bool upscale = false);

const char* formatExtension(OutputFormat format);
const char* formatMediaType(OutputFormat format);

}  // namespace cals::serve
