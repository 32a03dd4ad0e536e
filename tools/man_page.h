// calstool's manual page (roff, man(7)), made from the command and option tables, so that it
// says what the help says.
#pragma once

#include <string>

std::string manPage();
