// A small report of checks: each failed check prints one line with the case it belongs to.
#pragma once

#include <cstdint>
#include <string>

class Checks {
  public:
    void beginCase(const std::string& name);
    // Ends the current case and prints its verdict.
    void endCase();

    bool check(bool ok, const std::string& what);
    bool equal(int64_t actual, int64_t expected, const std::string& what);
    bool equalText(const std::string& actual, const std::string& expected, const std::string& what);

    int failedCases() const { return failedCases_; }
    int cases() const { return cases_; }

  private:
    std::string case_;
    bool caseFailed_ = false;
    int cases_ = 0;
    int failedCases_ = 0;
};
