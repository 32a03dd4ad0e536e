// The temporary names that output files take in their folder before they are renamed into
// place: ".NAME.calsfilter-PID-XXXXXX". Each is registered while it exists, so that a program
// that ends on a signal can remove them, and carries its writer's process id and a lock, so
// that a later writer into the folder can tell one left by a process that no longer runs.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

namespace cals::io {

// True for a name that an output file takes before it is in place, of any process (also the
// ".NAME.calstool-..." names of earlier releases, which walks skip as well).
bool isTemporaryName(const std::string& name);

// Creates a file with a new temporary name for `leaf` in the folder open as `folder`, with
// `mode` under the umask, and registers it; its descriptor (locked for its writer), or -1 with
// errno. `name` receives the name in the folder.
int createNamedTemporary(int folder, const std::string& folderPath, const std::string& leaf,
                         mode_t mode, std::string& name);

// Gives the anonymous file `file` a new temporary name for `leaf` and registers it; 0 or errno.
int nameAnonymous(int file, int folder, const std::string& folderPath, const std::string& leaf,
                  std::string& name);

// nameAnonymous for a caller that holds the registry.
int nameAnonymousHeld(int file, int folder, const std::string& folderPath, const std::string& leaf,
                      std::string& name);

// Holds the registry for a step that creates, renames or removes registered temporaries, so
// that an interruption waits for it; once the registry is closed, the step waits for ever.
class RegistryHold {
  public:
    RegistryHold();

  private:
    std::unique_lock<std::mutex> lock_;
};

// Forgets a registered temporary name (it was renamed or removed), for a caller that holds the
// registry.
void forgetTemporaryHeld(const std::string& folderPath, const std::string& name);

// Removes every registered temporary file and closes the registry for good: no temporary is
// created or renamed afterwards. For a program that is about to end on a signal.
void removeEveryTemporaryAndClose();

// Removes the temporaries in `folder` whose writer has ended (a process that no longer runs,
// and no lock on the file); the number removed.
std::size_t removeStaleTemporaries(const std::string& folder);

}  // namespace cals::io
