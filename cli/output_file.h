// cli (the planfilter tool): where a conversion's text goes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace plancli {

// Standard output when path is empty, otherwise the file. The text goes to a
// temporary file beside it, created when the first text comes, and takes the
// file's name only on Commit: the output is never half written under its
// name, a file that fails leaves nothing behind, and an output path that
// names the input does not overwrite the plan while it is still being read.
// After the first failure nothing more is written; Commit reports it.
class OutputFile {
 public:
  explicit OutputFile(std::string path) : path_(std::move(path)) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Discard(); }

  void Write(std::string_view text);
  // Gives the text the file's name (creating an empty file when none came),
  // or flushes standard output. False, with Error() saying why, when
  // anything could not be written.
  bool Commit();
  // Drops what was written to a file; standard output keeps what it got.
  void Discard();
  bool Failed() const { return failed_; }
  // "PATH: reason" of the first failure.
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }

 private:
  bool Open();
  void Fail(const std::string& what, int error);

  std::string path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::string error_;
};

}  // namespace plancli
