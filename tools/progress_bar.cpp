#include "tools/progress_bar.h"

namespace {
constexpr std::size_t barWidth = 40;
}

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
    shown_ = false;
    out_.flush();
}

void ProgressBar::draw() {
    std::size_t filled = total_ == 0 ? barWidth : done_ * barWidth / total_;
    out_ << "\r[" << std::string(filled, '#') << std::string(barWidth - filled, ' ') << "] "
         << done_ << '/' << total_ << " files";
    out_.flush();
}

void ProgressBar::erase() {
    out_ << '\r' << std::string(barWidth + 32, ' ') << '\r';
}
