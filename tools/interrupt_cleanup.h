// Temporary files removed when calstool is interrupted. SIGINT, SIGTERM and SIGHUP are taken by
// one watching thread (never by a handler amid other code), which removes every temporary file
// still registered and then ends the program by the same signal.
#pragma once

#include <string>

// Blocks the signals in the calling thread, and so in every thread it starts later, and starts
// the watcher. Call once, before any other thread starts.
void watchInterrupts();

// Creates a temporary file from a mkstemp pattern and registers it as one step with respect to
// an interruption, so that no file is ever left unregistered. The open descriptor, or -1 with
// errno set (EINTR when an interruption is already under way).
int createRegisteredTemporary(std::string& pattern);
void forgetTemporary(const std::string& path);

// Renames from to to, as one step with respect to an interruption: either the rename is done
// and from is forgotten, or from is removed by the watcher. Without replace, an existing to is
// left alone (EEXIST). 0 or the errno of the rename.
int renameRegistered(const std::string& from, const std::string& to, bool replace);
