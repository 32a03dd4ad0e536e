// Collects the conditions that a harness found broken.
#pragma once

#include <string>

namespace harness {

class Findings {
  public:
    // Records `what` when `holds` is false.
    void require(bool holds, const std::string& what) {
        if (!holds) text_ += (text_.empty() ? "" : "; ") + what;
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// Ends the process with the findings when there are any (for the fuzz targets).
void abortOnFindings(const std::string& findings);

}  // namespace harness
