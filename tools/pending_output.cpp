/*
 * An output is opened, filled through a name or a descriptor, then committed or discarded. The
 * value of memoryFile_ picks the route: from 0 up, the bytes wait in memory and commit copies them
 * to standard output; at -1, each step is handed to file_. Failures of file_ come back as a
 * WriteStatus and are turned into an Outcome here.
 */
#include "tools/pending_output.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "io/temporaries.h"
#include "tools/descriptor_writes.h"
#include "tools/messages.h"

namespace {

cals::io::Existing existingFor(bool replace) {
    return replace ? cals::io::Existing::replace : cals::io::Existing::keep;
}

Outcome outcomeOf(const cals::io::WriteStatus& status) {
    if (status.ok()) return Outcome::success();
    // EEXIST counts as a taken final name only in the place step; from another step it keeps the
    // writer's own message.
    if (status.error == EEXIST && status.step == cals::io::WriteStatus::Step::place)
        return Outcome::failure("exists already; left as it is");
    return Outcome::failure(status.message);
}

}  // namespace

PendingOutput::~PendingOutput() {
    discard();
}

Outcome PendingOutput::open(const std::string& finalPath) {
    if (finalPath == "-") {
        memoryFile_ = memfd_create("calstool-output", MFD_CLOEXEC);
        if (memoryFile_ < 0)
            return Outcome::failure("cannot hold the output: " + describeSystemError(errno));
        // This name resolves only within this process and while memoryFile_ stays open, so it is
        // of no use after discard().
        writePath_ = "/proc/self/fd/" + std::to_string(memoryFile_);
        return Outcome::success();
    }
    if (cals::io::WriteStatus opened = file_.open(finalPath); !opened.ok())
        return outcomeOf(opened);
    writePath_ = file_.writePath();
    return Outcome::success();
}

int PendingOutput::descriptor() const {
    return memoryFile_ >= 0 ? memoryFile_ : file_.descriptor();
}

Outcome PendingOutput::commit(bool replace, bool syncFolderToo) {
    // Neither replace nor syncFolderToo matters here, as no name or folder is involved.
    if (memoryFile_ >= 0) return commitToStandardOutput();
    return outcomeOf(file_.commit(existingFor(replace), syncFolderToo));
}

Outcome PendingOutput::commitTogether(const std::vector<PendingOutput*>& outputs, bool replace,
                                      bool syncFolderToo) {
    std::vector<cals::io::OutputFile*> files;
    for (PendingOutput* output : outputs) {
        // The whole list is checked before anything is committed, so one unfit output leaves the
        // others uncommitted.
        if (output->memoryFile_ >= 0 || !output->file_.isOpen())
            return Outcome::failure("cannot put the files in place together");
        files.push_back(&output->file_);
    }
    return outcomeOf(
        cals::io::OutputFile::commitTogether(files, existingFor(replace), syncFolderToo));
}

Outcome PendingOutput::commitToStandardOutput() {
    char buffer[1 << 16];
    // Writing through the descriptor leaves its offset at the end, where the first read would
    // return 0 and nothing would be copied.
    if (lseek(memoryFile_, 0, SEEK_SET) != 0)
        return Outcome::failure("cannot read back the output: " + describeSystemError(errno));
    for (;;) {
        // An output of 150000 bytes can go out as 65536, 65536 and 18928.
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

void PendingOutput::discard() {
    if (memoryFile_ >= 0) {
        close(memoryFile_);
        // Back to -1, so that a second call, such as the destructor's, doesn't close a descriptor
        // number since reused.
        memoryFile_ = -1;
    }
    file_.discard();
}

bool isPendingOutputName(const std::string& name) {
    return cals::io::isTemporaryName(name);
}
