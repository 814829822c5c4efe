/*
 * Writes a file under a temporary identity in the target's folder and gives it the target's name
 * only on request. The file is an unnamed O_TMPFILE where supported, otherwise a hidden name made
 * by mkostemp. The calls go in order: create, write through file(), place, then close or the
 * destructor. If place never succeeds, close removes the hidden name.
 */
#include "engine/replay/PendingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace journal {
namespace {

std::string folderOf(const std::string& target) {
    const std::filesystem::path parent = std::filesystem::path(target).parent_path();
    // A bare name such as "run.rep" has an empty parent, so "." is used to keep open() from
    // getting an empty path.
    return parent.empty() ? std::string(".") : parent.string();
}

std::string reason(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

}  // namespace

PendingFile::~PendingFile() {
    close();
}

bool PendingFile::create(const std::string& target, bool replace, std::string& error) {
    // Any earlier file is closed first, so an unplaced one is discarded when the object is reused.
    close();
    target_ = target;
    replace_ = replace;
    placed_ = false;
    namedTemp_.clear();
    const std::string folder = folderOf(target);
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // These errors mean the folder offers no unnamed files, so the code falls back to a hidden
    // name. Any other error, such as a denied folder, is a refusal.
    if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        error = reason("cannot write in " + folder, errno);
        return false;
    }
    if (fd_ < 0) {
        // No unnamed files here: a hidden name beside the target, removed if never placed.
        const std::filesystem::path path(target);
        // For example, "saves/run.rep" becomes "saves/.run.rep.XXXXXX". mkostemp rewrites the Xs
        // in place, so it needs a mutable, NUL-terminated buffer.
        std::string pattern =
            (std::filesystem::path(folder) / ("." + path.filename().string() + ".XXXXXX")).string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) {
            error = reason("cannot write in " + folder, errno);
            return false;
        }
        namedTemp_ = name.data();
        // The umask can only be read by setting it, so it is set and restored. The file then gets
        // the mode open() would give: with umask 022 that is 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
    file_ = ::fdopen(fd_, "wb");
    if (file_ == nullptr) {
        error = reason("cannot write " + target, errno);
        ::close(fd_);
        fd_ = -1;
        if (!namedTemp_.empty()) {
            ::unlink(namedTemp_.c_str());
        }
        return false;
    }
    return true;
}

bool PendingFile::place(std::string& error) {
    if (file_ == nullptr || placed_) {
        error = "nothing to put in place";
        return false;
    }
    // The stream stays open after placing; the flush makes the file hold everything written so far
    // before it gets its name.
    if (std::fflush(file_) != 0) {
        error = reason("cannot write " + target_, errno);
        return false;
    }
    if (!namedTemp_.empty()) {
        // rename takes the target's place; link refuses a target that exists.
        const bool ok = replace_ ? ::rename(namedTemp_.c_str(), target_.c_str()) == 0
                                 : ::link(namedTemp_.c_str(), target_.c_str()) == 0;
        if (!ok) {
            error = reason("cannot put the replay in place as " + target_, errno);
            return false;
        }
        // link leaves two names, so the temporary one is dropped; rename has already removed it.
        if (!replace_) {
            ::unlink(namedTemp_.c_str());
        }
        // Clearing the name keeps close() from unlinking the placed file.
        namedTemp_.clear();
        placed_ = true;
        return true;
    }
    // Linking the path /proc/self/fd/N with AT_SYMLINK_FOLLOW gives the unnamed file a name. This
    // needs /proc.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (!replace_) {
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            error = reason("cannot put the replay in place as " + target_, errno);
            return false;
        }
        placed_ = true;
        return true;
    }
    // A name of its own first, then one rename over the old file: at no moment is there
    // neither the old file nor the new one.
    const std::string side = target_ + ".new-" + std::to_string(::getpid());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, side.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        error = reason("cannot put the replay in place as " + target_, errno);
        return false;
    }
    if (::rename(side.c_str(), target_.c_str()) != 0) {
        error = reason("cannot put the replay in place as " + target_, errno);
        ::unlink(side.c_str());
        return false;
    }
    placed_ = true;
    return true;
}

bool PendingFile::close() {
    if (file_ == nullptr) {
        return true;
    }
    // fclose also closes the descriptor, so fd_ is only reset. An unnamed file that was never
    // placed vanishes here.
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    fd_ = -1;
    if (!placed_ && !namedTemp_.empty()) {
        ::unlink(namedTemp_.c_str());
        namedTemp_.clear();
    }
    return ok;
}

}  // namespace journal
