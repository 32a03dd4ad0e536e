// Answers one GET or HEAD request: the IIIF image and info.json requests, manifests, records,
// the index, the viewer page and the viewer's own files. Knows nothing of sockets.
#pragma once

#include <cstdint>
#include <string>

#include "serve/catalog.h"
#include "serve/http_answer.h"
#include "serve/iiif_request.h"
#include "serve/tile_cache.h"

namespace cals::serve {

struct HandlerSettings {
    std::string root;
    std::string viewerDirectory;  // OpenSeadragon's build folder; "" when it is not installed
    bool index = true;
    Limits limits;
    std::size_t cacheBytes = 0;
    uint64_t maxPixels = 0;  // the largest page decoded whole
};

struct RequestHeaders {
    std::string host;         // Host
    std::string accept;       // Accept
    std::string ifNoneMatch;  // If-None-Match
    std::string ifModifiedSince;
};

class RequestHandler {
  public:
    explicit RequestHandler(const HandlerSettings& settings);

    // path: the request's path as sent, still percent-encoded, without its query.
    HttpAnswer answer(const std::string& path, const RequestHeaders& headers);
    const Catalog& catalog() const { return catalog_; }

  private:
    HttpAnswer iiif(const std::string& rest, const std::string& path,
                    const RequestHeaders& headers);
    HttpAnswer image(const IiifRequest& request, const PageView& view);
    HttpAnswer viewerFile(const std::string& name);
    bool notModified(const ResolvedFile& file, const std::string& tag,
                     const RequestHeaders& headers) const;

    HandlerSettings settings_;
    TileCache cache_;
    Catalog catalog_;
};

HttpAnswer refusalAnswer(const Refusal& refusal);

}  // namespace cals::serve
