#include "cli/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>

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
    if (!failed_ && std::rename(temporary_.c_str(), path_.c_str()) != 0) Fail(path_, errno);
    if (failed_) std::remove(temporary_.c_str());
    temporary_.clear();
  }
  return !failed_;
}

void OutputFile::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
    std::remove(temporary_.c_str());
    temporary_.clear();
  }
}

// The temporary file, in the output's folder (so that the rename stays on
// one file system), with the permissions a newly created file would get.
bool OutputFile::Open() {
  temporary_ = path_ + ".XXXXXX";
  const int descriptor = mkstemp(temporary_.data());
  if (descriptor < 0) {
    Fail(path_, errno);
    temporary_.clear();
    return false;
  }
  fchmod(descriptor, 0666 & ~kUmask);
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

void OutputFile::Fail(const std::string& what, int error) {
  if (failed_) return;
  failed_ = true;
  error_ = what + ": " + std::strerror(error);
}

}  // namespace plancli
