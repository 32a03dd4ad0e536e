// A document being exported: its pages in order, read from CALS, tile and TIFF files or given
// as pixels, and written in one go as TIFF, PDF, PNG or a CALS format, copying Group 4 code
// wherever no pixel has to change.
#pragma once

#include <calsfilter/calsfilter_export.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "export/page.h"

namespace cals::exports {

struct ExportSettings {
    bool verify = true;
    bool pdfa = false;
    bool upright = false;
    int threads = 0;
    uint64_t maxPixels = 0;       // the largest page; 0: defaultMaxPixels
    uint64_t maxTotalPixels = 0;  // all pages together; 0: totalPagesFactor pages of the largest
    bool salvage = false;         // damaged CALS and tile files give what still decodes
};

constexpr uint64_t defaultMaxPixels = CALS_DEFAULT_MAX_PIXELS;
constexpr uint64_t totalPagesFactor = 64;

struct WriteReport {
    int32_t pages = 0;
    int32_t copiedPages = 0;
    std::string message;
    std::vector<std::pair<std::size_t, PageNote>> pageNotes;  // by page index
};

class Document {
  public:
    explicit Document(const ExportSettings& settings) : settings_(settings) {}

    int addFile(const std::string& path, int32_t page, std::string& message);
    int addMemory(std::shared_ptr<const std::vector<uint8_t>> bytes, int32_t page,
                  std::string& message);
    int addPixels(Page page);
    void setRecord(const std::string& keyword, const std::string& value);
    void setResolution(int32_t xDpi, int32_t yDpi);
    void setViewPerspective(int32_t viewPerspective);

    const std::vector<Page>& pages() const { return pages_; }
    int pagePixels(std::size_t index, uint8_t* pixels, std::size_t stride) const;
    // Page `index` decoded as a write would shape it: turned upright when the settings ask.
    int shapedPage(std::size_t index, Page& shaped) const;

    int write(int32_t format, std::vector<uint8_t>& file, WriteReport& report);
    // Writes page `index` as a document of that page alone.
    int writePage(std::size_t index, int32_t format, std::vector<uint8_t>& file,
                  WriteReport& report);

  private:
    int addCalsFile(const std::shared_ptr<const std::vector<uint8_t>>& bytes);
    // Takes the page when it keeps within the pixel limits, with the records set so far.
    int admit(Page page);
    int admitAll(std::vector<Page> pages);
    int addTiffPages(const std::shared_ptr<const std::vector<uint8_t>>& bytes, int32_t page,
                     std::string& message);
    int addPdfPages(const std::shared_ptr<const std::vector<uint8_t>>& bytes, int32_t page,
                    std::string& message);
    int prepare(int32_t format, std::vector<Page>& pages, WriteReport& report) const;
    int writeCals(int32_t format, std::vector<Page>& pages, std::vector<uint8_t>& file) const;

    ExportSettings settings_;
    std::vector<Page> pages_;
    std::vector<Record> setRecords_;
    uint64_t totalPixels_ = 0;
};

// How many pages the file in `bytes` holds.
int countPages(const std::vector<uint8_t>& bytes, int32_t& pages, std::string& message);
// How many pages the file at `path` holds, reading no more of it than its format needs.
int countPagesInFile(const std::string& path, int32_t& pages, std::string& message);

}  // namespace cals::exports
