// cli (the planfilter tool): where a conversion's text goes.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace plancli {

// Standard output when path is empty, otherwise what the path names, decided
// when the first text comes:
// - a regular file, or a name that does not exist yet: the text goes to a
//   temporary file beside it and takes the file's name only on Commit. The
//   output is never half written under its name, a file that fails leaves
//   nothing behind, an output path that names the input does not overwrite
//   the plan while it is still being read, and a file that was there keeps
//   its permissions (and, where the process may, its owner);
// - a symbolic link: what it names, by the same rules (the link stays);
// - a character device (a terminal, /dev/null) or a FIFO: written in place,
//   as a shell's redirection would, never replaced;
// - anything else (a folder, a socket, a block device) is refused.
// After the first failure nothing more is written; Commit reports it.
class OutputFile {
 public:
  explicit OutputFile(std::string path) : path_(std::move(path)) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Discard(); }

  void Write(std::string_view text);
  // Gives the text the file's name (creating an empty file when none came),
  // closes a device or FIFO, or flushes standard output. False, with Error()
  // saying why, when anything could not be written.
  bool Commit();
  // Drops what was written to a file; standard output, a device or a FIFO
  // keeps what it got.
  void Discard();
  bool Failed() const { return failed_; }
  // "PATH: reason" of the first failure.
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }

 private:
  bool Open();
  bool OpenInPlace(const std::string& target, bool truncate);
  bool OpenReplacement(const std::string& target, const struct stat* existing);
  void Fail(const std::string& what, int error);
  void Fail(const std::string& message);

  std::string path_;
  std::string target_;     // the file the temporary file replaces on Commit
  std::string temporary_;  // empty when writing in place
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::string error_;
};

}  // namespace plancli
