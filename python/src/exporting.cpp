/*
 * Turns page sources handed over by Python into one export document and writes it as a single file
 * or as one file per page. Both exporters work in three stages: the Python objects are read into
 * Source and Settings values while the interpreter lock is held, the document is built and written
 * with the lock released, and the results become Python objects once the lock is back. The
 * unlocked stage therefore uses only C++ and library data. Results other than CALS_OK from
 * building or writing are thrown as exceptions, while the library's remarks on pages are gathered
 * as PageWords and returned beside the output.
 */
#include "exporting.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arrays.h"
#include "borrowed_image.h"
#include "byte_buffer.h"
#include "calsfilter/calsfilter_export.h"
#include "errors.h"

namespace py = pybind11;

namespace calspy {

namespace {

// Passed as the page argument when a source is bytes or a path; an image source is added without
// such an argument.
constexpr int32_t everyPage = -1;

// One source of pages, read from the caller's objects while the interpreter lock is held.
struct Source {
    // One of the three members is filled for each source. addSource tests bytes, then image, and
    // takes anything else as a path, so a new kind of source needs its own test there.
    std::string path;                   // a file, or
    // Held by pointer, so a Source can move when its vector grows while the ByteBuffer itself
    // stays at the same address.
    std::unique_ptr<ByteBuffer> bytes;  // bytes in memory, or
    std::unique_ptr<BorrowedImage> image;
};

// ("path", bytes) | ("memory", buffer) | ("image", packed, width, x_dpi, y_dpi, view, records)
Source sourceOf(const py::handle& item) {
    // The cast to a tuple is unchecked: the caller must pass real tuples with the fields in the
    // order given above.
    const py::tuple fields = py::reinterpret_borrow<py::tuple>(item);
    const std::string kind = fields[0].cast<std::string>();
    Source source;
    if (kind == "path") {
        source.path = fields[1].cast<std::string>();
    } else if (kind == "memory") {
        source.bytes = std::make_unique<ByteBuffer>(fields[1]);
    } else {
        // Any kind other than "path" and "memory" is read as an image, so a new kind needs a
        // branch before this one. The array is viewed here because that needs the interpreter
        // lock.
        const PackedView rows = viewPacked(fields[1].cast<py::array>(), fields[2].cast<int64_t>());
        source.image = std::make_unique<BorrowedImage>(
            rows, fields[3].cast<int32_t>(), fields[4].cast<int32_t>(), fields[5].cast<int32_t>(),
            fields[6].cast<RecordList>());
    }
    return source;
}

using Document = std::unique_ptr<cals_export, void (*)(cals_export*)>;

// Memory that the library allocated, released with cals_free.
struct LibraryBytes {
    void* data = nullptr;
    std::size_t size = 0;
    LibraryBytes() = default;
    // Copying is forbidden because two owners would each pass the same block to cals_free.
    // exportPages keeps these objects behind unique_ptr, so its vector can grow without copying
    // them.
    LibraryBytes(const LibraryBytes&) = delete;
    LibraryBytes& operator=(const LibraryBytes&) = delete;
    ~LibraryBytes() { cals_free(data); }
};

// Works without the interpreter lock, since the Python side of each source was already read by
// sourceOf.
void addSource(cals_export* document, const Source& source) {
    if (source.bytes) {
        cals::check(cals_export_add_memory(document, source.bytes->data(), source.bytes->size(),
                                           everyPage));
    } else if (source.image) {
        cals::check(cals_export_add_image(document, source.image->c()));
    } else {
        // A path is the one kind of source with a name to report, so its failure is thrown as a
        // DetailedError that carries the path; the other two kinds go through cals::check with the
        // code alone.
        const int result = cals_export_add_file(document, source.path.c_str(), everyPage);
        if (result != CALS_OK) throw DetailedError(result, std::string(), source.path);
    }
}

struct Settings {
    int32_t format;
    cals_export_options options;
    // An empty optional means that applySettings leaves out the call altogether, which differs
    // from passing zero.
    std::optional<std::pair<int32_t, int32_t>> dpi;
    std::optional<int32_t> viewPerspective;
    RecordList records;
};

void applySettings(cals_export* document, const Settings& settings) {
    for (const auto& record : settings.records)
        cals::check(cals_export_set_record(document, record.first.c_str(), record.second.c_str()));
    if (settings.dpi)
        cals::check(
            cals_export_set_resolution(document, settings.dpi->first, settings.dpi->second));
    if (settings.viewPerspective)
        cals::check(cals_export_set_view_perspective(document, *settings.viewPerspective));
}

Settings settingsOf(int32_t format, bool pdfa, bool upright, bool verify, int32_t threads,
                    uint64_t maxPixels, std::optional<std::pair<int32_t, int32_t>> dpi,
                    std::optional<int32_t> viewPerspective, const RecordList& records,
                    bool salvage) {
    // The empty braces zero the whole options struct, so a member that is not assigned below
    // reaches the library as 0.
    Settings settings{format, cals_export_options{}, dpi, viewPerspective, records};
    settings.options.salvage = salvage ? 1 : 0;
    // The sense is reversed here: verify = true gives no_verify = 0, and verify = false gives 1.
    settings.options.no_verify = verify ? 0 : 1;
    settings.options.pdfa = pdfa ? 1 : 0;
    settings.options.upright = upright ? 1 : 0;
    settings.options.threads = threads;
    settings.options.max_pixels = maxPixels;
    return settings;
}

// The document of the sources' pages with the settings applied; the interpreter lock is not held.
// `readWarnings` gets, for each page, what the library found unusual in reading its file, or "".
Document buildDocument(const std::vector<Source>& sources, const Settings& settings,
                       std::vector<std::string>& readWarnings) {
    cals_export* made = nullptr;
    cals::check(cals_export_new(&settings.options, &made));
    // Ownership starts once cals_export_new has succeeded. From here on, a throw from addSource or
    // applySettings frees the document through the deleter.
    Document document(made, &cals_export_free);
    for (const Source& source : sources) {
        addSource(document.get(), source);
        // The message is taken right after its source is added, so that it is tied to that
        // source's pages. An image is not read from a file and gets none, rather than a message
        // left by an earlier source.
        const char* warning = source.image ? nullptr : cals_last_warning_message();
        // resize fills only the new entries and keeps the old ones. If a file with 3 pages gives
        // the warning "w" and an image then adds 1 page, entries 0 to 2 hold "w" and entry 3 holds
        // "". The index into readWarnings thus stays equal to the page index.
        readWarnings.resize(cals_export_page_count(document.get()), warning ? warning : "");
    }
    // Runs after the last source, when the document already holds all the pages that the settings
    // concern.
    applySettings(document.get(), settings);
    return document;
}

// What the library says of pages first to end, in words: what a salvage lost of each damaged
// page (warnings), and what the write could not carry of each (notes).
struct PageWords {
    std::vector<std::string> warnings;
    std::vector<std::string> notes;
};

// Covers the half-open range from first up to but not including end. The lists do not say which
// page a text belongs to, so exportPages asks for one page at a time (page, page + 1), while
// exportDocument asks for the whole range. The texts are copied into strings and outlive the
// document.
PageWords wordsOf(const cals_export* document, std::size_t first, std::size_t end,
                  const std::vector<std::string>& readWarnings) {
    PageWords words;
    for (std::size_t index = first; index < end; ++index) {
        // The read warning goes first, ahead of the same page's write notes.
        if (index < readWarnings.size() && !readWarnings[index].empty())
            words.notes.push_back(readWarnings[index]);
        cals_export_losses losses{};
        // A failed query is passed over rather than thrown: by this time the output has been
        // written, and these words only accompany it.
        if (cals_export_page_losses(document, index, &losses) == CALS_OK && losses.damaged != 0)
            words.warnings.emplace_back(losses.description);
        const cals_export_note* notes = nullptr;
        size_t count = 0;
        if (cals_export_page_notes(document, index, &notes, &count) != CALS_OK) continue;
        for (size_t i = 0; i < count; ++i) words.notes.emplace_back(notes[i].text);
    }
    return words;
}

std::vector<Source> sourcesOf(const py::list& items) {
    std::vector<Source> sources;
    for (const py::handle& item : items) sources.push_back(sourceOf(item));
    return sources;
}

// (file bytes or None, pages written, pages copied as code, warnings, notes)
py::tuple exportDocument(const py::list& items, int32_t format, bool pdfa, bool upright,
                         bool verify, int32_t threads, uint64_t maxPixels,
                         std::optional<std::pair<int32_t, int32_t>> dpi,
                         std::optional<int32_t> viewPerspective, const RecordList& records,
                         bool salvage, std::optional<std::string> path) {
    // Declared outside the unlocked block for two reasons: the sources outlive the document that
    // was built from them, and they are destroyed only after the interpreter lock is held again.
    const std::vector<Source> sources = sourcesOf(items);
    const Settings settings = settingsOf(format, pdfa, upright, verify, threads, maxPixels, dpi,
                                         viewPerspective, records, salvage);
    cals_export_report report{};
    void* data = nullptr;
    std::size_t size = 0;
    PageWords words;
    {
        py::gil_scoped_release released;
        std::vector<std::string> readWarnings;
        const Document document = buildDocument(sources, settings, readWarnings);
        const int result =
            path ? cals_export_write_file(document.get(), path->c_str(), format, &report)
                 : cals_export_write_memory(document.get(), format, &data, &size, &report);
        // Unwinding leaves the block and takes the interpreter lock back before the exception is
        // translated for Python. A write to memory reports an empty file name.
        if (result != CALS_OK) throw DetailedError(result, report.message, path.value_or(""));
        // Must follow the write, because the notes tell what the write could not carry.
        words = wordsOf(document.get(), 0, cals_export_page_count(document.get()), readWarnings);
    }
    // Stays None when a path was given, since the file is then on disk and data was never filled.
    py::object written = py::none();
    if (!path) {
        written = py::bytes(static_cast<const char*>(data), size);
        cals_free(data);
    }
    return py::make_tuple(written, report.pages, report.copied_pages, words.warnings, words.notes);
}

// Every page written as a file of its own: [(file bytes, copied as code, warnings, notes)], in
// page order. The sources are read once; a page that fails fails the whole call.
py::list exportPages(const py::list& items, int32_t format, bool pdfa, bool upright, bool verify,
                     int32_t threads, uint64_t maxPixels,
                     std::optional<std::pair<int32_t, int32_t>> dpi,
                     std::optional<int32_t> viewPerspective, const RecordList& records,
                     bool salvage) {
    const std::vector<Source> sources = sourcesOf(items);
    const Settings settings = settingsOf(format, pdfa, upright, verify, threads, maxPixels, dpi,
                                         viewPerspective, records, salvage);
    // The coded pages wait here until the loop ends, because Python objects cannot be made without
    // the interpreter lock. All the pages are therefore in memory together.
    std::vector<std::unique_ptr<LibraryBytes>> files;
    std::vector<bool> copied;
    std::vector<PageWords> words;
    {
        py::gil_scoped_release released;
        std::vector<std::string> readWarnings;
        // One document serves all the pages, so no source is read again for each output file.
        const Document document = buildDocument(sources, settings, readWarnings);
        const std::size_t pages = cals_export_page_count(document.get());
        for (std::size_t page = 0; page < pages; ++page) {
            cals_export_report report{};
            auto file = std::make_unique<LibraryBytes>();
            const int result = cals_export_write_page_memory(document.get(), page, format,
                                                             &file->data, &file->size, &report);
            if (result != CALS_OK) throw DetailedError(result, report.message, "");
            files.push_back(std::move(file));
            copied.push_back(report.copied_pages != 0);
            words.push_back(wordsOf(document.get(), page, page + 1, readWarnings));
        }
    }
    py::list written;
    for (std::size_t page = 0; page < files.size(); ++page) {
        // py::bytes makes its own copy of the page. The cast to bool is needed because
        // vector<bool> yields a proxy object rather than a bool, which pybind11 cannot convert.
        written.append(py::make_tuple(
            py::bytes(static_cast<const char*>(files[page]->data), files[page]->size),
            static_cast<bool>(copied[page]), words[page].warnings, words[page].notes));
    }
    return written;
}

}  // namespace

void defineExporting(py::module_& module) {
    // The constants are the library's own values, and the format argument of both functions is
    // passed on to the library unchanged.
    module.attr("EXPORT_TIFF") = static_cast<int>(CALS_EXPORT_TIFF);
    module.attr("EXPORT_PDF") = static_cast<int>(CALS_EXPORT_PDF);
    module.attr("EXPORT_PNG") = static_cast<int>(CALS_EXPORT_PNG);
    module.def("export_document", &exportDocument, py::arg("items"), py::arg("format"),
               py::arg("pdfa"), py::arg("upright"), py::arg("verify"), py::arg("threads"),
               py::arg("max_pixels"), py::arg("dpi"), py::arg("view_perspective"),
               py::arg("records"), py::arg("salvage"), py::arg("path"),
               "Puts pages together and writes them: (bytes or None, pages, copied pages, "
               "warnings, notes).");
    module.def("export_pages", &exportPages, py::arg("items"), py::arg("format"), py::arg("pdfa"),
               py::arg("upright"), py::arg("verify"), py::arg("threads"), py::arg("max_pixels"),
               py::arg("dpi"), py::arg("view_perspective"), py::arg("records"), py::arg("salvage"),
               "Writes every page as a file of its own: [(bytes, copied, warnings, notes)].");
}

}  // namespace calspy
