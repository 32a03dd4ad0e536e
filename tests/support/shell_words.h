// Words for the command lines that tests hand to the shell.
#pragma once

#include <string>

namespace test_support {

// The text as one shell word, whatever it holds.
std::string shellQuoted(const std::string& text);

}  // namespace test_support
