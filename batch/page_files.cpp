/*
 * Builds a page's file name from the output's name, and turns such a name back into the output's;
 * both change the stem and leave folder and extension as they are.
 */
#include "batch/page_files.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace cals::batch {

std::string pageFileName(const std::string& output, int32_t page, int32_t pages) {
    const std::size_t digits = std::max<std::size_t>(4, std::to_string(pages).size());
    std::string number = std::to_string(page);
    // Page 7 of 12 gets three zeros: 0007. The min keeps the unsigned subtraction from wrapping
    // when page has more digits than the width.
    number.insert(0, digits - std::min(digits, number.size()), '0');
    fs::path path(output);
    fs::path name = path.stem().string() + "-p" + number + path.extension().string();
    return (path.parent_path() / name).string();
}

std::string splitOutputOf(const std::string& name) {
    const fs::path path(name);
    const std::string stem = path.stem().string();
    const std::size_t mark = stem.rfind("-p");
    // The last -p counts, and at least four characters must follow it: out-p12 gives an empty
    // string.
    if (mark == std::string::npos || stem.size() - mark - 2 < 4) return "";
    const bool digits = std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(mark + 2),
                                    stem.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return "";
    return (path.parent_path() / (stem.substr(0, mark) + path.extension().string())).string();
}

}  // namespace cals::batch
