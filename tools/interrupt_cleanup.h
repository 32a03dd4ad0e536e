// Temporary files removed when calstool is interrupted. SIGINT, SIGTERM and SIGHUP are taken by
// one watching thread (never by a handler amid other code), which removes every temporary file
// still registered and then ends the program by the same signal.
#pragma once

#include <string>
#include <vector>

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

struct RegisteredRename {
    std::string from;  // a registered temporary file
    std::string to;
};

// Renames every from to its to as one step with respect to an interruption and to a failure:
// either all are done (a replaced file is removed) and every from is forgotten, or none is, and
// every file named to is as it was. Without replace, an existing to fails the whole (EEXIST).
// 0 or the errno of the rename that failed.
int renameAllRegistered(const std::vector<RegisteredRename>& renames, bool replace);
