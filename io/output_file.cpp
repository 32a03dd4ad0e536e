#include "io/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>

#include "io/output_target.h"
#include "io/temporaries.h"

namespace cals::io {

namespace {

using Step = WriteStatus::Step;

// A new file's permissions before the umask, as open(2) and cp give them.
constexpr mode_t newFileMode = 0666;

std::string words(int error) {
    return std::error_code(error, std::generic_category()).message();
}

WriteStatus failed(Step step, int error, const std::string& what) {
    return WriteStatus::failure(step, error, what + ": " + words(error));
}

// The kernel may lack O_TMPFILE, or the file system may not offer it.
bool anonymousUnsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

bool isStreamDevice(const struct stat& status) {
    return S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode);
}

int syncDescriptor(int file) {
    if (::fsync(file) == 0) return 0;
    // Some file systems cannot sync a folder; the rename itself has been done then.
    return errno == EINVAL || errno == EROFS || errno == EBADF ? 0 : errno;
}

int renameKeeping(int folder, const std::string& from, const std::string& to) {
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    // A file system without RENAME_NOREPLACE: a link fails on an existing name just as well.
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return errno;
    ::unlinkat(folder, from.c_str(), 0);
    return 0;
}

}  // namespace

WriteStatus WriteStatus::failure(Step step, int error, std::string message) {
    WriteStatus status;
    status.step = step;
    status.error = error;
    status.message = std::move(message);
    return status;
}

OutputFile::~OutputFile() {
    discard();
}

WriteStatus OutputFile::open(const std::string& path) {
    discard();
    path_ = path;
    OutputTarget target;
    if (int error = resolveTarget(path, target); error != 0) {
        if (error == EISDIR) return failed(Step::create, error, "cannot create the file");
        if (error == ENOENT && !path.empty())
            return failed(Step::create, error, "cannot write through the link");
        return failed(Step::create, error, "cannot create the file");
    }
    folder_ = target.folder;
    leaf_ = target.leaf;
    target_ = folder_ == "." && path.find('/') == std::string::npos ? leaf_ : folder_ + "/" + leaf_;
    folderDescriptor_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor_ < 0 && errno == EACCES)
        folderDescriptor_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor_ < 0) return failed(Step::create, errno, "cannot create the file");
    if (target.exists && isStreamDevice(target.status)) return openDirect();
    if (int refusal = replaceRefusal(folderDescriptor_, target); refusal != 0) {
        const int error = refusal == EINVAL ? EEXIST : refusal;
        discard();
        if (refusal == EINVAL)
            return WriteStatus::failure(Step::create, error,
                                        "cannot replace it: it is not a regular file");
        return failed(Step::create, error, "cannot replace the file");
    }
    // A replacement is private until it has the replaced file's mode; a new file gets the
    // umask's mode from the kernel.
    const mode_t mode = target.exists ? (target.status.st_mode & 0700) : newFileMode;
    // An unnamed file is given its name through /proc; without /proc it takes one at once.
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    errno = EOPNOTSUPP;
    if (procMounted)
        descriptor_ = ::openat(folderDescriptor_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (descriptor_ >= 0) {
        ::flock(descriptor_, LOCK_EX | LOCK_NB);
    } else if (anonymousUnsupported(errno)) {
        descriptor_ = createNamedTemporary(folderDescriptor_, folder_, leaf_, mode, named_);
    }
    if (descriptor_ < 0) {
        const int error = errno;
        discard();
        return failed(Step::create, error, "cannot create the file");
    }
    if (target.exists) keepModeAndOwner(descriptor_, target.status);
    return {};
}

// A terminal, a pipe or a device such as /dev/null cannot be replaced by a rename: the bytes
// go straight into it, as they would with cp.
WriteStatus OutputFile::openDirect() {
    direct_ = true;
    descriptor_ = ::openat(folderDescriptor_, leaf_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor_ < 0) {
        const int error = errno;
        discard();
        return failed(Step::create, error, "cannot open the file");
    }
    return {};
}

std::string OutputFile::writePath() const {
    return "/proc/self/fd/" + std::to_string(descriptor_);
}

WriteStatus OutputFile::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(descriptor_, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return failed(Step::write, errno, "cannot write the file");
        if (written == 0) return failed(Step::write, EIO, "cannot write the file");
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

// Syncs the file and gives it a temporary name in the folder, if it has none yet.
WriteStatus OutputFile::syncAndName() {
    if (descriptor_ < 0) return WriteStatus::failure(Step::write, EBADF, "no file to put in place");
    if (::fsync(descriptor_) != 0) return failed(Step::write, errno, "cannot write the file");
    if (named_.empty()) {
        if (int error = nameAnonymous(descriptor_, folderDescriptor_, folder_, leaf_, named_);
            error != 0) {
            named_.clear();
            return failed(Step::place, error, "cannot put the file in place");
        }
    }
    return {};
}

// Puts the named file at the target and makes sure that what now stands there is this file:
// someone who swapped the temporary name for a link meanwhile would otherwise have it put in
// place. A replaced file is exchanged aside first, so that it can be put back then. 0, or the
// errno of the failure (ESTALE for a swapped name).
int OutputFile::placeNamed(Existing existing) {
    const int folder = folderDescriptor_;
    const char* from = named_.c_str();
    const char* to = leaf_.c_str();
    bool exchanged = false;
    struct stat replaced {};
    const bool hadTarget = ::fstatat(folder, to, &replaced, AT_SYMLINK_NOFOLLOW) == 0;
    if (existing == Existing::replace) {
        if (::renameat2(folder, from, folder, to, RENAME_EXCHANGE) == 0) {
            exchanged = true;
        } else if (errno == EINVAL) {
            // A file system that cannot exchange: a plain rename of a name checked just before.
            if (!namesFile(folder, named_, descriptor_)) return ESTALE;
            return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
        } else if (errno != ENOENT) {
            return errno;
        }
    }
    if (!exchanged) {
        if (int error = renameKeeping(folder, named_, leaf_); error != 0) return error;
    }
    if (!namesFile(folder, leaf_, descriptor_)) {
        if (exchanged) {
            ::renameat2(folder, to, folder, from, RENAME_EXCHANGE);
            // The temporary name may have been swapped again meanwhile: what the exchange put
            // back must be the replaced file, never what someone else left there.
            struct stat back {};
            if (::fstatat(folder, to, &back, AT_SYMLINK_NOFOLLOW) == 0 &&
                (!hadTarget || back.st_dev != replaced.st_dev || back.st_ino != replaced.st_ino))
                ::unlinkat(folder, to, 0);
        } else {
            ::unlinkat(folder, to, 0);  // what we moved there is not ours
        }
        return ESTALE;
    }
    // After an exchange the temporary name holds the replaced file.
    if (exchanged) ::unlinkat(folder, from, 0);
    return 0;
}

WriteStatus OutputFile::commit(Existing existing, bool syncFolderToo) {
    if (direct_) {
        discard();
        return {};
    }
    if (::fsync(descriptor_) != 0) return failed(Step::write, errno, "cannot write the file");
    {
        RegistryHold hold;
        // A new file takes its name in one step, with no name of its own on the way.
        bool placed = false;
        if (named_.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
            placed = ::linkat(AT_FDCWD, self.c_str(), folderDescriptor_, leaf_.c_str(),
                              AT_SYMLINK_FOLLOW) == 0;
            if (!placed && errno != EEXIST)
                return failed(Step::place, errno, "cannot put the file in place");
            if (!placed && existing == Existing::keep)
                return WriteStatus::failure(Step::place, EEXIST, "exists already");
        }
        if (!placed) {
            if (named_.empty()) {
                if (int error =
                        nameAnonymousHeld(descriptor_, folderDescriptor_, folder_, leaf_, named_);
                    error != 0) {
                    named_.clear();
                    return failed(Step::place, error, "cannot put the file in place");
                }
            }
            const int error = placeNamed(existing);
            if (error == ESTALE) {
                forgetTemporaryHeld(folder_, named_);
                named_.clear();
                return WriteStatus::failure(Step::place, ESTALE,
                                            "the file being written was replaced by another; "
                                            "nothing was put in place");
            }
            if (error == EEXIST) return WriteStatus::failure(Step::place, error, "exists already");
            if (error != 0) return failed(Step::place, error, "cannot put the file in place");
            forgetTemporaryHeld(folder_, named_);
            named_.clear();
        }
    }
    const int folder = folderDescriptor_;
    folderDescriptor_ = -1;
    forget();
    const int error = syncFolderToo ? syncDescriptor(folder) : 0;
    ::close(folder);
    if (error != 0) return failed(Step::place, error, "cannot write the folder");
    return {};
}

void OutputFile::discard() {
    if (!named_.empty() && folderDescriptor_ >= 0) {
        RegistryHold hold;
        if (namesFile(folderDescriptor_, named_, descriptor_))
            ::unlinkat(folderDescriptor_, named_.c_str(), 0);
        forgetTemporaryHeld(folder_, named_);
    }
    named_.clear();
    direct_ = false;
    if (folderDescriptor_ >= 0) ::close(folderDescriptor_);
    folderDescriptor_ = -1;
    forget();
}

void OutputFile::forget() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

WriteStatus writeWholeFile(const std::string& path, const void* data, std::size_t size,
                           Existing existing) {
    OutputFile output;
    if (WriteStatus opened = output.open(path); !opened.ok()) return opened;
    if (WriteStatus written = output.write(data, size); !written.ok()) return written;
    return output.commit(existing);
}

int syncFolder(const std::string& folder) {
    const int file =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file < 0) return errno;
    const int error = syncDescriptor(file);
    ::close(file);
    return error;
}

}  // namespace cals::io
