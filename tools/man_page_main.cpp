// Writes calstool's manual page to standard output; the build runs it to make calstool.1.
#include <cstdio>

#include "tools/man_page.h"

int main() {
    const std::string page = manPage();
    return std::fwrite(page.data(), 1, page.size(), stdout) == page.size() ? 0 : 1;
}
