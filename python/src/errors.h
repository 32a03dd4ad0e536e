// The library's failures as Python exceptions: a cals::Error becomes the calsfilter.Error
// subclass that fits its result code (calsfilter/_errors.py holds the table).
#pragma once

#include <string>

#include "calsfilter/calsfilter.hpp"

namespace calspy {

// A failure with more to say than the result's sentence: the words of the image library that
// an export used, and the file concerned.
class DetailedError : public cals::Error {
  public:
    DetailedError(int code, std::string detail, std::string filename)
        : cals::Error(code), detail_(std::move(detail)), filename_(std::move(filename)) {}
    const std::string& detail() const noexcept { return detail_; }
    const std::string& filename() const noexcept { return filename_; }

  private:
    std::string detail_, filename_;
};

void installErrorTranslator();

}  // namespace calspy
