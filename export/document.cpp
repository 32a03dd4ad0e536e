/*
 * Gathers pages from CALS, TIFF and PDF input or from raw pixels, then writes them in a chosen
 * format. Input is told apart by its leading bytes, read into Page objects and passed through
 * admit(), which applies the pixel limits before a page joins pages_. A write works on copies:
 * prepare() checks and shapes them, copying coded data where the target can hold it, and the
 * writer for the format turns them into bytes. The held pages keep their form, so one document can
 * be written several times; a write changes just their notes.
 */
#include "export/document.h"

#include <calsfilter/calsfilter.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "api/error_reason.h"
#include "export/cals_pages.h"
#include "export/orientations.h"
#include "export/page_coding.h"
#include "export/page_notes.h"
#include "export/page_salvage.h"
#include "export/page_turn.h"
#include "export/pdf_reader.h"
#include "export/pdf_writer.h"
#include "export/png_writer.h"
#include "export/record_text.h"
#include "export/tiff_reader.h"
#include "export/tiff_writer.h"
#include "io/input_file.h"

namespace cals::exports {

namespace {

bool isCalsFormat(int32_t format) {
    return format == CALS_FORMAT_TYPE1 || format == CALS_FORMAT_TYPE2 ||
           format == CALS_FORMAT_G4TILE;
}

bool isKnownFormat(int32_t format) {
    return isCalsFormat(format) || format == CALS_EXPORT_TIFF || format == CALS_EXPORT_PDF ||
           format == CALS_EXPORT_PNG;
}

bool holdsOnePageOnly(int32_t format) {
    return format == CALS_EXPORT_PNG || isCalsFormat(format);
}

// Both sides are widened before the multiplication: 65,536 by 65,536 is 2^32, which a 32-bit
// product cannot hold.
uint64_t pixelsOf(const Page& page) {
    return static_cast<uint64_t>(page.width) * static_cast<uint64_t>(page.height);
}

uint64_t pageLimit(const ExportSettings& settings) {
    return settings.maxPixels != 0 ? settings.maxPixels : defaultMaxPixels;
}

// With no total set, the limit follows the page limit, so raising maxPixels raises the total with
// it.
uint64_t totalLimit(const ExportSettings& settings) {
    return settings.maxTotalPixels != 0 ? settings.maxTotalPixels
                                        : pageLimit(settings) * totalPagesFactor;
}

// Whether the page reaches `format` as the code it holds; otherwise it is decoded and coded.
bool copiesCode(const Page& page, int32_t format) {
    if (page.coding == PageCoding::pixels) return false;
    switch (format) {
        case CALS_EXPORT_TIFF:
            return true;
        case CALS_EXPORT_PDF:
            // A PDF takes over one stream, not tiles, and a perspective for which
            // clockwiseTurnOf() gives a turn. A negative answer means the pixels must be redrawn,
            // which shapePage() does.
            return page.coding == PageCoding::stream && clockwiseTurnOf(page.viewPerspective) >= 0;
        default:
            return copiesCalsCode(page, format);
    }
}

// One such tile is enough for prepare() not to count a TIFF page as copied.
bool hasUncompressedTiles(const Page& page) {
    return std::any_of(page.pieces.begin(), page.pieces.end(),
                       [](const CodedPiece& piece) { return piece.uncompressed; });
}

// Brings a page into the form `format` writes, decoding and coding only where it must.
int shapePage(Page& page, int32_t format, const ExportSettings& settings) {
    // Perspectives 0 and 6 are left unturned here; other values are turned, if the settings ask
    // for upright pages.
    const bool turn = settings.upright && page.viewPerspective != 0 && page.viewPerspective != 6;
    // This holds even without the upright setting, because the page is turned in its pixels when
    // no clockwise turn can express its perspective.
    const bool mirrored = format == CALS_EXPORT_PDF && clockwiseTurnOf(page.viewPerspective) < 0;
    if (turn || mirrored || format == CALS_EXPORT_PNG) {
        // Decoding comes first, since turnUpright() is given a page of pixels. A PNG is decoded
        // even when nothing has to be turned.
        int result = decodePage(page, settings.threads);
        if (result == CALS_OK && (turn || mirrored)) result = turnUpright(page);
        if (result != CALS_OK) return result;
    }
    // A page can arrive here as one stream, as tiles, or as the pixels left by the decoding above.
    if (format == CALS_EXPORT_PDF) return codeAsStream(page);
    if (format == CALS_EXPORT_TIFF && page.coding == PageCoding::tiles) {
        return codeAsTiles(page, settings.threads);
    }
    // What is left passes unchanged: CALS pages are copied or coded later by writeCalsPage(), and
    // writeTiff() gets its streams and pixels as they are.
    return CALS_OK;
}

// Where the damaged code of a page breaks, as the failure's reason for every door; "" for
// another failure.
std::string sayWhereDamaged(int result, const Page& page) {
    // The damage errors lie in one run of codes, with CALS_E_INVALID_CODE as its upper end and
    // CALS_E_SHORT_READ as its lower end.
    const bool damaged = result <= CALS_E_INVALID_CODE && result >= CALS_E_SHORT_READ;
    // Pixels hold no code to search, so callers pass the page as the document holds it and not a
    // copy that may already be decoded.
    if (!damaged || page.coding == PageCoding::pixels) return "";
    const std::string where = whereDamaged(page);
    if (where.empty()) return "";
    std::string sentence = cals_strerror(result);
    // The full stop goes so that the place can follow in the same sentence: "A." and "B" become
    // "A; B".
    if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
    cals::failBecause(result, sentence + "; " + where);
    return where;
}

// Hands `result` back unchanged, so callers can return this call directly. The message is replaced
// only when a place was found.
int failWithDamage(int result, const Page& page, WriteReport& report) {
    const std::string where = sayWhereDamaged(result, page);
    if (!where.empty()) report.message = where;
    return result;
}

}  // namespace

int countPages(const std::vector<uint8_t>& bytes, int32_t& pages, std::string& message) {
    if (looksLikeTiff(bytes.data(), bytes.size())) return countTiffPages(bytes, pages, message);
    if (looksLikePdf(bytes.data(), bytes.size())) {
        std::vector<Page> read;
        // The PDF reader takes shared ownership, so the caller's bytes are copied into a buffer of
        // their own.
        auto held = std::make_shared<std::vector<uint8_t>>(bytes);
        PdfReading described;
        // Counting needs the list of pages but not their pixels.
        described.decode = false;
        int result = readPdfPages(held, described, read, message);
        pages = static_cast<int32_t>(read.size());
        return result;
    }
    cals_info info;
    int result = cals_identify_memory(bytes.data(), bytes.size(), &info);
    if (result != CALS_OK) return CALS_E_NOT_SUPPORTED;
    pages = 1;
    return CALS_OK;
}

int countPagesInFile(const std::string& path, int32_t& pages, std::string& message) {
    // A CALS or tile file is one page, told from its header, and a TIFF's directories are read
    // alone; only a PDF, whose page tree lies anywhere in it, and pipes, which cannot be read
    // twice, are read whole.
    struct stat status {};
    // A path that stat() cannot read counts as not regular and goes on to readInputFile(), which
    // then reports the failure.
    const bool regular = ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    std::vector<uint8_t> start;
    // Eight bytes are read for the two signature checks. For a pipe nothing is read here, as those
    // bytes would be lost to the full read below.
    int result = regular ? io::readFileStart(path, 8, start, message) : CALS_OK;
    if (result != CALS_OK) return result;
    if (regular && looksLikeTiff(start.data(), start.size()))
        return countTiffPagesInFile(path, pages, message);
    if (regular && !looksLikeTiff(start.data(), start.size()) &&
        !looksLikePdf(start.data(), start.size())) {
        cals_info info;
        if (cals_identify_file(path.c_str(), &info) != CALS_OK) return CALS_E_NOT_SUPPORTED;
        pages = 1;
        return CALS_OK;
    }
    std::vector<uint8_t> bytes;
    result = io::readInputFile(path, io::inputByteLimit(0), bytes, message);
    if (result != CALS_OK) return result;
    return countPages(bytes, pages, message);
}

int Document::addFile(const std::string& path, int32_t page, std::string& message) {
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    // The byte limit derives from maxPixels, so the read is bounded before the page sizes are
    // known.
    int result = io::readInputFile(path, io::inputByteLimit(settings_.maxPixels), *bytes, message);
    if (result != CALS_OK) return result;
    return addMemory(std::move(bytes), page, message);
}

int Document::addMemory(std::shared_ptr<const std::vector<uint8_t>> bytes, int32_t page,
                        std::string& message) {
    // Pages count from 0, and -1 asks for all of them.
    if (page < -1) return CALS_E_INVALID_ARGUMENT;
    if (looksLikeTiff(bytes->data(), bytes->size())) return addTiffPages(bytes, page, message);
    if (looksLikePdf(bytes->data(), bytes->size())) return addPdfPages(bytes, page, message);
    cals_info info;
    const bool identified = cals_identify_memory(bytes->data(), bytes->size(), &info) == CALS_OK;
    // A salvage reads what it can of a header that a load refuses.
    if (!identified && !settings_.salvage) return CALS_E_NOT_SUPPORTED;
    if (page > 0) {
        message = "the file has one page";
        // A page number above 0 is the caller's mistake only if the file was recognised; otherwise
        // the file itself is what gets refused.
        return identified ? CALS_E_INVALID_ARGUMENT : CALS_E_NOT_SUPPORTED;
    }
    int result = addCalsFile(bytes);
    // For an unrecognised file, a failed salvage is reported as an unsupported format, not with
    // the salvage's own error.
    return identified || result == CALS_OK ? result : CALS_E_NOT_SUPPORTED;
}

int Document::addCalsFile(const std::shared_ptr<const std::vector<uint8_t>>& bytes) {
    Page page;
    // Salvage gets the pixel limit up front, while a plain read is measured afterwards by admit().
    int result = settings_.salvage
                     ? salvageCalsPage(bytes, pageLimit(settings_), settings_.threads, page)
                     : readCalsPage(bytes, page);
    if (result != CALS_OK) return result;
    return admit(std::move(page));
}

// Pages added to the document pass through here. Both limits are checked before anything changes,
// so a refused page leaves the document as it was; a page that exactly reaches a limit is
// accepted.
int Document::admit(Page page) {
    const uint64_t pixels = pixelsOf(page);
    if (pixels > pageLimit(settings_) || totalPixels_ + pixels > totalLimit(settings_))
        return CALS_E_IMAGE_TOO_LARGE;
    // Records set before this page arrived are applied to it now, so setRecord() works whether it
    // is called before or after adding.
    for (const Record& record : setRecords_)
        cals::exports::setRecord(page.records, record.keyword, record.value);
    totalPixels_ += pixels;
    pages_.push_back(std::move(page));
    return CALS_OK;
}

int Document::addTiffPages(const std::shared_ptr<const std::vector<uint8_t>>& bytes, int32_t page,
                           std::string& message) {
    int32_t count = 0;
    int result = countTiffPages(*bytes, count, message);
    if (result != CALS_OK) return result;
    if (page >= count) {
        message = "the TIFF has " + std::to_string(count) + " page" + (count == 1 ? "" : "s");
        return CALS_E_INVALID_ARGUMENT;
    }
    // For a TIFF of five pages, -1 gives 0 to 4 and 2 gives 2 to 2.
    const int32_t first = page < 0 ? 0 : page;
    const int32_t last = page < 0 ? count - 1 : page;
    // Pages wait here until each one has been read, so a failure part way adds nothing to the
    // document.
    std::vector<Page> added;
    for (int32_t index = first; index <= last; ++index) {
        Page read;
        // The setting is passed as it is, 0 included; the default limit is applied later by
        // admit().
        result = readTiffPage(bytes, index, settings_.maxPixels, read, message, settings_.salvage);
        if (result != CALS_OK) return result;
        read.sourceFormat = CALS_EXPORT_TIFF;
        if (settings_.salvage) result = salvageCodedPage(read, settings_.threads);
        if (result != CALS_OK) return result;
        added.push_back(std::move(read));
    }
    return admitAll(std::move(added));
}

int Document::addPdfPages(const std::shared_ptr<const std::vector<uint8_t>>& bytes, int32_t page,
                          std::string& message) {
    std::vector<Page> read;
    PdfReading reading;
    reading.maxPixels = pageLimit(settings_);
    reading.salvage = settings_.salvage;
    // The whole PDF is read even when one page is asked for, since the number can be checked only
    // against the finished list.
    int result = readPdfPages(bytes, reading, read, message);
    if (result != CALS_OK) return result;
    if (page >= static_cast<int32_t>(read.size())) {
        message = "the PDF has " + std::to_string(read.size()) + " pages";
        return CALS_E_INVALID_ARGUMENT;
    }
    for (Page& each : read) {
        each.sourceFormat = CALS_EXPORT_PDF;
        if (settings_.salvage) result = salvageCodedPage(each, settings_.threads);
        if (result != CALS_OK) return result;
    }
    // The chosen page is moved into the list before the assignment replaces the old contents of
    // `read`.
    if (page >= 0) read = {std::move(read[static_cast<std::size_t>(page)])};
    return admitAll(std::move(read));
}

int Document::admitAll(std::vector<Page> pages) {
    // A file's pages are taken all or none.
    const std::size_t before = pages_.size();
    // admit() changes both the page list and the running total, so both are put back. If the third
    // of three pages is refused, the first two go as well.
    const uint64_t totalBefore = totalPixels_;
    for (Page& page : pages) {
        int result = admit(std::move(page));
        if (result == CALS_OK) continue;
        pages_.resize(before);
        totalPixels_ = totalBefore;
        return result;
    }
    return CALS_OK;
}

int Document::addPixels(Page page) {
    // Rows may be padded, so the size is checked by stride: 100 rows at a stride of 256 need
    // 25,600 bytes. The height is known to be positive before it is converted to an unsigned size.
    if (page.width <= 0 || page.height <= 0 || page.stride < page.rowBytes() ||
        page.pixels.size() < page.stride * static_cast<std::size_t>(page.height)) {
        return CALS_E_INVALID_ARGUMENT;
    }
    // Set whatever the caller left there, so that later steps read the pixels and look for no
    // code.
    page.coding = PageCoding::pixels;
    return admit(std::move(page));
}

// Changes the pages already held and remembers the value for those admitted later.
void Document::setRecord(const std::string& keyword, const std::string& value) {
    cals::exports::setRecord(setRecords_, keyword, value);
    for (Page& page : pages_) cals::exports::setRecord(page.records, keyword, value);
}

// Reaches only the pages held at the time of the call; unlike a record, the value is not kept for
// later ones. A yDpi of 0 or less repeats xDpi, so 300 and 0 give 300 by 300.
void Document::setResolution(int32_t xDpi, int32_t yDpi) {
    for (Page& page : pages_) {
        page.xDpi = xDpi;
        page.yDpi = yDpi > 0 ? yDpi : xDpi;
    }
}

void Document::setViewPerspective(int32_t viewPerspective) {
    for (Page& page : pages_) page.viewPerspective = viewPerspective;
}

int Document::pagePixels(std::size_t index, uint8_t* pixels, std::size_t stride) const {
    if (index >= pages_.size() || pixels == nullptr) return CALS_E_INVALID_ARGUMENT;
    // Decoding works on a copy, so the held page keeps its code for later writes, and each call
    // decodes again. The pixels come out without being turned.
    Page page = pages_[index];
    if (stride < page.rowBytes()) return CALS_E_INVALID_ARGUMENT;
    int result = decodePage(page, settings_.threads);
    if (result != CALS_OK) return result;
    // Rows are copied singly because the two strides may differ. The caller's buffer must reach
    // `stride` times the height, less any padding of the last row.
    for (int32_t y = 0; y < page.height; ++y) {
        std::memcpy(pixels + static_cast<std::size_t>(y) * stride,
                    page.pixels.data() + static_cast<std::size_t>(y) * page.stride,
                    page.rowBytes());
    }
    return CALS_OK;
}

int Document::shapedPage(std::size_t index, Page& shaped) const {
    if (index >= pages_.size()) return CALS_E_INVALID_ARGUMENT;
    shaped = pages_[index];
    int result = decodePage(shaped, settings_.threads);
    if (result != CALS_OK) {
        // The held page is searched, because `shaped` has been through a failed decoding.
        sayWhereDamaged(result, pages_[index]);
        return result;
    }
    return settings_.upright ? turnUpright(shaped) : CALS_OK;
}

int Document::prepare(int32_t format, std::vector<Page>& pages, WriteReport& report) const {
    pages = pages_;
    for (std::size_t index = 0; index < pages.size(); ++index) {
        Page& page = pages[index];
        // Decided before shapePage() runs, since that may replace the coding this answer depends
        // on.
        const bool copied = copiesCode(page, format) &&
                            !(settings_.upright && page.viewPerspective != 0) &&
                            !(format == CALS_EXPORT_TIFF && hasUncompressedTiles(page));
        // Code that is copied is checked first, so that a damaged input fails here, and a
        // stream is copied without the bytes that follow its data.
        if (copied && settings_.verify) {
            std::size_t leftOut = 0;
            int result = checkCodedPageToItsEnd(page, settings_.threads, leftOut);
            if (result != CALS_OK) return failWithDamage(result, page, report);
            if (leftOut > 0) {
                report.pageNotes.emplace_back(
                    index, PageNote{CALS_NOTE_LEFT_OUT,
                                    std::to_string(leftOut) +
                                        " bytes after the end of the Group 4 data are left out"});
            }
        }
        // Notes are taken while the page still has its original coding and perspective, before
        // shapePage() changes them.
        for (PageNote& note : notesOfWriting(page, format, settings_.upright))
            report.pageNotes.emplace_back(index, std::move(note));
        int result = shapePage(page, format, settings_);
        if (result != CALS_OK) return failWithDamage(result, pages_[index], report);
        // Counted after shaping has succeeded, and from the decision made above.
        if (copied) ++report.copiedPages;
    }
    return CALS_OK;
}

int Document::writeCals(int32_t format, std::vector<Page>& pages,
                        std::vector<uint8_t>& file) const {
    bool copied = false;
    // write() has already made sure there is exactly one page. `copied` is dropped because
    // prepare() has done the counting.
    return writeCalsPage(pages.front(), format, settings_.threads, file, copied);
}

int Document::write(int32_t format, std::vector<uint8_t>& file, WriteReport& report) {
    report = WriteReport{};
    if (!isKnownFormat(format)) return CALS_E_UNKNOWN_FORMAT;
    if (pages_.empty()) return CALS_E_INVALID_ARGUMENT;
    if (holdsOnePageOnly(format) && pages_.size() != 1) {
        report.message = "the format holds one page";
        return CALS_E_NOT_SUPPORTED;
    }
    std::vector<Page> pages;
    int result = prepare(format, pages, report);
    if (result != CALS_OK) {
        // prepare() may have counted pages before the one that failed, and a failed write reports
        // none as copied.
        report.copiedPages = 0;
        return result;
    }
    // Each page keeps the notes of its latest prepared write. If prepare() fails, the notes of the
    // write before stay. The copies stand in the same order as pages_, so the indexes fit both.
    for (Page& page : pages_) page.notes.clear();
    for (const auto& [index, note] : report.pageNotes) pages_[index].notes.push_back(note);
    switch (format) {
        case CALS_EXPORT_TIFF:
            result = writeTiff(pages, file, report.message);
            break;
        case CALS_EXPORT_PDF: {
            PdfSettings pdf;
            pdf.pdfa = settings_.pdfa;
            pdf.created = std::time(nullptr);
            pdf.producer = std::string("calsfilter ") + cals_version();
            result = writePdf(pages, pdf, file, report.message);
            break;
        }
        case CALS_EXPORT_PNG:
            result = writePng(pages.front(), settings_.threads, file, report.message);
            break;
        default:
            result = writeCals(format, pages, file);
            // CALS pages may be decoded and coded inside the writer, so damage can first show
            // here, after prepare() has passed.
            if (result != CALS_OK) failWithDamage(result, pages_.front(), report);
            break;
    }
    if (result != CALS_OK) {
        report.copiedPages = 0;
        return result;
    }
    report.pages = static_cast<int32_t>(pages.size());
    return CALS_OK;
}

int Document::writePage(std::size_t index, int32_t format, std::vector<uint8_t>& file,
                        WriteReport& report) {
    report = WriteReport{};
    if (index >= pages_.size()) return CALS_E_INVALID_ARGUMENT;
    Document single(settings_);
    // The page goes in directly, not through admit(): it has already met the limits and received
    // its records.
    single.pages_.push_back(pages_[index]);
    const int result = single.write(format, file, report);
    // Notes come back even when the write fails. In `report` they carry index 0, the page's place
    // in the temporary document, and not `index`.
    pages_[index].notes = single.pages_.front().notes;
    return result;
}

}  // namespace cals::exports
