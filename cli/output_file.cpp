#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plancli {
namespace {

// The process's file-creation mask, read once before any thread starts:
// reading it means setting it, which threads must not race on.
mode_t ReadUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}
const mode_t kUmask = ReadUmask();

// As many links as the system itself follows in one path.
constexpr int kMostLinks = 40;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name that the last component of path leads to through its symbolic
// links, read one link at a time: the file to replace, or to create when the
// last link names nothing yet. Errno set and false on a loop or an
// unreadable link. linkedToNothing is set when a link's target has no name
// in the file system (a /proc/self/fd link to a pipe or a deleted file).
bool FollowLinks(const std::string& path, std::string* target, bool* linkedToNothing) {
  *target = path;
  *linkedToNothing = false;
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat entry;
    if (lstat(target->c_str(), &entry) != 0) {
      if (errno != ENOENT) return false;
      *linkedToNothing = links != 0;
      return true;
    }
    if (!S_ISLNK(entry.st_mode)) return true;
    std::vector<char> name(static_cast<size_t>(entry.st_size > 0 ? entry.st_size : 255) + 2);
    const ssize_t length = readlink(target->c_str(), name.data(), name.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) >= name.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string linked(name.data(), static_cast<size_t>(length));
    if (linked.empty()) {
      errno = ENOENT;
      return false;
    }
    *target = linked.front() == '/' ? linked : FolderOf(*target) + linked;
  }
  errno = ELOOP;
  return false;
}

}  // namespace

void OutputFile::Write(std::string_view text) {
  if (failed_ || text.empty()) return;
  if (path_.empty()) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) Fail("cannot write the output", errno);
    return;
  }
  if (file_ == nullptr && !Open()) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) Fail(path_, errno);
}

bool OutputFile::Commit() {
  if (path_.empty()) {
    if (!failed_ && std::fflush(stdout) != 0) Fail("cannot write the output", errno);
    return !failed_;
  }
  if (file_ == nullptr && !failed_) Open();
  if (file_ != nullptr) {
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed && !failed_) Fail(path_, errno);
    if (!temporary_.empty()) {
      if (!failed_ && std::rename(temporary_.c_str(), target_.c_str()) != 0) Fail(path_, errno);
      if (failed_) std::remove(temporary_.c_str());
      temporary_.clear();
    }
  }
  return !failed_;
}

void OutputFile::Discard() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

bool OutputFile::Open() {
  struct stat existing;
  const bool exists = stat(path_.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) {
    Fail(path_, errno);
    return false;
  }
  if (exists && (S_ISCHR(existing.st_mode) || S_ISFIFO(existing.st_mode))) return OpenInPlace(path_, false);
  if (exists && S_ISDIR(existing.st_mode)) {
    Fail(path_, EISDIR);
    return false;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    Fail(path_ + ": not a file, a terminal, a device or a pipe");
    return false;
  }
  std::string target;
  bool linkedToNothing = false;
  if (!FollowLinks(path_, &target, &linkedToNothing)) {
    Fail(path_, errno);
    return false;
  }
  // A regular file that only the system's own links reach cannot be
  // replaced by name: it is written through them.
  if (exists && linkedToNothing) return OpenInPlace(path_, true);
  return OpenReplacement(target, exists ? &existing : nullptr);
}

bool OutputFile::OpenInPlace(const std::string& target, bool truncate) {
  // A FIFO's open waits for its reader, as a shell's redirection does.
  const int descriptor = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (truncate ? O_TRUNC : 0));
  if (descriptor < 0) {
    Fail(path_, errno);
    return false;
  }
  file_ = fdopen(descriptor, "wb");
  if (file_ == nullptr) {
    Fail(path_, errno);
    close(descriptor);
    return false;
  }
  return true;
}

// The temporary file, in the target's folder (so that the rename stays on
// one file system), with the permissions of the file it replaces or those a
// newly created file would get.
bool OutputFile::OpenReplacement(const std::string& target, const struct stat* existing) {
  target_ = target;
  temporary_ = target + ".XXXXXX";
  const int descriptor = mkstemp(temporary_.data());
  if (descriptor < 0) {
    Fail(path_, errno);
    temporary_.clear();
    return false;
  }
  if (existing != nullptr) {
    // Only a privileged process can give a file away; any other keeps its own.
    if ((existing->st_uid != geteuid() || existing->st_gid != getegid()) &&
        fchown(descriptor, existing->st_uid, existing->st_gid) != 0) {
      errno = 0;
    }
    fchmod(descriptor, existing->st_mode & 07777);
  } else {
    fchmod(descriptor, 0666 & ~kUmask);
  }
  file_ = fdopen(descriptor, "wb");
  if (file_ == nullptr) {
    Fail(path_, errno);
    close(descriptor);
    std::remove(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  return true;
}

void OutputFile::Fail(const std::string& what, int error) { Fail(what + ": " + std::strerror(error)); }

void OutputFile::Fail(const std::string& message) {
  if (failed_) return;
  failed_ = true;
  error_ = message;
}

}  // namespace plancli
