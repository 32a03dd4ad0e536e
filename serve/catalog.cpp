/*
 * Turns identifiers into regular files under one root, describes those files and opens their
 * pages. resolve() fills the ResolvedFile that open() and pageSizes() work from, and list() puts
 * each file it walks over through the same resolvePath() check. The FileVersion taken there
 * travels with the file and is stored beside what was learnt of it. mutex_ guards the slots and
 * summaryMutex_ the summaries; neither is held while the library reads a file.
 */
#include "serve/catalog.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "calsfilter/calsfilter.h"
#include "calsfilter/calsfilter_export.h"
#include "serve/upright_placement.h"

namespace cals::serve {
namespace {

// Pages kept open at once; the least recently used is closed first.
constexpr std::size_t openPageLimit = 128;
// In bytes. It also bounds the names list() finds, since they pass through plainRelative() too.
constexpr std::size_t identifierLimit = 1024;

// Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
FileVersion versionOf(const struct stat& status) {
    return FileVersion{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                       static_cast<uint64_t>(status.st_size),
                       int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

// An empty string stands for a path that cannot be resolved, such as one that does not exist.
std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Every folder step of a relative name is a plain name: no "..", ".", empty step or root.
bool plainRelative(const std::string& relative) {
    if (relative.empty() || relative.size() > identifierLimit || relative[0] == '/') return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = relative.find('/', start);
        // On the last step end is npos, so the length is larger than what is left and substr()
        // takes the rest. A trailing '/' leaves an empty last step and is refused.
        const std::string step = relative.substr(start, end - start);
        if (step.empty() || step == "." || step == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// A perspective without an upright placement counts as not swapped, so its page is measured as
// stored.
bool uprightSwaps(int32_t viewPerspective) {
    UprightPlacement placement;
    return uprightPlacement(viewPerspective, placement) && placement.swapsSides;
}

FileSummary summarize(const std::string& relative, const std::string& path) {
    FileSummary summary;
    summary.relative = relative;
    cals_info info{};
    // The direct reading comes first and stands for one page; a file it refuses is tried through
    // the exports, which can hold several.
    int result = cals_identify_file(path.c_str(), &info);
    if (result == CALS_OK) {
        summary.pages = 1;
        summary.formatName = cals_format_name(info.format);
    } else {
        cals_export* document = nullptr;
        result = cals_export_new(nullptr, &document);
        if (result == CALS_OK) result = cals_export_add_file(document, path.c_str(), -1);
        int32_t coded = 0;
        if (result == CALS_OK) result = cals_export_page_info(document, 0, &info, &coded);
        if (result == CALS_OK) {
            summary.pages = static_cast<int32_t>(cals_export_page_count(document));
            const std::string extension = std::filesystem::path(path).extension().string();
            summary.formatName = extension == ".pdf" || extension == ".PDF" ? "PDF" : "TIFF";
        }
        cals_export_free(document);
    }
    summary.result = result;
    if (result != CALS_OK) {
        summary.error = cals_last_error_message();
        return summary;
    }
    // The index shows upright sizes: a page stored 3000 x 2000 that swaps its sides is listed as
    // 2000 x 3000.
    const bool swaps = uprightSwaps(info.view_perspective);
    summary.width = swaps ? info.height : info.width;
    summary.height = swaps ? info.width : info.height;
    return summary;
}

}  // namespace

// Only a reference to the cache is kept, so the cache must outlive the catalog.
Catalog::Catalog(std::string root, TileCache& cache, uint64_t maxPixels)
    : root_(realPath(root)), cache_(cache), maxPixels_(maxPixels) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

bool Catalog::resolvePath(const std::string& relative, ResolvedFile& file) const {
    if (!plainRelative(relative)) return false;
    const std::string real = realPath(root_ + "/" + relative);
    // The real path must lie inside the root: a symbolic link leading out names nothing.
    const std::string inside = root_ == "/" ? root_ : root_ + "/";
    // The '/' at the end of the prefix matters: without it a root "/srv/img" would also accept
    // "/srv/img2/a.cal".
    if (real.empty() || real.compare(0, inside.size(), inside) != 0) return false;
    struct stat status {};
    if (::stat(real.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    file.relative = relative;
    file.path = real;
    file.version = versionOf(status);
    return true;
}

// The whole identifier is tried as a file name first, so a file really called "a@2" wins over page
// 2 of "a". That match leaves page and pageGiven untouched, so callers pass a fresh ResolvedFile.
bool Catalog::resolve(const std::string& identifier, ResolvedFile& file, Refusal& refusal) const {
    if (identifier.find('\\') != std::string::npos || !plainRelative(identifier)) {
        refusal = Refusal{400, "the identifier is no plain name of a file under the folder"};
        return false;
    }
    if (resolvePath(identifier, file)) return true;
    // "name@N": page N of the file "name".
    const std::size_t at = identifier.rfind('@');
    // The '@' and at most five digits fit in 6 characters, so the number stays at or below 99999
    // and cannot overflow atoi().
    if (at != std::string::npos && at + 1 < identifier.size() && identifier.size() - at <= 6 &&
        identifier.find_first_not_of("0123456789", at + 1) == std::string::npos &&
        resolvePath(identifier.substr(0, at), file)) {
        const int32_t page = std::atoi(identifier.c_str() + at + 1);
        // "a.tif@3" gives page 2, counted from 0, while "a.tif@0" falls through to the 404. The
        // number is not compared with the file's page count here.
        if (page >= 1) {
            file.page = page - 1;
            file.pageGiven = true;
            return true;
        }
    }
    refusal = Refusal{404, "no image '" + identifier + "'"};
    return false;
}

// Callers must check the result before using the sizes: the page that fails still adds an entry
// before the loop stops.
int Catalog::pageSizes(const ResolvedFile& file, std::vector<PageSize>& sizes) const {
    sizes.clear();
    cals_info info{};
    if (cals_identify_file(file.path.c_str(), &info) == CALS_OK) {
        const bool swaps = uprightSwaps(info.view_perspective);
        sizes.push_back(swaps ? PageSize{info.height, info.width}
                              : PageSize{info.width, info.height});
        return CALS_OK;
    }
    cals_export* document = nullptr;
    int result = cals_export_new(nullptr, &document);
    if (result == CALS_OK) result = cals_export_add_file(document, file.path.c_str(), -1);
    const std::size_t count = result == CALS_OK ? cals_export_page_count(document) : 0;
    for (std::size_t page = 0; page < count && result == CALS_OK; ++page) {
        int32_t coded = 0;
        result = cals_export_page_info(document, page, &info, &coded);
        const bool swaps = uprightSwaps(info.view_perspective);
        sizes.push_back(swaps ? PageSize{info.height, info.width}
                              : PageSize{info.width, info.height});
    }
    cals_export_free(document);
    return result;
}

// Works under two locks in turn. mutex_ covers the map and the use counter only briefly; the
// slot's own mutex is held while the page opens, so requests for the same page wait for each other
// and those for other pages do not.
OpenedPage Catalog::open(const ResolvedFile& file) {
    const std::string key = file.path + "@" + std::to_string(file.page);
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::shared_ptr<Slot>& held = slots_[key];
        if (!held) held = std::make_shared<Slot>();
        // This shared pointer keeps the slot alive for the current call even if another thread
        // drops it from the map.
        slot = held;
        slot->lastUse = ++uses_;
        if (slots_.size() > openPageLimit) {
            // The slot in hand has just received the highest use number, so the smallest belongs
            // to another. One call adds at most one slot, so removing one is enough to return to
            // the limit.
            auto oldest = std::min_element(slots_.begin(), slots_.end(), [](auto& a, auto& b) {
                return a.second->lastUse < b.second->lastUse;
            });
            if (oldest->second != slot) slots_.erase(oldest);
        }
    }
    std::lock_guard<std::mutex> lock(slot->mutex);
    if (slot->opened.result != 0 && slot->opened.version == file.version) return slot->opened;
    OpenedPage opened;
    opened.version = file.version;
    std::unique_ptr<CodedPage> page;
    opened.result = CodedPage::open(file.path, file.page, maxPixels_, page);
    if (opened.result == CALS_OK) {
        std::unique_ptr<PageView> view;
        opened.result =
            PageView::make(std::shared_ptr<const CodedPage>(std::move(page)), cache_, view);
        opened.view = std::move(view);
    }
    if (opened.result != CALS_OK) opened.reason = cals_last_error_message();
    // Callers that received an earlier view keep it alive through their own shared pointer when
    // the slot's copy is replaced.
    slot->opened = opened;
    return opened;
}

std::vector<FileSummary> Catalog::list() const {
    namespace fs = std::filesystem;
    std::vector<FileSummary> found;
    std::error_code error;
    fs::recursive_directory_iterator walk(root_, fs::directory_options::skip_permission_denied,
                                          error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const std::string relative = fs::path(walk->path()).lexically_relative(root_).string();
        // Tests the start of the whole relative path, so everything under a top folder such as
        // ".git" is skipped, but "a/.b" is not.
        if (relative.empty() || relative[0] == '.') continue;
        ResolvedFile file;
        std::error_code typeError;
        if (!walk->is_regular_file(typeError) || !resolvePath(relative, file)) continue;
        FileSummary summary;
        {
            std::lock_guard<std::mutex> lock(summaryMutex_);
            auto known = summaries_.find(file.path);
            if (known != summaries_.end() && known->second.first == file.version)
                summary = known->second.second;
        }
        // A default summary has an empty name, so this covers a missing or outdated entry. It also
        // covers a file reached under another name, since the map is keyed by real path and a link
        // shares its target's entry.
        if (summary.relative != relative) {
            summary = summarize(relative, file.path);
            std::lock_guard<std::mutex> lock(summaryMutex_);
            // Stored before the format test below, so a file of an unsupported format is not
            // examined again until it changes.
            summaries_[file.path] = {file.version, summary};
        }
        // Files of no format the library reads are left out; damaged files of ours are listed.
        if (summary.result == CALS_E_NOT_SUPPORTED) continue;
        found.push_back(std::move(summary));
    }
    // The directory walk has no defined order. Names compare byte by byte, so "B.cal" comes before
    // "a.cal".
    std::sort(found.begin(), found.end(),
              [](const FileSummary& a, const FileSummary& b) { return a.relative < b.relative; });
    return found;
}

}  // namespace cals::serve
