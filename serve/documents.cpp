/*
 * Builds the JSON and HTML bodies of the server as strings, from opened views, page sizes and file
 * summaries, without reading a file or keeping state. pageIdentifiers() gives pages the "name@N"
 * form that Catalog::resolve() accepts, and the manifest and the index take their page names from
 * it. ServiceBase turns those names into the addresses the JSON documents and the viewer refer to.
 * Text is escaped for the place it lands in: jsonString() in JSON and script, html() in markup,
 * percentEncode() in paths.
 */
#include "serve/documents.h"

#include <algorithm>

#include "calsfilter/calsfilter.h"
#include "tools/json_text.h"

namespace cals::serve {
namespace {

// Goes over the text once, so the '&' of an entity it has just written is not escaped again. Both
// kinds of quote are covered, so the result also fits inside an attribute.
std::string html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string number(int64_t value) {
    return std::to_string(value);
}

// The sizes offered whole: every level of the pyramid within the limits, smallest first.
std::string sizesJson(const PageView& view, const Limits& limits) {
    std::string sizes;
    // The highest level is the smallest picture, so counting down gives sizes in growing order.
    for (int32_t level = view.levels() - 1; level >= 0; --level) {
        // Halves round up: a width of 1001 gives 501 at level 1 and (1001 + 3) >> 2 = 251 at level
        // 2.
        const int64_t w = (view.width() + (1ll << level) - 1) >> level;
        const int64_t h = (view.height() + (1ll << level) - 1) >> level;
        if ((limits.maxArea > 0 && w * h > limits.maxArea) ||
            (limits.maxWidth > 0 && w > limits.maxWidth) ||
            (limits.maxHeight > 0 && h > limits.maxHeight))
            break;
        if (!sizes.empty()) sizes += ",";
        sizes += "{\"width\":" + number(w) + ",\"height\":" + number(h) + "}";
    }
    return "[" + sizes + "]";
}

// One power of two per level: four levels give [1,2,4,8].
std::string scaleFactors(const PageView& view) {
    std::string factors;
    for (int32_t level = 0; level < view.levels(); ++level)
        factors += (level ? "," : "") + number(1ll << level);
    return "[" + factors + "]";
}

}  // namespace

// A file of one page keeps its bare name, and so does a count of 0, so the result always has a
// first entry. Three pages of "a.tif" give "a.tif@1", "a.tif@2" and "a.tif@3", counted from 1 as
// resolve() expects.
std::vector<std::string> pageIdentifiers(const std::string& relative, int32_t pages) {
    if (pages <= 1) return {relative};
    std::vector<std::string> identifiers;
    for (int32_t page = 1; page <= pages; ++page)
        identifiers.push_back(relative + "@" + std::to_string(page));
    return identifiers;
}

// Describes one page to an image viewer: its upright size, the limits, and the sizes and tiles it
// may ask for.
std::string infoJson(const ServiceBase& base, const std::string& identifier, const PageView& view,
                     const Limits& limits) {
    const std::string service = base.imageService(identifier);
    std::string json = "{\"@context\":\"http://iiif.io/api/image/3/context.json\"";
    // jsonString() supplies the quotes as well, so the text around it has none.
    json += ",\"id\":" + jsonString(service);
    json += ",\"type\":\"ImageService3\",\"protocol\":\"http://iiif.io/api/image\"";
    json += ",\"profile\":\"level2\"";
    json += ",\"width\":" + number(view.width()) + ",\"height\":" + number(view.height());
    // A limit of 0 is left out, since writing it would announce a maximum of zero pixels.
    if (limits.maxWidth > 0) json += ",\"maxWidth\":" + number(limits.maxWidth);
    if (limits.maxHeight > 0) json += ",\"maxHeight\":" + number(limits.maxHeight);
    if (limits.maxArea > 0) json += ",\"maxArea\":" + number(limits.maxArea);
    json += ",\"sizes\":" + sizesJson(view, limits);
    // The tiles offered have the size in which CodedPage holds them, and the scale factors follow
    // the same levels as the sizes above.
    json += ",\"tiles\":[{\"width\":" + number(tileSize) + ",\"height\":" + number(tileSize) +
            ",\"scaleFactors\":" + scaleFactors(view) + "}]";
    json += ",\"preferredFormats\":[\"png\"]";
    json += ",\"extraQualities\":[\"gray\",\"bitonal\"]";
    json += ",\"extraFormats\":[\"png\",\"jpg\"]";
    json += ",\"extraFeatures\":[\"mirroring\",\"sizeUpscaling\"]";
    json += ",\"seeAlso\":[{\"id\":" +
            jsonString(base.origin + "/records/" + percentEncode(identifier)) +
            ",\"type\":\"Dataset\",\"format\":\"application/json\",\"label\":{\"en\":[\"CALS "
            "header records, resolution and orientation\"]}}]";
    return json + "}";
}

// Describes the whole file, with one canvas for each entry of pages. The pages come as upright
// sizes, so no view has to be opened to build it.
std::string manifestJson(const ServiceBase& base, const ResolvedFile& file,
                         const std::vector<PageSize>& pages, const Limits& limits) {
    // Made from the file's name without a page number, so every page of a file leads to the same
    // manifest.
    const std::string id = base.imageService(file.relative) + "/manifest";
    const std::vector<std::string> identifiers =
        pageIdentifiers(file.relative, static_cast<int32_t>(pages.size()));
    std::string json = "{\"@context\":\"http://iiif.io/api/presentation/3/context.json\"";
    json += ",\"id\":" + jsonString(id) + ",\"type\":\"Manifest\"";
    json += ",\"label\":{\"none\":[" + jsonString(file.relative) + "]}";
    json += ",\"items\":[";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PageSize& view = pages[i];
        const std::string service = base.imageService(identifiers[i]);
        // Numbered from 1, like the label and the identifiers: the first canvas ends in
        // "/canvas/p1".
        const std::string canvas = id + "/canvas/p" + number(int64_t(i) + 1);
        int64_t w = 0, h = 0;
        // The image below is requested as "max", so its body states the size the limits allow,
        // while the canvas keeps the page's full size.
        maxSize(view.width, view.height, limits, w, h);
        if (i) json += ",";
        json += "{\"id\":" + jsonString(canvas) + ",\"type\":\"Canvas\"";
        json += ",\"label\":{\"none\":[\"" + number(int64_t(i) + 1) + "\"]}";
        json += ",\"width\":" + number(view.width) + ",\"height\":" + number(view.height);
        json += ",\"items\":[{\"id\":" + jsonString(canvas + "/page") +
                ",\"type\":\"AnnotationPage\",\"items\":[{\"id\":" +
                jsonString(canvas + "/page/image") +
                ",\"type\":\"Annotation\",\"motivation\":\"painting\"";
        json += ",\"body\":{\"id\":" + jsonString(service + "/full/max/0/default.png") +
                ",\"type\":\"Image\",\"format\":\"image/png\",\"width\":" + number(w) +
                ",\"height\":" + number(h);
        // The closing marks end the service, its list and the image body.
        json += ",\"service\":[{\"id\":" + jsonString(service) +
                ",\"type\":\"ImageService3\",\"profile\":\"level2\"}]}";
        // The target must repeat the canvas id exactly, as that is how the image is tied to its
        // canvas. The closing marks then end the annotation, its list, the annotation page, its
        // list and the canvas.
        json += ",\"target\":" + jsonString(canvas) + "}]}]}";
    }
    return json + "]}";
}

// Gives the size both as stored and upright; the two differ when the view perspective swaps the
// sides.
std::string recordsJson(const PageView& view) {
    const PageFacts& facts = view.page().facts();
    std::string json = "{\"format\":";
    const char* name = cals_format_name(facts.format);
    // A format for which the library has no name is written as a JSON null, without quotes.
    json += name ? jsonString(name) : std::string("null");
    json += ",\"storedWidth\":" + number(facts.width) + ",\"storedHeight\":" + number(facts.height);
    json += ",\"width\":" + number(view.width()) + ",\"height\":" + number(view.height());
    json += ",\"dpi\":[" + number(facts.xDpi) + "," + number(facts.yDpi) + "]";
    json += ",\"viewPerspective\":" + number(facts.viewPerspective);
    json += ",\"records\":[";
    // Records are written as pairs in a list, not as members of an object, so their order and
    // repeated keywords survive.
    for (std::size_t i = 0; i < facts.records.size(); ++i)
        json += (i ? ",[" : "[") + jsonString(facts.records[i].first) + "," +
                jsonString(facts.records[i].second) + "]";
    return json + "]}";
}

// Makes one table row per file. A readable file gets a thumbnail and links; one with an error gets
// its name and the reason, and no links.
std::string indexHtml(const std::vector<FileSummary>& files) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<title>Images</title><style>body{font-family:sans-serif;margin:2em}"
        "table{border-collapse:collapse}td,th{padding:.4em .8em;border-bottom:1px solid #ccc;"
        "text-align:left;vertical-align:middle}img{border:1px solid #aaa;background:#fff}"
        "</style></head><body>\n<h1>Images</h1>\n<table id=\"images\">\n"
        "<tr><th></th><th>Image</th><th>Size</th><th>Pages</th><th>Format</th></tr>\n";
    for (const FileSummary& file : files) {
        page += "<tr class=\"image\"><td>";
        if (file.error.empty()) {
            // The thumbnail and the main link show the first page, which is "name@1" for a file of
            // several pages and the bare name otherwise.
            const std::string first = pageIdentifiers(file.relative, file.pages)[0];
            const std::string encoded = percentEncode(first);
            page += "<a href=\"/view/" + encoded +
                    "\"><img class=\"thumbnail\" alt=\"\" src=\"/iiif/3/" + encoded +
                    "/full/!160,160/0/default.png\"></a></td><td><a href=\"/view/" + encoded +
                    "\">" + html(file.relative) + "</a>";
            if (file.pages > 1) {
                page += " (pages";
                // This variable hides the function number() in this block, so the count is written
                // with std::to_string().
                int32_t number = 1;
                for (const std::string& identifier : pageIdentifiers(file.relative, file.pages))
                    page += " <a href=\"/view/" + percentEncode(identifier) + "\">" +
                            std::to_string(number++) + "</a>";
                // The manifest covers the whole file, so its address takes the name without "@N".
                page += "; <a href=\"/iiif/3/" + percentEncode(file.relative) +
                        "/manifest\">manifest</a>)";
            }
            page += "</td><td class=\"size\">" + std::to_string(file.width) + " x " +
                    std::to_string(file.height) + "</td><td>" + std::to_string(file.pages) +
                    "</td><td>" + html(file.formatName) + "</td></tr>\n";
        } else {
            // The first cell stays empty and the reason spans three columns, which keeps the row
            // at the five columns of the heading.
            page += "</td><td>" + html(file.relative) + "</td><td colspan=\"3\">" +
                    html(file.error) + "</td></tr>\n";
        }
    }
    return page + "</table>\n</body></html>\n";
}

// Makes a page whose viewer loads the info.json of each identifier, in the order given. The title
// is escaped as markup, the addresses as script strings.
std::string viewerHtml(const ServiceBase& base, const std::string& title,
                       const std::vector<std::string>& pages) {
    std::string sources;
    for (const std::string& page : pages) {
        // Inside a script element "</" would end it early.
        std::string info = jsonString(base.imageService(page) + "/info.json");
        for (std::size_t at = info.find("</"); at != std::string::npos; at = info.find("</", at))
            info.replace(at, 2, "<\\/");
        sources += (sources.empty() ? "" : ", ") + info;
    }
    // Several pages are shown one at a time, with the viewer's buttons to step through them.
    const std::string sequence =
        pages.size() > 1 ? " sequenceMode: true, showReferenceStrip: true," : "";
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
           html(title) +
           "</title><style>html,body{margin:0;height:100%;background:#444}"
           "#viewer{width:100%;height:100%}</style>"
           "<script src=\"/openseadragon/openseadragon.min.js\"></script></head><body>"
           "<div id=\"viewer\"></div><script>\n"
           "window.viewer = OpenSeadragon({id: 'viewer', prefixUrl: '/openseadragon/images/',"
           " tileSources: [" +
           sources + "]," + sequence +
           " showNavigator: true, maxZoomPixelRatio: 4, crossOriginPolicy: 'Anonymous'});\n"
           "</script></body></html>\n";
}

}  // namespace cals::serve
