// A progress bar of a batch on a terminal (files done, the rate and the time left), and the
// lines printed while it runs.
// Safe to use from several threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>

class ProgressBar {
  public:
    // shown: draw the bar (only on a terminal); out is where the bar and the lines go.
    ProgressBar(std::size_t total, bool shown, std::ostream& out);

    // One more file is done.
    void advance();
    // Prints a whole line, above the bar when it is shown.
    void printLine(const std::string& line);
    // Removes the bar from the terminal.
    void finish();

  private:
    void draw();
    void erase();

    std::mutex lock_;
    std::size_t total_;
    std::size_t done_ = 0;
    bool shown_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::ostream& out_;
};
