/*
 * Holds an output back until it is complete, then gives it its final name or copies it to standard
 * output. open prepares the target and sets writePath_, the caller writes to that path, and a
 * commit syncs the data and renames it. pending_ is true while a temporary file of this object
 * still awaits its rename; discard, which the destructor runs, removes the file in that case.
 * Temporaries are created, renamed and dropped through the register of interrupt_cleanup, so the
 * two must be kept in step.
 */
#include "tools/pending_output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>

#include "tools/descriptor_writes.h"
#include "tools/interrupt_cleanup.h"
#include "tools/messages.h"

namespace {

// Shared by open, which builds names with it, and isPendingOutputName, which recognises them.
constexpr char temporaryMark[] = ".calstool-";

// The mode that a newly created file gets. The umask can only be read by setting it, which
// would give a file created meanwhile on another thread the wrong mode: it is read once, while
// the program starts and runs no other thread.
mode_t readNewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

const mode_t newFileMode = readNewFileMode();

// fsync of a file or folder by name; 0 or errno.
int syncPath(const std::string& path, int flags) {
    int file = ::open(path.c_str(), flags | O_CLOEXEC);
    if (file < 0) return errno;
    // errno is taken before close, which could overwrite it.
    int error = fsync(file) == 0 ? 0 : errno;
    close(file);
    // Some file systems cannot sync a folder; the rename itself has been done then.
    return error == EINVAL || error == EROFS ? 0 : error;
}

}  // namespace

PendingOutput::~PendingOutput() {
    discard();
}

Outcome PendingOutput::open(const std::string& finalPath) {
    finalPath_ = finalPath;
    if (finalPath == "-") {
        memoryFile_ = memfd_create("calstool-output", MFD_CLOEXEC);
        if (memoryFile_ < 0)
            return Outcome::failure("cannot hold the output: " + describeSystemError(errno));
        // Lets code that writes to a named file reach the memory file. The name works only while
        // the descriptor is open, so it is closed no earlier than discard.
        writePath_ = "/proc/self/fd/" + std::to_string(memoryFile_);
        return Outcome::success();
    }
    std::filesystem::path final(finalPath);
    std::filesystem::path folder = final.parent_path();
    // The temporary stands in the final file's folder, because a rename cannot cross file systems.
    // For out/a.png the pattern is out/.a.png.calstool-XXXXXX.
    std::string pattern =
        (folder / ("." + final.filename().string() + temporaryMark + "XXXXXX")).string();
    int file = createRegisteredTemporary(pattern);
    if (file < 0) {
        if (errno == EINTR) return Outcome::failure("interrupted");
        return Outcome::failure("cannot create the file: " + describeSystemError(errno));
    }
    // The rename keeps the temporary's mode, so it is set here to what a plain creation would
    // give, such as 0644 under a umask of 022.
    fchmod(file, newFileMode);
    close(file);
    writePath_ = pattern;
    // Set only once the file exists, so after a failed open discard has nothing to unlink.
    pending_ = true;
    return Outcome::success();
}

Outcome PendingOutput::commit(bool replace, bool syncFolderToo) {
    if (memoryFile_ >= 0) return commitToStandardOutput();
    // The data is synced before the rename; otherwise a crash could leave the final name on
    // incomplete contents.
    if (int error = syncPath(writePath_, O_RDONLY); error != 0)
        return Outcome::failure("cannot write the file: " + describeSystemError(error));
    if (int error = renameRegistered(writePath_, finalPath_, replace); error != 0) {
        if (error == EEXIST) return Outcome::failure("exists already; left as it is");
        return Outcome::failure("cannot put the file in place: " + describeSystemError(error));
    }
    // Cleared as soon as the rename is done, as writePath_ no longer names this output. After a
    // failed rename it stays true and the temporary is removed later.
    pending_ = false;
    if (!syncFolderToo) return Outcome::success();
    if (int error = syncFolder(std::filesystem::path(finalPath_).parent_path().string());
        error != 0) {
        // The file is already in place under its final name when this failure is reported.
        return Outcome::failure("cannot write the folder: " + describeSystemError(error));
    }
    return Outcome::success();
}

Outcome PendingOutput::commitTogether(const std::vector<PendingOutput*>& outputs, bool replace,
                                      bool syncFolderToo) {
    std::vector<RegisteredRename> renames;
    for (const PendingOutput* output : outputs) {
        // Memory outputs have no name to rename, and an output without a pending file has nothing
        // to put in place. Either one stops the commit before the first rename.
        if (output->memoryFile_ >= 0 || !output->pending_)
            return Outcome::failure("cannot put the files in place together");
        // Every file is synced before any is renamed, so a sync failure leaves all final names
        // untouched.
        if (int error = syncPath(output->writePath_, O_RDONLY); error != 0)
            return Outcome::failure("cannot write the file: " + describeSystemError(error));
        renames.push_back({output->writePath_, output->finalPath_});
    }
    if (int error = renameAllRegistered(renames, replace); error != 0) {
        if (error == EEXIST) return Outcome::failure("exists already; left as it is");
        return Outcome::failure("cannot put the files in place: " + describeSystemError(error));
    }
    // A set, so a folder that holds many of the outputs is synced once.
    std::set<std::string> folders;
    for (PendingOutput* output : outputs) {
        output->pending_ = false;
        folders.insert(std::filesystem::path(output->finalPath_).parent_path().string());
    }
    if (!syncFolderToo) return Outcome::success();
    for (const std::string& folder : folders) {
        if (int error = syncFolder(folder); error != 0)
            return Outcome::failure("cannot write the folder: " + describeSystemError(error));
    }
    return Outcome::success();
}

Outcome PendingOutput::commitToStandardOutput() {
    char buffer[1 << 16];
    // Reading must start at the beginning, wherever the descriptor's offset stands.
    if (lseek(memoryFile_, 0, SEEK_SET) != 0)
        return Outcome::failure("cannot read back the output: " + describeSystemError(errno));
    for (;;) {
        ssize_t got = read(memoryFile_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            return Outcome::failure("cannot read back the output: " + describeSystemError(errno));
        if (got == 0) break;
        if (!writeAll(STDOUT_FILENO, buffer, static_cast<std::size_t>(got)))
            return Outcome::failure("cannot write to standard output: " +
                                    describeSystemError(errno));
    }
    return Outcome::success();
}

// May be called repeatedly: both the descriptor and pending_ are reset, so a second call does
// nothing.
void PendingOutput::discard() {
    if (memoryFile_ >= 0) {
        close(memoryFile_);
        memoryFile_ = -1;
    }
    if (!pending_) return;
    // Unlinked before it is forgotten; in the other order, an interrupt between the two steps
    // would leave the file behind.
    unlink(writePath_.c_str());
    forgetTemporary(writePath_);
    pending_ = false;
}

int syncFolder(const std::string& folder) {
    // A bare file name has an empty parent path, which stands for the current folder.
    return syncPath(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
}

bool isPendingOutputName(const std::string& name) {
    // Matches .a.png.calstool-Ab12Cd but not a.png.calstool-Ab12Cd, which lacks the leading dot.
    // What follows the mark is not checked.
    return !name.empty() && name[0] == '.' && name.find(temporaryMark) != std::string::npos;
}
