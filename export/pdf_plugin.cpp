// libcalsexport's writePdf and readPdfPages: they load calsexport-pdf.so from beside the
// library on first use and call its own.
#include <calsfilter/calsfilter.h>
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "export/pdf_calls.h"

namespace cals::exports {

namespace {

// Outcome of the load attempt: either `calls` is set and `failure` is empty, or `calls` is null
// and `failure` holds the sentence for the user.
struct LoadedPlugin {
    const PdfCalls* calls = nullptr;
    std::string failure;
};

// Asks the dynamic linker which loaded object holds this function's own address. "/opt/lib/x.so"
// gives "/opt/lib"; "/x.so" gives "", which still joins correctly with the caller's "/".
std::string folderOfThisLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&folderOfThisLibrary), &info) == 0 ||
        info.dli_fname == nullptr)
        return ".";
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

LoadedPlugin loadPlugin() {
    LoadedPlugin plugin;
    const std::string path = folderOfThisLibrary() + "/" + pdfPluginPath;
    // RTLD_NOW makes unresolved functions fail here, where the reason can be reported, not at a
    // later call; RTLD_LOCAL keeps the plugin's symbols out of global lookup.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Read once, since dlerror clears its message when read.
        const char* why = dlerror();
        plugin.failure = "PDF needs " + path + ", which could not be loaded: " +
                         (why != nullptr ? why : "no reason given");
        return plugin;
    }
    auto entry = reinterpret_cast<PdfCallsEntry>(dlsym(handle, CALS_PDF_CALLS_ENTRY));
    plugin.calls = entry != nullptr ? entry() : nullptr;
    if (plugin.calls == nullptr) plugin.failure = path + " is no PDF plugin of calsfilter";
    // Kept loaded for the life of the process.
    return plugin;
}

// Concurrent first callers wait for one load. A failure is kept too, so later calls repeat its
// message without trying again; `message` is untouched on success.
const PdfCalls* pdfCalls(std::string& message) {
    static std::once_flag once;
    static LoadedPlugin plugin;
    std::call_once(once, [] { plugin = loadPlugin(); });
    if (plugin.calls == nullptr) message = plugin.failure;
    return plugin.calls;
}

}  // namespace

int writePdf(const std::vector<Page>& pages, const PdfSettings& settings,
             std::vector<uint8_t>& file, std::string& message) {
    const PdfCalls* calls = pdfCalls(message);
    return calls != nullptr ? calls->write(pages, settings, file, message) : CALS_E_NOT_SUPPORTED;
}

// When the plugin does not load, `pages` keeps its old contents; the plugin's own reader clears it
// first.
int readPdfPages(const std::shared_ptr<const std::vector<uint8_t>>& bytes,
                 const PdfReading& reading, std::vector<Page>& pages, std::string& message) {
    const PdfCalls* calls = pdfCalls(message);
    return calls != nullptr ? calls->read(bytes, reading, pages, message) : CALS_E_NOT_SUPPORTED;
}

}  // namespace cals::exports
