// What a check of a file found: each finding with its severity, the byte offset it concerns and
// a sentence. The format modules add findings as they read; the check gathers them per file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class FindingSeverity : int32_t {
    note = 0,     // worth knowing; nothing is wrong
    warning = 1,  // the filter loads the file, but it departs from the CALS conventions
    error = 2,    // the filter cannot load the file, or would load it wrongly
};

struct Finding {
    FindingSeverity severity;
    int64_t offset;  // the byte of the file the finding concerns
    std::string message;
};

class Findings {
  public:
    void error(int64_t offset, std::string message) {
        add(FindingSeverity::error, offset, std::move(message));
    }
    void warning(int64_t offset, std::string message) {
        add(FindingSeverity::warning, offset, std::move(message));
    }
    void note(int64_t offset, std::string message) {
        add(FindingSeverity::note, offset, std::move(message));
    }
    void add(FindingSeverity severity, int64_t offset, std::string message) {
        all_.push_back(Finding{severity, offset, std::move(message)});
    }
    void append(const Findings& other) {
        all_.insert(all_.end(), other.all_.begin(), other.all_.end());
    }

    std::size_t count() const { return all_.size(); }
    // The errors from `first` on become warnings: departures that a reading found where the
    // filter's own reader loads the file as the file says.
    void downgradeErrorsFrom(std::size_t first) {
        for (std::size_t i = first; i < all_.size(); ++i) {
            if (all_[i].severity == FindingSeverity::error)
                all_[i].severity = FindingSeverity::warning;
        }
    }

    // The worst severity found, or note when there is nothing at all.
    FindingSeverity worst() const {
        FindingSeverity worst = FindingSeverity::note;
        for (const Finding& finding : all_)
            if (finding.severity > worst) worst = finding.severity;
        return worst;
    }
    bool hasErrors() const { return worst() == FindingSeverity::error; }
    const std::vector<Finding>& all() const { return all_; }

  private:
    std::vector<Finding> all_;
};
