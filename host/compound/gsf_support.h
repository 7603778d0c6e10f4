// host/compound (libplanhost): compound documents as the host streams the filter reads.
// Small helpers around libgsf shared by the host's reader and writer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace planhost {

// libgsf's type system is set up once per process, and GLib's log handler
// with it: GLib's and libgsf's own messages never reach standard error as
// they come. A message logged on a thread while a GLibMessageCapture is
// open there goes into the capture, as one line; any other goes to the
// process's uncaptured-message handler.
void EnsureGsfInitialised();

// Collects, as one line each, the messages GLib and libgsf log on this
// thread while it is open (the innermost of nested captures takes them).
class GLibMessageCapture {
 public:
  GLibMessageCapture();
  ~GLibMessageCapture();
  GLibMessageCapture(const GLibMessageCapture&) = delete;
  GLibMessageCapture& operator=(const GLibMessageCapture&) = delete;

  const std::vector<std::string>& Lines() const { return lines_; }
  void Add(std::string line);

 private:
  GLibMessageCapture* outer_;
  std::vector<std::string> lines_;
};

// What becomes of a message no capture takes: the tool writes it as its
// own one-line warning, the Python module as a Python warning. Without a
// handler such messages are dropped. The handler may be called from any
// thread; set it before threads start.
using UncapturedGLibMessageHandler = void (*)(const std::string& line);
void SetUncapturedGLibMessageHandler(UncapturedGLibMessageHandler handler);

// Compound-document names travel through the filter as 8-bit characters, the
// low byte of each 16-bit directory character; libgsf speaks UTF-8.
std::string Latin1ToUtf8(const char* name, size_t length);
// Characters above 0xFF, which no 8-bit name can reach, become '?'.
std::string Utf8ToLatin1(const char* name);

}  // namespace planhost
