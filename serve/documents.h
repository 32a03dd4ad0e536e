// The JSON and HTML documents the server answers with: an image's info.json, a IIIF Presentation 3
// manifest of a file's pages, the records of a page, the index of every image and the viewer page.
#pragma once

#include <string>
#include <vector>

#include "serve/catalog.h"
#include "serve/iiif_request.h"

namespace cals::serve {

struct ServiceBase {
    std::string origin;  // "http://127.0.0.1:8182", from the request's Host
    std::string imageService(const std::string& identifier) const {
        return origin + "/iiif/3/" + percentEncode(identifier);
    }
};

std::string infoJson(const ServiceBase& base, const std::string& identifier, const PageView& view,
                     const Limits& limits);
// A canvas for every page of file.
std::string manifestJson(const ServiceBase& base, const ResolvedFile& file,
                         const std::vector<PageSize>& pages, const Limits& limits);
std::string recordsJson(const PageView& view);
std::string indexHtml(const std::vector<FileSummary>& files);
// OpenSeadragon on the pages given (identifiers), one after the other where there are several.
std::string viewerHtml(const ServiceBase& base, const std::string& title,
                       const std::vector<std::string>& pages);

// The identifiers of the pages of a file: the file's own for one page, "name@N" for more.
std::vector<std::string> pageIdentifiers(const std::string& relative, int32_t pages);

}  // namespace cals::serve
