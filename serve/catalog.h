// The images under the served folder: identifiers resolved to files inside it and nowhere else,
// files described for the index, and opened pages kept (and opened again when their file changes
// on disk).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "serve/iiif_request.h"
#include "serve/page_view.h"
#include "serve/tile_cache.h"

namespace cals::serve {

// What identifies one version of a file: a file replaced or rewritten gets another.
struct FileVersion {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileVersion& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedNs == other.modifiedNs;
    }
};

// A file under the root that an identifier names.
struct ResolvedFile {
    std::string relative;  // "drawings/a.cal", with '/' between folders
    std::string path;      // real path
    int32_t page = 0;      // from 0; an identifier "name@N" names page N (from 1)
    bool pageGiven = false;
    FileVersion version;
};

// An opened page, and what opening it said.
struct OpenedPage {
    std::shared_ptr<const PageView> view;  // null on failure
    int result = 0;
    std::string reason;  // the library's sentence for a failure
    FileVersion version;
};

struct PageSize {
    int64_t width = 0, height = 0;  // upright
};

// One entry of the index.
struct FileSummary {
    std::string relative;
    int32_t pages = 0;
    int64_t width = 0, height = 0;  // of the first page, upright
    std::string formatName;
    int result = 0;     // the library's result for the file
    std::string error;  // for a file the library cannot read, why
};

class Catalog {
  public:
    Catalog(std::string root, TileCache& cache, uint64_t maxPixels);

    // False with a 400 or 404 refusal for an identifier that names no file under the root.
    bool resolve(const std::string& identifier, ResolvedFile& file, Refusal& refusal) const;
    // The page of a resolved file, opened once per version of the file.
    OpenedPage open(const ResolvedFile& file);
    // The upright size of every page of a resolved file, without decoding; the library's
    // result on failure.
    int pageSizes(const ResolvedFile& file, std::vector<PageSize>& sizes) const;
    // Every file under the root that the library reads, in name order.
    std::vector<FileSummary> list() const;
    const std::string& root() const { return root_; }

  private:
    bool resolvePath(const std::string& relative, ResolvedFile& file) const;

    struct Slot {
        std::mutex mutex;
        OpenedPage opened;
        uint64_t lastUse = 0;
    };

    std::string root_;  // real path, without a trailing '/'
    TileCache& cache_;
    uint64_t maxPixels_;
    std::mutex mutex_;
    uint64_t uses_ = 0;
    // What list() found of each file, for as long as the file stays as it was.
    mutable std::mutex summaryMutex_;
    mutable std::unordered_map<std::string, std::pair<FileVersion, FileSummary>> summaries_;
    std::unordered_map<std::string, std::shared_ptr<Slot>> slots_;
};

}  // namespace cals::serve
