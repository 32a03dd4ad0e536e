// Several outputs put in place as one: the pages of one document, where a reader should find
// all new pages or all old ones, never a mix.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "io/output_file.h"
#include "io/output_target.h"
#include "io/temporaries.h"

namespace cals::io {

namespace {

using Step = WriteStatus::Step;

struct Placement {
    int folder;
    const std::string* from;
    const std::string* to;
    bool exchanged = false;  // the old file now stands at from
    bool hadTarget = false;  // and which file that was, to know it again
    dev_t device = 0;
    ino_t inode = 0;
};

// Puts from at to. A file already at to is exchanged into from's place, so that it can be
// put back. 0 or errno.
int putInPlace(Placement& placement, Existing existing) {
    const int folder = placement.folder;
    const char* from = placement.from->c_str();
    const char* to = placement.to->c_str();
    // An exchange would put a folder aside where a rename refuses to replace it.
    struct stat status {};
    placement.hadTarget = ::fstatat(folder, to, &status, AT_SYMLINK_NOFOLLOW) == 0;
    placement.device = status.st_dev;
    placement.inode = status.st_ino;
    if (placement.hadTarget && S_ISDIR(status.st_mode)) return EISDIR;
    if (existing == Existing::replace) {
        if (::renameat2(folder, from, folder, to, RENAME_EXCHANGE) == 0) {
            placement.exchanged = true;
            return 0;
        }
        // ENOENT: nothing stands at to; EINVAL: the file system cannot exchange.
        if (errno != ENOENT && errno != EINVAL) return errno;
        if (errno == EINVAL && ::renameat(folder, from, folder, to) == 0) return 0;
    }
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) != 0) return errno;
    return 0;
}

// Undoes putInPlace: the new file goes back to from, the old one (if any) back to to. A name
// swapped meanwhile must not leave another's file at to: only the replaced file stays there.
void takeBack(const Placement& placement) {
    const unsigned flags = placement.exchanged ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    ::renameat2(placement.folder, placement.to->c_str(), placement.folder, placement.from->c_str(),
                flags);
    struct stat back {};
    if (::fstatat(placement.folder, placement.to->c_str(), &back, AT_SYMLINK_NOFOLLOW) == 0 &&
        (!placement.hadTarget || back.st_dev != placement.device || back.st_ino != placement.inode))
        ::unlinkat(placement.folder, placement.to->c_str(), 0);
}

WriteStatus replacedMeanwhile() {
    return WriteStatus::failure(Step::place, ESTALE,
                                "a file being written was replaced by another; "
                                "nothing was put in place");
}

}  // namespace

WriteStatus OutputFile::commitTogether(const std::vector<OutputFile*>& outputs, Existing existing,
                                       bool syncFolderToo) {
    std::vector<OutputFile*> files;
    for (OutputFile* output : outputs) {
        if (!output->direct_) files.push_back(output);
    }
    for (OutputFile* output : files) {
        if (WriteStatus named = output->syncAndName(); !named.ok()) return named;
    }
    {
        RegistryHold hold;
        std::vector<Placement> placements;
        for (OutputFile* output : files) {
            if (!namesFile(output->folderDescriptor_, output->named_, output->descriptor_))
                return replacedMeanwhile();
            placements.push_back({output->folderDescriptor_, &output->named_, &output->leaf_});
        }
        for (std::size_t i = 0; i < placements.size(); ++i) {
            if (int error = putInPlace(placements[i], existing); error != 0) {
                while (i-- > 0) takeBack(placements[i]);
                if (error == EEXIST)
                    return WriteStatus::failure(Step::place, error, "exists already");
                return WriteStatus::failure(
                    Step::place, error,
                    "cannot put the files in place: " +
                        std::error_code(error, std::generic_category()).message());
            }
        }
        // What now stands at each name must be the file written for it.
        for (std::size_t i = 0; i < placements.size(); ++i) {
            if (namesFile(placements[i].folder, *placements[i].to, files[i]->descriptor_)) continue;
            for (std::size_t j = placements.size(); j-- > 0;) takeBack(placements[j]);
            return replacedMeanwhile();
        }
        for (std::size_t i = 0; i < placements.size(); ++i) {
            // After an exchange, from names the file that was replaced.
            if (placements[i].exchanged)
                ::unlinkat(placements[i].folder, placements[i].from->c_str(), 0);
            forgetTemporaryHeld(files[i]->folder_, files[i]->named_);
            files[i]->named_.clear();
        }
    }
    int error = 0;
    std::vector<std::string> synced;
    for (OutputFile* output : outputs) {
        bool seen = false;
        for (const std::string& folder : synced) seen = seen || folder == output->folder_;
        if (syncFolderToo && !seen && error == 0) {
            error = syncFolder(output->folder_);
            synced.push_back(output->folder_);
        }
        output->discard();
    }
    if (error != 0)
        return WriteStatus::failure(Step::place, error,
                                    "cannot write the folder: " +
                                        std::error_code(error, std::generic_category()).message());
    return {};
}

}  // namespace cals::io
