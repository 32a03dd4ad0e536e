/*
 * Keeps one status line on a terminal by returning to column 0 and writing over it. The public
 * methods take lock_ and then call draw or erase, which expect it to be held and must not lock
 * again, as the mutex is not recursive. When the bar is not shown, files are still counted and
 * lines still printed.
 */
#include "tools/progress_bar.h"

#include <cstdio>

namespace {

constexpr std::size_t barWidth = 40;

// "1:05:09" or "4:07".
std::string clockText(double seconds) {
    // Adding 0.5 rounds to the nearest second: 246.6 gives 247, shown as "4:07".
    auto whole = static_cast<long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

ProgressBar::ProgressBar(std::size_t total, bool shown, std::ostream& out)
    : total_(total), shown_(shown), out_(out) {
    std::lock_guard<std::mutex> hold(lock_);
    if (shown_) draw();
}

void ProgressBar::advance() {
    std::lock_guard<std::mutex> hold(lock_);
    ++done_;
    if (shown_) draw();
}

void ProgressBar::printLine(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    if (shown_) erase();
    out_ << line << '\n';
    if (shown_) draw();
    out_.flush();
}

void ProgressBar::finish() {
    std::lock_guard<std::mutex> hold(lock_);
    if (shown_) erase();
    // Later calls to advance and printLine then no longer bring the bar back.
    shown_ = false;
    out_.flush();
}

void ProgressBar::draw() {
    // Needs done_ <= total_, or the unsigned subtractions here and below wrap. Multiplying first
    // keeps the fraction: 3 of 8 files fill 3 * 40 / 8 = 15 places.
    std::size_t filled = total_ == 0 ? barWidth : done_ * barWidth / total_;
    out_ << "\r[" << std::string(filled, '#') << std::string(barWidth - filled, ' ') << "] "
         << done_ << '/' << total_ << " files";
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Without a finished file the rate would be 0 and the time left a division by zero.
    if (done_ > 0 && seconds > 0) {
        double rate = static_cast<double>(done_) / seconds;
        char text[64];
        std::snprintf(text, sizeof text, ", %.1f/s, %s left", rate,
                      clockText(static_cast<double>(total_ - done_) / rate).c_str());
        out_ << text;
    }
    out_.flush();
}

void ProgressBar::erase() {
    out_ << '\r' << std::string(barWidth + 72, ' ') << '\r';
}
