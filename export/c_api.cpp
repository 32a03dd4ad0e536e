// The C face of the exports: checks every argument and turns each call into Document's.
// No exception reaches a C caller: each call catches all of them, most often no memory.
#include <calsfilter/calsfilter_export.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "api/call_guard.h"
#include "api/error_reason.h"
#include "api/lenient_warning.h"
#include "api/output_results.h"
#include "dispatch/checked_size.h"
#include "export/cals_pages.h"
#include "export/document.h"
#include "export/record_text.h"

using cals::exports::Document;
using cals::exports::ExportSettings;
using cals::exports::Page;
using cals::exports::WriteReport;

// The handle behind the C calls: the document, and the arrays lent to callers. The views point
// into the document's own strings, so they hold only while those strings stay unchanged, and they
// end with the handle.
struct cals_export {
    explicit cals_export(const ExportSettings& settings) : document(settings) {}
    Document document;
    std::vector<std::vector<cals_record>> recordViews;  // what cals_export_page_records hands out
    std::vector<std::vector<cals_export_note>> noteViews;  // what cals_export_page_notes hands out
};

namespace {

// Null options leave ExportSettings at its own defaults. The verify flag is inverted, so an
// options struct filled with zeros still verifies.
ExportSettings settingsOf(const cals_export_options* options) {
    ExportSettings settings;
    if (options == nullptr) return settings;
    settings.verify = options->no_verify == 0;
    settings.pdfa = options->pdfa != 0;
    settings.upright = options->upright != 0;
    // A negative thread count is taken as 0.
    settings.threads = options->threads > 0 ? options->threads : 0;
    settings.maxPixels = options->max_pixels;
    settings.maxTotalPixels = options->max_total_pixels;
    settings.salvage = options->salvage != 0;
    return settings;
}

// The report is optional. Zeroing it first and copying at most one byte less than the field keeps
// the message terminated; a longer message is cut.
void fillReport(cals_export_report* report, const WriteReport& written) {
    if (report == nullptr) return;
    std::memset(report, 0, sizeof *report);
    report->pages = written.pages;
    report->copied_pages = written.copiedPages;
    std::strncpy(report->message, written.message.c_str(), sizeof report->message - 1);
}

// Ends a call: a failure leaves its reason for cals_last_error_message, the one an inner call
// of the library gave for the same result or else the result's sentence with the words of the
// image library (libtiff, qpdf), where there are any.
int reported(int result, unsigned long reasonsBefore, const std::string& words) {
    // Results of zero and above are not failures and leave no reason behind.
    if (result >= 0) return result;
    // A changed count shows that a reason was recorded during this call. The result must match as
    // well, because a reason given for another result would not explain this one.
    if (cals_error_reason_count() != reasonsBefore && cals_last_error() == result) return result;
    // An image library's words say what is wrong with a TIFF or PDF file, of which the
    // sentence of CALS and tile files says nothing.
    if (result == CALS_E_BAD_FORMAT && !words.empty())
        return cals_set_error_reason(result, ("The file cannot be read: " + words).c_str());
    std::string sentence = cals_strerror(result);
    if (!words.empty()) {
        // The full stop makes way for the words: "No such page." with "bad index" becomes "No such
        // page: bad index".
        if (sentence.back() == '.') sentence.pop_back();
        sentence += ": " + words;
    }
    return cals_set_error_reason(result, sentence.c_str());
}

// Goes through fillReport with a fresh WriteReport, so that whatever the caller's struct held
// before is replaced as a whole.
void fillMessage(cals_export_report* report, const std::string& message) {
    WriteReport written;
    written.message = message;
    fillReport(report, written);
}

}  // namespace

extern "C" {

int cals_export_new(const cals_export_options* options, cals_export** document) {
    return cals::guardCall([&]() -> int {
        // Here and in the calls below, the arguments are tested before anything is written through
        // them.
        if (document == nullptr) return CALS_E_INVALID_ARGUMENT;
        *document = new (std::nothrow) cals_export(settingsOf(options));
        // The nothrow form covers only the memory of the handle itself, and then the caller's
        // pointer is null. An exception from constructing the Document inside it is left to
        // guardCall.
        return *document != nullptr ? CALS_OK : CALS_E_NO_MEMORY;
    });
}

// Also releases the arrays lent by cals_export_page_records and cals_export_page_notes, so their
// pointers end here. A null handle does nothing.
void cals_export_free(cals_export* document) {
    delete document;
}

int cals_export_add_file(cals_export* document, const char* path, int32_t page) {
    return cals::guardCall([&]() -> int {
        if (document == nullptr) return CALS_E_INVALID_ARGUMENT;
        if (path == nullptr) return CALS_E_NO_FILE_NAME;
        // The reading of a CALS input says what was unusual in it, and only its.
        cals_set_warning_message(nullptr);
        std::string message;
        // Taken before the work starts, so that reported can tell a reason recorded during it from
        // an older one.
        const unsigned long before = cals_error_reason_count();
        try {
            // The message is passed on by reference, so reported reads what addFile wrote into it,
            // in whichever order the arguments are evaluated.
            return reported(document->document.addFile(path, page, message), before, message);
        } catch (...) {
            // Any exception that gets this far is answered as lack of memory.
            return CALS_E_NO_MEMORY;
        }
    });
}

int cals_export_add_memory(cals_export* document, const void* data, size_t size, int32_t page) {
    return cals::guardCall([&]() -> int {
        // Null data is accepted with a size of 0; the empty input then goes on to addMemory, which
        // judges it.
        if (document == nullptr || (data == nullptr && size != 0)) return CALS_E_INVALID_ARGUMENT;
        cals_set_warning_message(nullptr);
        std::string message;
        try {
            const auto* bytes = static_cast<const uint8_t*>(data);
            // The bytes are copied into shared ownership because the caller may release its buffer
            // once the call returns, while a page such as readCalsPage builds keeps pointing into
            // them.
            auto copy = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
            const unsigned long before = cals_error_reason_count();
            return reported(document->document.addMemory(std::move(copy), page, message), before,
                            message);
        } catch (...) {
            return CALS_E_NO_MEMORY;
        }
    });
}

int cals_export_add_image(cals_export* document, const cals_image* image) {
    return cals::guardCall([&]() -> int {
        // The sizes must be positive before they are converted to unsigned types below, where a
        // negative one would turn into a huge number. A null record array is accepted only with a
        // count of 0.
        if (document == nullptr || image == nullptr || image->pixels == nullptr ||
            image->width <= 0 || image->height <= 0 || image->stride <= 0 ||
            !cals::rowsAddressable(image->pixels, static_cast<std::size_t>(image->stride),
                                   image->width, image->height) ||
            (image->records == nullptr && image->record_count != 0)) {
            return CALS_E_INVALID_ARGUMENT;
        }
        try {
            Page page;
            page.width = image->width;
            page.height = image->height;
            page.xDpi = image->x_dpi;
            page.yDpi = image->y_dpi;
            page.viewPerspective = image->view_perspective;
            page.stride = static_cast<std::size_t>(image->stride);
            // A stride may be longer than the row needs, as padding, but a shorter one would make
            // neighbouring rows overlap.
            if (page.stride < page.rowBytes()) return CALS_E_INVALID_ARGUMENT;
            // Whole rows are copied, padding included, so the page keeps the caller's stride and
            // the caller keeps its pixels.
            page.pixels.assign(image->pixels,
                               image->pixels + page.stride * static_cast<std::size_t>(page.height));
            for (size_t i = 0; i < image->record_count; ++i) {
                const cals_record& record = image->records[i];
                if (record.keyword == nullptr || record.value == nullptr)
                    return CALS_E_INVALID_ARGUMENT;
                // The caller's records, by the rule of a save: those of the raster come from the
                // image, any other a CALS header must hold.
                const bool raster = cals_record_keyword(record.keyword) != nullptr &&
                                    cals_is_document_keyword(record.keyword) == 0;
                if (!raster) {
                    // The first record refused ends the call with its own result.
                    const int held = cals_check_record(record.keyword, record.value);
                    if (held != CALS_OK) return held;
                }
                // A raster keyword keeps the caller's spelling, while any other is stored as
                // cals_record_keyword returns it.
                page.records.push_back(cals::exports::Record{
                    raster ? record.keyword : cals_record_keyword(record.keyword), record.value});
            }
            // The document is touched only here, so each refusal above leaves it as it was.
            return document->document.addPixels(std::move(page));
        } catch (...) {
            return CALS_E_NO_MEMORY;
        }
    });
}

// A null handle counts as a document without pages.
size_t cals_export_page_count(const cals_export* document) {
    return document != nullptr ? document->document.pages().size() : 0;
}

int cals_export_page_info(const cals_export* document, size_t index, cals_info* info,
                          int32_t* coded) {
    return cals::guardCall([&]() -> int {
        if (document == nullptr || info == nullptr || index >= document->document.pages().size()) {
            return CALS_E_INVALID_ARGUMENT;
        }
        const Page& page = document->document.pages()[index];
        // Fields that are not filled below stay zero.
        std::memset(info, 0, sizeof *info);
        info->format = page.sourceFormat;
        info->width = page.width;
        info->height = page.height;
        info->x_dpi = page.xDpi;
        info->y_dpi = page.yDpi;
        info->view_perspective = page.viewPerspective;
        // The caller may pass null when it does not need the coding. The answer is 1 for a stream,
        // 2 for tiles and 0 for any other page, such as one held as pixels.
        if (coded != nullptr) {
            *coded = page.coding == cals::exports::PageCoding::stream  ? 1
                     : page.coding == cals::exports::PageCoding::tiles ? 2
                                                                       : 0;
        }
        return CALS_OK;
    });
}

int cals_export_page_losses(const cals_export* document, size_t index, cals_export_losses* losses) {
    return cals::guardCall([&]() -> int {
        if (document == nullptr || losses == nullptr ||
            index >= document->document.pages().size()) {
            return CALS_E_INVALID_ARGUMENT;
        }
        const cals::exports::Page& page = document->document.pages()[index];
        const cals::exports::Losses& lost = page.losses;
        std::memset(losses, 0, sizeof *losses);
        losses->damaged = lost.damaged ? 1 : 0;
        losses->rows_kept = lost.rowsKept;
        losses->tiles_kept = lost.tilesKept;
        losses->tiles_total = lost.tilesTotal;
        // A damaged page gives its own description. For an undamaged one, a note of kind
        // CALS_NOTE_LEFT_OUT takes its place, and where there are several the last one wins.
        std::string words = lost.description;
        if (!lost.damaged) {
            for (const cals::exports::PageNote& note : page.notes) {
                if (note.kind == CALS_NOTE_LEFT_OUT) words = note.text;
            }
        }
        // The struct was zeroed above, so text cut to one byte less than the field still ends in a
        // null.
        std::strncpy(losses->description, words.c_str(), sizeof losses->description - 1);
        return CALS_OK;
    });
}

int cals_export_page_image(const cals_export* document, size_t index, cals_image* image) {
    return cals::guardCall([&]() -> int {
        if (document == nullptr || image == nullptr) return CALS_E_INVALID_ARGUMENT;
        // Cleared before the steps that can fail, so that after a failure there the caller finds
        // an empty image and no stray pointers.
        std::memset(image, 0, sizeof *image);
        try {
            Page shaped;
            // The page is shaped into a local copy, since the document is const here. The image
            // then gets memory of its own and stays valid after the document changes or is freed.
            int result = document->document.shapedPage(index, shaped);
            if (result != CALS_OK) return result;
            return cals::exports::imageOfPage(shaped, *image);
        } catch (...) {
            return CALS_E_NO_MEMORY;
        }
    });
}

int cals_export_set_record(cals_export* document, const char* keyword, const char* value) {
    return cals::guardCall([&]() -> int {
        if (document == nullptr) return CALS_E_INVALID_ARGUMENT;
        // Checked before the document is changed, so a refused record leaves both the document and
        // the lent arrays as they were.
        const int result = cals_check_record(keyword, value);
        if (result != CALS_OK) return result;
        document->document.setRecord(cals_record_keyword(keyword), value);
        // Setting a record can replace the strings that the views point to, so they are dropped.
        // Arrays obtained earlier from cals_export_page_records must not be used after this call;
        // those of the notes are not affected.
        document->recordViews.clear();
        return CALS_OK;
    });
}

int cals_export_set_resolution(cals_export* document, int32_t x_dpi, int32_t y_dpi) {
    return cals::guardCall([&]() -> int {
        // The resolution across must lie between 1 and CALS_MAX_DPI. The one down may also be 0,
        // which is handed to setResolution as it stands.
        if (document == nullptr || x_dpi <= 0 || x_dpi > CALS_MAX_DPI || y_dpi < 0 ||
            y_dpi > CALS_MAX_DPI) {
            return CALS_E_INVALID_ARGUMENT;
        }
        document->document.setResolution(x_dpi, y_dpi);
        return CALS_OK;
    });
}

int cals_export_set_view_perspective(cals_export* document, int32_t view_perspective) {
    return cals::guardCall([&]() -> int {
        // The values 0 to 8 are accepted, so 9 is refused.
        if (document == nullptr || view_perspective < 0 || view_perspective > 8) {
            return CALS_E_INVALID_ARGUMENT;
        }
        document->document.setViewPerspective(view_perspective);
        return CALS_OK;
    });
}

int cals_export_page_records(const cals_export* document, size_t index, const cals_record** records,
                             size_t* count) {
    return cals::guardCall([&]() -> int {
        if (document == nullptr || records == nullptr || count == nullptr ||
            index >= document->document.pages().size()) {
            return CALS_E_INVALID_ARGUMENT;
        }
        // The view arrays are filled on demand behind a const handle. The call therefore writes to
        // the handle, and callers must not run it alongside other calls on the same one.
        auto* self = const_cast<cals_export*>(document);
        // One view for each page. Growing the outer vector moves the inner ones without moving
        // their elements, so arrays lent for other pages stay where they are.
        self->recordViews.resize(self->document.pages().size());
        std::vector<cals_record>& view = self->recordViews[index];
        // The view is rebuilt on each call, which ends the use of an array lent earlier for the
        // same page.
        view.clear();
        for (const cals::exports::Record& record : self->document.pages()[index].records) {
            // The entries borrow the page's strings. The const is cast away only to fit the fields
            // of cals_record; callers must neither write to the text nor free it.
            view.push_back(cals_record{const_cast<char*>(record.keyword.c_str()),
                                       const_cast<char*>(record.value.c_str())});
        }
        *records = view.data();
        *count = view.size();
        return CALS_OK;
    });
}

int cals_export_page_notes(const cals_export* document, size_t index,
                           const cals_export_note** notes, size_t* count) {
    return cals::guardCall([&]() -> int {
        if (document == nullptr || notes == nullptr || count == nullptr ||
            index >= document->document.pages().size()) {
            return CALS_E_INVALID_ARGUMENT;
        }
        // Works as the lending of records does, with a separate set of views, so asking for notes
        // does not disturb the records lent.
        auto* self = const_cast<cals_export*>(document);
        self->noteViews.resize(self->document.pages().size());
        std::vector<cals_export_note>& view = self->noteViews[index];
        view.clear();
        for (const cals::exports::PageNote& note : self->document.pages()[index].notes)
            view.push_back(cals_export_note{note.kind, note.text.c_str()});
        *notes = view.data();
        *count = view.size();
        return CALS_OK;
    });
}

namespace {

// Writes the document, or its page `only`, into memory that the caller frees with cals_free.
int writeToMemory(cals_export* document, const size_t* only, int32_t format, void** data,
                  size_t* size, cals_export_report* report) {
    // Once the arguments pass, the outputs are set to null and 0, and they keep those values on
    // every failure.
    if (document == nullptr || data == nullptr || size == nullptr) return CALS_E_INVALID_ARGUMENT;
    *data = nullptr;
    *size = 0;
    try {
        std::vector<uint8_t> file;
        WriteReport written;
        const unsigned long before = cals_error_reason_count();
        // The pointer serves as an optional index: null writes the whole document, and otherwise
        // only that page is written.
        int result = only == nullptr ? document->document.write(format, file, written)
                                     : document->document.writePage(*only, format, file, written);
        // Filled before the result is judged, so that a failed write also hands its message to the
        // caller.
        fillReport(report, written);
        if (result != CALS_OK) return reported(result, before, written.message);
        // The vector ends with this call, so the file moves to memory of its own. At least one
        // byte is asked for, because malloc(0) may return null, which would look like lack of
        // memory for an empty file.
        void* copy = std::malloc(file.empty() ? 1 : file.size());
        if (copy == nullptr) return CALS_E_NO_MEMORY;
        if (!file.empty()) std::memcpy(copy, file.data(), file.size());
        *data = copy;
        *size = file.size();
        return CALS_OK;
    } catch (...) {
        // The exception may have come before the report was filled, so it is overwritten here with
        // an empty message.
        fillMessage(report, "");
        return CALS_E_NO_MEMORY;
    }
}

}  // namespace

int cals_export_write_memory(cals_export* document, int32_t format, void** data, size_t* size,
                             cals_export_report* report) {
    return cals::guardCall(
        [&]() -> int { return writeToMemory(document, nullptr, format, data, size, report); });
}

int cals_export_write_page_memory(cals_export* document, size_t index, int32_t format, void** data,
                                  size_t* size, cals_export_report* report) {
    return cals::guardCall(
        [&]() -> int { return writeToMemory(document, &index, format, data, size, report); });
}

int cals_export_write_file(cals_export* document, const char* path, int32_t format,
                           cals_export_report* report) {
    return cals::guardCall([&]() -> int {
        if (document == nullptr) return CALS_E_INVALID_ARGUMENT;
        if (path == nullptr) return CALS_E_NO_FILE_NAME;
        try {
            std::vector<uint8_t> file;
            WriteReport written;
            const unsigned long before = cals_error_reason_count();
            // The file is built completely in memory first. The path is opened only after that
            // succeeds, so a document that cannot be written leaves an existing file untouched.
            int result = document->document.write(format, file, written);
            if (result == CALS_OK) {
                const cals::io::WriteStatus status = cals::io::writeWholeFile(path, file);
                // From here the outcome is that of the disk write, and its message replaces the
                // one from building the document.
                result = cals::resultOfWrite(status);
                if (!status.ok()) written.message = status.message;
            }
            // A failure at either stage reports no pages. A document built with 5 pages whose file
            // cannot be saved gives 0, not 5.
            if (result != CALS_OK) written.pages = written.copiedPages = 0;
            fillReport(report, written);
            return reported(result, before, written.message);
        } catch (...) {
            fillMessage(report, "");
            return CALS_E_NO_MEMORY;
        }
    });
}

int cals_export_count_pages(const char* path, int32_t* pages) {
    return cals::guardCall([&]() -> int {
        if (pages == nullptr) return CALS_E_INVALID_ARGUMENT;
        if (path == nullptr) return CALS_E_NO_FILE_NAME;
        *pages = 0;
        std::string message;
        // The message is needed for the call but goes no further; the caller gets the result
        // alone.
        return cals::exports::countPagesInFile(path, *pages, message);
    });
}

int cals_export_page_pixels(const cals_export* document, size_t index, uint8_t* pixels,
                            size_t stride) {
    return cals::guardCall([&]() -> int {
        if (document == nullptr) return CALS_E_INVALID_ARGUMENT;
        try {
            // The caller owns the buffer. The index, the buffer and its stride go to pagePixels as
            // they are, and the judgement on them is its own.
            return document->document.pagePixels(index, pixels, stride);
        } catch (...) {
            return CALS_E_NO_MEMORY;
        }
    });
}

}  // extern "C"
