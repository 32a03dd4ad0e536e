// Text that reaches a terminal: a control character in a file name or a header record could
// move the cursor, set the window's title or hide what follows, so each is written as an
// escape, the way `ls -b` writes names. Pipes and files get the bytes as they are.
#pragma once

#include <string>

// `text` with every control character (C0, DEL, C1) and every byte outside valid UTF-8 as a
// backslash escape: \n, \t and the like, else three octal digits (\033).
std::string escapeControls(const std::string& text);

// `text` escaped where `descriptor` is a terminal, as it is otherwise.
std::string shownOn(int descriptor, const std::string& text);
