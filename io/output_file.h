// The one way the project puts a file on disk: whole or not at all. The bytes go to a file
// created beside the target (anonymous where the file system allows it), written through the
// descriptor it was created with and never reopened by name, synced, and only then renamed over
// the target. A replaced file keeps its mode, and its owner and group where the process may set
// them; a file the caller may not write is not replaced; an output that is a symbolic link
// replaces the file the link leads to and keeps the link. A new file gets the mode that the
// umask gives, by the kernel's own rule: nothing here reads or changes the process's umask.
// A device or pipe at the target (/dev/null, a FIFO) is written into directly.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace cals::io {

// How a write ended: done, or the step that failed with the system's error and a sentence
// that names the file ("cannot replace p.pdf: Permission denied").
struct WriteStatus {
    enum class Step { done, create, write, place };
    Step step = Step::done;
    int error = 0;        // errno of the failure
    std::string message;  // for a failure

    bool ok() const { return step == Step::done; }
    static WriteStatus failure(Step step, int error, std::string message);
};

// What a commit does with a file already at the target.
enum class Existing { replace, keep };

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();  // discards the file unless it was committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file that will become `path`; refuses a target that may not be replaced.
    WriteStatus open(const std::string& path);
    bool isOpen() const { return descriptor_ >= 0; }

    // The file, for writers that take a descriptor; it stays ours (do not close it).
    int descriptor() const { return descriptor_; }
    // A name that opens this very file, for writers that take a name (libraries): it goes
    // through the process's own descriptor, so no other file can stand behind it.
    std::string writePath() const;
    // The path asked for, and the file that a commit replaces (a link's destination).
    const std::string& path() const { return path_; }
    const std::string& target() const { return target_; }

    // Appends bytes at the descriptor's position.
    WriteStatus write(const void* data, std::size_t size);
    // Syncs the file, puts it at the target, then syncs the folder unless the caller does so
    // later. With Existing::keep, a file that stands at the target is left alone and the
    // commit fails with EEXIST.
    WriteStatus commit(Existing existing = Existing::replace, bool syncFolderToo = true);
    // Commits several files as one: all are put in place, or none is and every target keeps
    // what stood there.
    static WriteStatus commitTogether(const std::vector<OutputFile*>& outputs, Existing existing,
                                      bool syncFolderToo = true);
    // Removes the file; nothing at the target changes.
    void discard();

  private:
    WriteStatus openDirect();
    WriteStatus syncAndName();
    int placeNamed(Existing existing);
    void forget();

    std::string path_;
    std::string target_;
    std::string folder_;  // the target's folder
    std::string leaf_;    // the target's name in it
    std::string named_;   // the file's temporary name in the folder, once it has one
    int folderDescriptor_ = -1;
    int descriptor_ = -1;
    bool direct_ = false;  // written straight into a device or pipe that stands at the target
};

// Writes `size` bytes as the file `path`, by the rules above.
WriteStatus writeWholeFile(const std::string& path, const void* data, std::size_t size,
                           Existing existing = Existing::replace);
inline WriteStatus writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes,
                                  Existing existing = Existing::replace) {
    return writeWholeFile(path, bytes.data(), bytes.size(), existing);
}

// Syncs a folder, so that the names renamed into it last; 0 or errno.
int syncFolder(const std::string& folder);

}  // namespace cals::io
