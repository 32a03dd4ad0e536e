// calstool's help texts and version.
#pragma once

#include <string>

// The help of one command ("info", "convert") or, for "", of the program.
const char* usageText(const std::string& topic);
const char* versionText();
