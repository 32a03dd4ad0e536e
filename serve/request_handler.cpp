/*
 * Turns a request's path and a few headers into a finished HttpAnswer; whatever fails becomes a
 * Refusal that refusalAnswer() renders as text. answer() picks the branch by the path's prefix.
 * Image-service paths go on to iiif(), which resolves the file, tries to settle the request with a
 * 304, and only then asks the catalog for page sizes or an opened page; image() renders, turns and
 * encodes that page. The catalog works through the tile cache held beside it, so the two live and
 * die with the handler.
 */
#include "serve/request_handler.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "calsfilter/calsfilter.h"
#include "serve/documents.h"
#include "serve/image_encoding.h"

namespace cals::serve {
namespace {

// Kept for a while, then asked again with the ETag: a file replaced on disk shows within minutes,
// and an unchanged one costs a 304.
const char* const cacheForAWhile = "public, max-age=300";
const char* const infoType = "application/json";
const char* const linkedDataType =
    "application/ld+json;profile=\"http://iiif.io/api/image/3/context.json\"";

const char* statusWords(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
    }
    // A status without a case still gets a word, so the line refusalAnswer() builds stays whole:
    // 405 would read "405 Error: ...".
    return "Error";
}

// Fills the digits from the last place backwards, so the text is 16 characters whatever the value:
// 0x2f gives fourteen zeros and then "2f".
std::string hex64(uint64_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = digits[value & 15];
    return text;
}

// The entity tag of what a path gives for one version of a file.
std::string entityTag(const ResolvedFile& file, const std::string& path) {
    // FNV-1a in 64 bits: each byte is xored in before the multiplication, which wraps modulo 2^64.
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const void* data, std::size_t size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    // The fields are mixed one at a time, not as a struct, so padding bytes cannot change the tag.
    // A new inode, size or modification time gives a new tag, and mixing in the page and path
    // gives different requests on one file different tags.
    mix(&file.version.device, sizeof file.version.device);
    mix(&file.version.inode, sizeof file.version.inode);
    mix(&file.version.size, sizeof file.version.size);
    mix(&file.version.modifiedNs, sizeof file.version.modifiedNs);
    mix(&file.page, sizeof file.page);
    mix(path.data(), path.size());
    // The quotes belong to the tag. notModified() searches for it quotes included, so a match
    // covers a whole tag and not part of a longer one.
    return "\"" + hex64(hash) + "\"";
}

// The origin for the ids of documents: the Host the client used, if it is a plain host name.
ServiceBase baseOf(const RequestHeaders& headers) {
    const std::string& host = headers.host;
    // The host is copied into the ids of documents and into the redirect's Location, so it may
    // hold only these characters. "photos:8080" passes; "photos/x", an empty host or one of 256
    // characters or more gives "localhost".
    const bool plain = !host.empty() && host.size() < 256 &&
                       host.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                           "0123456789.-:[]") == std::string::npos;
    return ServiceBase{"http://" + (plain ? host : std::string("localhost"))};
}

HttpAnswer document(const std::string& text, const std::string& type) {
    HttpAnswer answer;
    answer.contentType = type;
    answer.setText(text);
    return answer;
}

// An image the library cannot read, with its reason (by default the calling thread's last).
HttpAnswer unreadable(int result, std::string reason = std::string()) {
    // The last message belongs to the calling thread, so a caller that passes no reason must come
    // here on the thread that failed, before another library call. The fixed text for the result
    // code is the last resort.
    if (reason.empty()) reason = cals_last_error_message();
    if (reason.empty()) reason = cals_strerror(result);
    // A shortage of memory may pass, so it is told as 503, which invites another try; other
    // results are 500.
    return refusalAnswer(
        Refusal{result == CALS_E_NO_MEMORY || result == CALS_E_CODEC_NO_MEMORY ? 503 : 500,
                "the image cannot be read: " + reason});
}

bool startsWith(const std::string& text, const std::string& start) {
    // compare() cuts the range to the text's length, so a text shorter than the start is simply
    // unequal and needs no check of its own.
    return text.compare(0, start.size(), start) == 0;
}

}  // namespace

HttpAnswer refusalAnswer(const Refusal& refusal) {
    HttpAnswer answer;
    answer.status = refusal.status;
    answer.setText(std::to_string(refusal.status) + " " + statusWords(refusal.status) + ": " +
                   refusal.reason + "\n");
    // A refusal must not outlive its cause: the file may appear, or memory come free, before the
    // next request.
    answer.header("Cache-Control", "no-store");
    return answer;
}

RequestHandler::RequestHandler(const HandlerSettings& settings)
    : settings_(settings),
      cache_(settings.cacheBytes),
      catalog_(settings.root, cache_, settings.maxPixels) {}

bool RequestHandler::notModified(const ResolvedFile& file, const std::string& tag,
                                 const RequestHeaders& headers) const {
    // As HTTP asks, If-None-Match outranks the date: once it is sent, If-Modified-Since is ignored
    // even when no tag matches. Searching for the tag as a substring also handles lists and weak
    // tags written W/"...".
    if (!headers.ifNoneMatch.empty()) {
        if (headers.ifNoneMatch.find('*') != std::string::npos) return true;
        return headers.ifNoneMatch.find(tag) != std::string::npos;
    }
    int64_t since = 0;
    // HTTP dates have whole seconds, so the nanoseconds are cut off before comparing: a file
    // changed at 5.7 s counts as 5 and is unmodified since 5. A date that does not parse leads to
    // a full answer.
    return !headers.ifModifiedSince.empty() && parseHttpDate(headers.ifModifiedSince, since) &&
           file.version.modifiedNs / 1000000000 <= since;
}

HttpAnswer RequestHandler::answer(const std::string& path, const RequestHeaders& headers) {
    // Counts the path as sent, escapes included, so one decoded character may cost three bytes.
    if (path.size() > 4096) return refusalAnswer(Refusal{400, "the path is too long"});
    const std::string iiifStart = "/iiif/3/";
    if (startsWith(path, iiifStart)) return iiif(path.substr(iiifStart.size()), path, headers);
    if (path == "/" || path == "/index.html") {
        if (!settings_.index) return refusalAnswer(Refusal{404, "the index is turned off"});
        HttpAnswer answer = document(indexHtml(catalog_.list()), "text/html; charset=utf-8");
        answer.header("Cache-Control", "no-cache");
        return answer;
    }
    std::string identifier;
    Refusal refusal;
    ResolvedFile file;
    // Both prefixes share the decoding and the lookup; start[1] then tells them apart, 'v' for
    // /view/ and 'r' for /records/.
    for (const char* start : {"/view/", "/records/"}) {
        if (!startsWith(path, start)) continue;
        if (!percentDecode(path.substr(std::string(start).size()), identifier))
            return refusalAnswer(Refusal{400, "the identifier holds a bad %-escape"});
        if (!catalog_.resolve(identifier, file, refusal)) return refusalAnswer(refusal);
        if (start[1] == 'v') {
            // A file's own name shows all its pages; "name@N" the one.
            std::vector<PageSize> sizes;
            std::vector<std::string> pages{identifier};
            // When the sizes cannot be read, the viewer page is still made, with the identifier as
            // its one entry, rather than refused.
            if (!file.pageGiven && catalog_.pageSizes(file, sizes) == CALS_OK && sizes.size() > 1)
                pages = pageIdentifiers(file.relative, static_cast<int32_t>(sizes.size()));
            HttpAnswer answer = document(viewerHtml(baseOf(headers), identifier, pages),
                                         "text/html; charset=utf-8");
            answer.header("Cache-Control", "no-cache");
            return answer;
        }
        const OpenedPage opened = catalog_.open(file);
        if (!opened.view) return unreadable(opened.result, opened.reason);
        return document(recordsJson(*opened.view), "application/json");
    }
    // 15 is the length of "/openseadragon/" and must change with it.
    if (startsWith(path, "/openseadragon/")) return viewerFile(path.substr(15));
    return refusalAnswer(Refusal{404, "nothing at this path"});
}

HttpAnswer RequestHandler::viewerFile(const std::string& name) {
    if (settings_.viewerDirectory.empty())
        return refusalAnswer(Refusal{503,
                                     "the viewer (OpenSeadragon) is not installed: build the "
                                     "target calsserve_viewer (npm ci)"});
    // The name is used as sent, without decoding, so any percent sign is refused. Slashes are
    // allowed for subfolders, as in "images/home.png"; two dots in a row are refused anywhere,
    // even in "a..b".
    const bool plain = !name.empty() && name.find("..") == std::string::npos &&
                       name.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                           "0123456789._-/") == std::string::npos;
    if (!plain) return refusalAnswer(Refusal{404, "no viewer file"});
    const std::string path = settings_.viewerDirectory + "/" + name;
    struct stat status {};
    std::ifstream file(path, std::ios::binary);
    // Opening alone is not enough: a directory can open as a stream on some systems, so the path
    // must also be a regular file.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || !file)
        return refusalAnswer(Refusal{404, "no viewer file"});
    std::ostringstream read;
    read << file.rdbuf();
    // Without a dot, rfind() gives npos, and npos + 1 wraps to 0: the whole name is taken as the
    // extension, so "LICENSE" is sent as application/octet-stream.
    const std::string extension = name.substr(name.rfind('.') + 1);
    const std::string type = extension == "js"    ? "text/javascript"
                             : extension == "png" ? "image/png"
                             : extension == "map" ? "application/json"
                                                  : "application/octet-stream";
    HttpAnswer answer = document(read.str(), type);
    answer.header("Cache-Control", "public, max-age=3600");
    return answer;
}

HttpAnswer RequestHandler::iiif(const std::string& rest, const std::string& path,
                                const RequestHeaders& headers) {
    IiifRequest request;
    Refusal refusal;
    ResolvedFile file;
    // The identifier is looked up before the parameters are judged: an unknown image is a 404
    // whatever else is wrong with the request.
    const bool parsed = parseIiifPath(rest, request, refusal);
    // Without an identifier there is nothing to look up, so the syntax error is the answer at
    // once.
    if (!parsed && request.identifier.empty()) return refusalAnswer(refusal);
    // resolve() reports through the same refusal variable, so the parser's finding is set aside
    // first.
    const Refusal syntax = refusal;
    if (!catalog_.resolve(request.identifier, file, refusal)) return refusalAnswer(refusal);
    if (!parsed) return refusalAnswer(syntax);
    const ServiceBase base = baseOf(headers);
    if (request.kind == RequestKind::baseRedirect) {
        HttpAnswer answer;
        answer.status = 303;
        answer.header("Location", base.imageService(request.identifier) + "/info.json");
        return answer;
    }
    // The origin is part of the tag because info.json and manifests are built from it: the same
    // path asked under two host names gives two different texts.
    const std::string tag = entityTag(file, path + "|" + base.origin);
    // Settled before any page is opened, so a client with a current copy costs a lookup and a hash
    // but no decoding.
    if (notModified(file, tag, headers)) {
        HttpAnswer answer;
        answer.status = 304;
        answer.header("ETag", tag);
        answer.header("Cache-Control", cacheForAWhile);
        return answer;
    }
    HttpAnswer answer;
    if (request.kind == RequestKind::manifest) {
        if (file.pageGiven) return refusalAnswer(Refusal{404, "a manifest is of a whole file"});
        std::vector<PageSize> sizes;
        const int result = catalog_.pageSizes(file, sizes);
        if (result != CALS_OK) return unreadable(result);
        answer = document(
            manifestJson(base, file, sizes, settings_.limits),
            headers.accept.find("application/ld+json") != std::string::npos
                ? "application/ld+json;profile=\"http://iiif.io/api/presentation/3/context.json\""
                : "application/json");
        // The content type follows the Accept header, so shared caches must keep the variants
        // apart.
        answer.header("Vary", "Accept");
    } else {
        const OpenedPage opened = catalog_.open(file);
        if (!opened.view) return unreadable(opened.result, opened.reason);
        if (request.kind == RequestKind::imageInfo) {
            answer = document(infoJson(base, request.identifier, *opened.view, settings_.limits),
                              headers.accept.find("application/ld+json") != std::string::npos
                                  ? linkedDataType
                                  : infoType);
            answer.header("Link", "<http://iiif.io/api/image/3/level2.json>;rel=\"profile\"");
            answer.header("Vary", "Accept");
        } else {
            answer = image(request, *opened.view);
            // A refused image leaves here, before the tag and the caching headers are added, and
            // so keeps its no-store. image() sets no status on success, so this test relies on a
            // new HttpAnswer starting at 200.
            if (answer.status != 200) return answer;
        }
    }
    answer.header("ETag", tag);
    answer.header("Last-Modified", httpDate(file.version.modifiedNs / 1000000000));
    answer.header("Cache-Control", cacheForAWhile);
    return answer;
}

HttpAnswer RequestHandler::image(const IiifRequest& request, const PageView& view) {
    ImagePlan plan;
    Refusal refusal;
    // The request is checked against the page's size and the limits before any pixel is rendered.
    if (!resolveImageRequest(request, view.width(), view.height(), settings_.limits, plan, refusal))
        return refusalAnswer(refusal);
    GrayImage gray;
    const int result = view.render(plan, gray);
    if (result != CALS_OK) return unreadable(result);
    // Turning makes a new image, so it is skipped for an upright, unmirrored plan.
    if (plan.rotation != 0 || plan.mirror) gray = turned(gray, plan.rotation, plan.mirror);
    HttpAnswer answer;
    std::string reason;
    if (!encodeImage(gray, plan.quality, plan.format, view.page().facts().xDpi, answer.body,
                     reason))
        return refusalAnswer(Refusal{500, reason});
    answer.contentType = formatMediaType(plan.format);
    answer.header("Link", "<http://iiif.io/api/image/3/level2.json>;rel=\"profile\"");
    return answer;
}

}  // namespace cals::serve
