/*
 * Turns a IIIF path into a typed request, and that request together with the real size of an image
 * into a plan in pixels. parseIiifPath does the first step without knowing the image, so it checks
 * form only; resolveImageRequest does the second and checks what depends on the image and the
 * limits. The parsers return false at the first problem and leave the status and reason in the
 * Refusal, which is set only then. Nothing is kept between calls.
 */
#include "serve/iiif_request.h"

#include <cmath>
#include <vector>

namespace cals::serve {
namespace {

// Numbers beyond this are refused: no image is that large, and products of two stay in range.
constexpr int64_t largestNumber = 1000000000;

Refusal bad(const std::string& reason) {
    return Refusal{400, reason};
}
// For what IIIF defines but these images are not served in, such as tif or a turn by 22.5 degrees.
// A 400 is kept for malformed requests.
Refusal unsupported(const std::string& reason) {
    return Refusal{501, reason};
}

// Keeps empty parts and returns at least one part, even for empty text: "200," gives "200" and "".
// parseSize relies on the empty part, and parseIiifPath on there being a last one.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A whole number of decimal digits only, within largestNumber.
bool parseWhole(const std::string& text, int64_t& value) {
    // Ten digits are enough for largestNumber, and the cap keeps the sum below far inside int64_t.
    if (text.empty() || text.size() > 10) return false;
    value = 0;
    for (char c : text) {
        if (!isDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    return value <= largestNumber;
}

// A decimal number: digits, optionally a point and more digits (no sign, no exponent).
bool parseDecimal(const std::string& text, double& value) {
    if (text.empty() || text.size() > 24) return false;
    bool digits = false, point = false;
    for (char c : text) {
        if (isDigit(c)) {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Both ".5" and "5." are refused; "0.5" and "5" pass.
    if (!digits || text.front() == '.' || text.back() == '.') return false;
    value = std::strtod(text.c_str(), nullptr);
    return value <= static_cast<double>(largestNumber);
}

// The four numbers are stored as doubles for both forms, and region.kind says whether they are
// pixels or percent. Signs are refused by the number parsers, so only zero is left to catch in w
// and h. Whether the region touches the image is found out later by regionPixels.
bool parseRegion(const std::string& text, RegionSpec& region, Refusal& refusal) {
    if (text == "full") return region.kind = RegionKind::full, true;
    if (text == "square") return region.kind = RegionKind::square, true;
    const bool percent = text.rfind("pct:", 0) == 0;
    const std::vector<std::string> parts = split(percent ? text.substr(4) : text, ',');
    if (parts.size() != 4)
        return refusal = bad("the region '" + text + "' is not of a form"), false;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        int64_t whole = 0;
        const bool ok = percent ? parseDecimal(parts[i], values[i]) : parseWhole(parts[i], whole);
        if (!ok) return refusal = bad("the region '" + text + "' holds a bad number"), false;
        if (!percent) values[i] = static_cast<double>(whole);
    }
    region.kind = percent ? RegionKind::percent : RegionKind::pixels;
    region.x = values[0];
    region.y = values[1];
    region.w = values[2];
    region.h = values[3];
    if (region.w <= 0 || region.h <= 0)
        return refusal = bad("the region '" + text + "' has no area"), false;
    return true;
}

// The prefixes are taken off in a fixed order, ^ before !, so "^!200,300" is accepted and
// "!^200,300" fails as a bad number. The messages quote given because text has lost its prefixes
// by then.
bool parseSize(const std::string& given, SizeSpec& size, Refusal& refusal) {
    std::string text = given;
    size.upscale = !text.empty() && text[0] == '^';
    if (size.upscale) text.erase(0, 1);
    if (text == "max") return size.kind = SizeKind::max, true;
    if (text.rfind("pct:", 0) == 0) {
        size.kind = SizeKind::percent;
        if (!parseDecimal(text.substr(4), size.percent) || size.percent <= 0)
            return refusal = bad("the size '" + given + "' holds a bad percentage"), false;
        // Known to be too large without the image, so it is refused here; other sizes wait for
        // resolveImageRequest.
        if (size.percent > 100 && !size.upscale)
            return refusal = bad("the size '" + given + "' scales up without ^"), false;
        return true;
    }
    const bool confined = !text.empty() && text[0] == '!';
    if (confined) text.erase(0, 1);
    const std::vector<std::string> parts = split(text, ',');
    if (parts.size() != 2) return refusal = bad("the size '" + given + "' is not of a form"), false;
    const bool hasWidth = !parts[0].empty(), hasHeight = !parts[1].empty();
    // Passes "200,", ",300" and "200,300". A lone comma is refused, and so is ! with only one
    // side, as a box needs both.
    if ((hasWidth && !parseWhole(parts[0], size.width)) ||
        (hasHeight && !parseWhole(parts[1], size.height)) || (!hasWidth && !hasHeight) ||
        (confined && !(hasWidth && hasHeight)))
        return refusal = bad("the size '" + given + "' holds a bad number"), false;
    if ((hasWidth && size.width == 0) || (hasHeight && size.height == 0))
        return refusal = bad("the size '" + given + "' is empty"), false;
    size.kind = confined                ? SizeKind::confined
                : hasWidth && hasHeight ? SizeKind::exact
                : hasWidth              ? SizeKind::width
                                        : SizeKind::height;
    return true;
}

bool parseRotation(const std::string& given, IiifRequest& request, Refusal& refusal) {
    std::string text = given;
    request.mirror = !text.empty() && text[0] == '!';
    if (request.mirror) text.erase(0, 1);
    double degrees = 0;
    if (!parseDecimal(text, degrees) || degrees > 360)
        return refusal = bad("the rotation '" + given + "' is no angle from 0 to 360"), false;
    // The comparison is exact, which holds because these whole numbers have exact doubles; "90.0"
    // passes as 90.
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270 && degrees != 360)
        return refusal = unsupported("rotation by " + text + " degrees; only by quarter turns"),
               false;
    // 360 becomes 0, so the plan carries 0, 90, 180 or 270.
    request.rotation = static_cast<int32_t>(degrees) % 360;
    return true;
}

bool parseQualityFormat(const std::string& text, IiifRequest& request, Refusal& refusal) {
    // The last dot separates the two, so a further dot would end up in the quality and be refused
    // there.
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos)
        return refusal = bad("'" + text + "' is no quality.format"), false;
    const std::string quality = text.substr(0, dot), format = text.substr(dot + 1);
    if (quality == "default") {
        request.quality = Quality::defaultQuality;
    } else if (quality == "gray") {
        request.quality = Quality::gray;
    } else if (quality == "bitonal") {
        request.quality = Quality::bitonal;
    } else if (quality == "color") {
        return refusal = unsupported("the quality color; the images are bi-level"), false;
    } else {
        return refusal = bad("no quality '" + quality + "'"), false;
    }
    if (format == "png") {
        request.format = OutputFormat::png;
    } else if (format == "jpg") {
        request.format = OutputFormat::jpg;
    } else if (format == "tif" || format == "gif" || format == "pdf" || format == "jp2" ||
               format == "webp") {
        return refusal = unsupported("the format " + format + "; png and jpg are served"), false;
    } else {
        return refusal = bad("no format '" + format + "'"), false;
    }
    return true;
}

// Joins the first count segments, each decoded on its own after the split. An identifier may thus
// be sent with plain or with encoded slashes: "a/b" and "a%2Fb" both become "a/b".
bool decodeIdentifier(const std::vector<std::string>& segments, std::size_t count,
                      IiifRequest& request, Refusal& refusal) {
    std::string joined;
    for (std::size_t i = 0; i < count; ++i) {
        std::string decoded;
        if (!percentDecode(segments[i], decoded))
            return refusal = bad("the identifier holds a bad %-escape"), false;
        if (i > 0) joined += '/';
        joined += decoded;
    }
    if (joined.empty()) return refusal = bad("no identifier"), false;
    request.identifier = joined;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Decodes one time only: "%2541" becomes "%41", not "A". A plus sign stays a plus. On false,
// decoded may hold the part read so far.
bool percentDecode(const std::string& text, std::string& decoded) {
    decoded.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Two characters must follow the percent sign; "%4" at the end is refused before
            // anything past it is read.
            if (i + 2 >= text.size()) return false;
            const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Refuses a NUL, sent raw or as %00, because it would cut the name short wherever it is
        // used as a C string.
        if (c == '\0') return false;
        decoded += c;
    }
    return true;
}

// Encodes byte by byte everything outside the unreserved characters of URLs. A slash is encoded
// too, as %2F, so that an identifier with folders stays one segment in a link. The unsigned type
// keeps both indexes into hex within 0 to 15 for UTF-8 bytes.
std::string percentEncode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

// Reads from the end, because the parameters have a fixed number and the identifier may span
// several segments. "a/b/full/max/0/default.png" has six, so the last four are parameters and
// "a/b" is the identifier.
bool parseIiifPath(const std::string& rest, IiifRequest& request, Refusal& refusal) {
    request = IiifRequest();
    const std::vector<std::string> segments = split(rest, '/');
    const std::size_t count = segments.size();
    const std::string& last = segments.back();
    if (count >= 2 && last == "info.json") {
        request.kind = RequestKind::imageInfo;
        return decodeIdentifier(segments, count - 1, request, refusal);
    }
    if (count >= 2 && last == "manifest") {
        request.kind = RequestKind::manifest;
        return decodeIdentifier(segments, count - 1, request, refusal);
    }
    // An image request needs at least five segments: one of identifier and four of parameters.
    if (count < 5) {
        request.kind = RequestKind::baseRedirect;
        return decodeIdentifier(segments, count, request, refusal);
    }
    request.kind = RequestKind::image;
    // The order decides which refusal is reported when several parts are bad, as && stops at the
    // first.
    return decodeIdentifier(segments, count - 4, request, refusal) &&
           parseRegion(segments[count - 4], request.region, refusal) &&
           parseSize(segments[count - 3], request.size, refusal) &&
           parseRotation(segments[count - 2], request, refusal) &&
           parseQualityFormat(last, request, refusal);
}

// Finds the largest size with the same proportions that the limits allow; a limit of 0 or less
// counts as not set. With maxWidth 1024, a region of 4096 x 2048 gets the scale 0.25 and becomes
// 1024 x 512. w and h must be above zero, since they divide.
void maxSize(int64_t w, int64_t h, const Limits& limits, int64_t& outWidth, int64_t& outHeight,
             bool upscale) {
    const bool limited = limits.maxWidth > 0 || limits.maxHeight > 0 || limits.maxArea > 0;
    // For scaling up, the start is a huge factor so that the limits alone decide: 500 x 250 with
    // maxWidth 1000 becomes 1000 x 500. Without a limit there would be no bound, so the scale
    // stays 1.
    double scale = upscale && limited ? double(largestNumber) : 1.0;
    if (limits.maxWidth > 0) scale = std::min(scale, double(limits.maxWidth) / double(w));
    if (limits.maxHeight > 0) scale = std::min(scale, double(limits.maxHeight) / double(h));
    if (limits.maxArea > 0)
        scale = std::min(scale, std::sqrt(double(limits.maxArea) / (double(w) * double(h))));
    // Rounded down, as rounding up could pass a limit; the minimum of 1 keeps a very thin image
    // from vanishing.
    outWidth = std::max<int64_t>(1, static_cast<int64_t>(std::floor(double(w) * scale)));
    outHeight = std::max<int64_t>(1, static_cast<int64_t>(std::floor(double(h) * scale)));
}

namespace {

// The region in pixels, cut to the image; false when nothing of it lies on the image.
bool regionPixels(const RegionSpec& region, int64_t width, int64_t height, ImagePlan& plan) {
    switch (region.kind) {
        case RegionKind::full:
            plan.x = plan.y = 0;
            plan.w = width;
            plan.h = height;
            return true;
        case RegionKind::square: {
            // The square is centred on the longer side, an odd remainder rounding down: 1000 x 601
            // gives side 601 at x 199.
            const int64_t side = std::min(width, height);
            plan.x = (width - side) / 2;
            plan.y = (height - side) / 2;
            plan.w = plan.h = side;
            return true;
        }
        case RegionKind::pixels:
            plan.x = static_cast<int64_t>(region.x);
            plan.y = static_cast<int64_t>(region.y);
            plan.w = static_cast<int64_t>(region.w);
            plan.h = static_cast<int64_t>(region.h);
            break;
        case RegionKind::percent:
            // The corner is rounded down and the extent to the nearest pixel. On a width of 1001,
            // x and w of 50 percent give 500 and 501, which end exactly at the edge. A tiny
            // percentage can round to 0 and is refused below.
            plan.x = static_cast<int64_t>(std::floor(region.x * double(width) / 100));
            plan.y = static_cast<int64_t>(std::floor(region.y * double(height) / 100));
            plan.w = static_cast<int64_t>(std::round(region.w * double(width) / 100));
            plan.h = static_cast<int64_t>(std::round(region.h * double(height) / 100));
            break;
    }
    // Has to come before the cut, so that width - plan.x is above zero. On a width of 1000, x 900
    // with w 200 is then cut to 100.
    if (plan.x >= width || plan.y >= height || plan.w <= 0 || plan.h <= 0) return false;
    plan.w = std::min(plan.w, width - plan.x);
    plan.h = std::min(plan.h, height - plan.y);
    return true;
}

// Derives the side that was not given: a region of 1000 x 300 asked for at width 200 gets the
// height 300 * 200 / 1000 = 60.
int64_t scaled(int64_t length, int64_t to, int64_t from) {
    return std::max<int64_t>(
        1, static_cast<int64_t>(std::llround(double(length) * double(to) / double(from))));
}

// Works from the region after it was cut to the image, not from the region as asked. Apart from
// max, the limits are not applied here; resolveImageRequest tests the result against them.
void outputSize(const SizeSpec& size, const Limits& limits, ImagePlan& plan) {
    const int64_t w = plan.w, h = plan.h;
    switch (size.kind) {
        case SizeKind::max:
            maxSize(w, h, limits, plan.outWidth, plan.outHeight, size.upscale);
            return;
        case SizeKind::width:
            plan.outWidth = size.width;
            plan.outHeight = scaled(h, size.width, w);
            return;
        case SizeKind::height:
            plan.outHeight = size.height;
            plan.outWidth = scaled(w, size.height, h);
            return;
        case SizeKind::percent:
            plan.outWidth = std::max<int64_t>(1, std::llround(double(w) * size.percent / 100));
            plan.outHeight = std::max<int64_t>(1, std::llround(double(h) * size.percent / 100));
            return;
        // Both sides are taken as given, so the proportions may change.
        case SizeKind::exact:
            plan.outWidth = size.width;
            plan.outHeight = size.height;
            return;
        case SizeKind::confined: {
            // The smaller factor makes both sides fit: 1000 x 500 into 300 x 300 gives 0.3 and so
            // 300 x 150. Without ^ the factor stops at 1, and a small region keeps its size
            // instead of being refused.
            double scale =
                std::min(double(size.width) / double(w), double(size.height) / double(h));
            if (!size.upscale) scale = std::min(scale, 1.0);
            plan.outWidth = std::min<int64_t>(
                size.width, std::max<int64_t>(1, std::llround(double(w) * scale)));
            plan.outHeight = std::min<int64_t>(
                size.height, std::max<int64_t>(1, std::llround(double(h) * scale)));
            return;
        }
    }
}

}  // namespace

// The region has to be resolved first, because the size is relative to it. The limits are tested
// on the size before rotation.
bool resolveImageRequest(const IiifRequest& request, int64_t width, int64_t height,
                         const Limits& limits, ImagePlan& plan, Refusal& refusal) {
    plan = ImagePlan();
    if (!regionPixels(request.region, width, height, plan))
        return refusal = bad("the region lies outside the image"), false;
    outputSize(request.size, limits, plan);
    // One side being larger is enough, even if the other shrinks.
    const bool larger = plan.outWidth > plan.w || plan.outHeight > plan.h;
    if (larger && !request.size.upscale)
        return refusal = bad("the size is larger than the region; use the ^ form to scale up"),
               false;
    if ((limits.maxWidth > 0 && plan.outWidth > limits.maxWidth) ||
        (limits.maxHeight > 0 && plan.outHeight > limits.maxHeight) ||
        (limits.maxArea > 0 && plan.outWidth * plan.outHeight > limits.maxArea))
        return refusal =
                   Refusal{403, "the answer would be " + std::to_string(plan.outWidth) + " x " +
                                    std::to_string(plan.outHeight) + " pixels, more than maxArea " +
                                    std::to_string(limits.maxArea)},
               false;
    plan.rotation = request.rotation;
    plan.mirror = request.mirror;
    plan.quality = request.quality;
    plan.format = request.format;
    return true;
}

const char* formatExtension(OutputFormat format) {
    return format == OutputFormat::jpg ? "jpg" : "png";
}

// The subtype for jpg is jpeg, so it cannot be built from formatExtension.
const char* formatMediaType(OutputFormat format) {
    return format == OutputFormat::jpg ? "image/jpeg" : "image/png";
}

}  // namespace cals::serve
