#include "host/compound/gsf_support.h"

#include <gsf/gsf.h>

#include <atomic>
#include <mutex>

namespace planhost {
namespace {

thread_local GLibMessageCapture* currentCapture = nullptr;
std::atomic<UncapturedGLibMessageHandler> uncapturedHandler{nullptr};

// "libgsf: Unable to get child ..." on one line: line ends and other
// controls become blanks, runs of blanks one blank.
std::string OneLine(const gchar* domain, const gchar* message) {
  std::string line = domain != nullptr && *domain != '\0' ? std::string(domain) + ": " : std::string();
  bool blank = false;
  for (const char* p = message != nullptr ? message : ""; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == ' ') {
      blank = true;
      continue;
    }
    if (blank && !line.empty() && line.back() != ' ') line += ' ';
    blank = false;
    line += static_cast<char>(c);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

void HandleGLibMessage(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  // GLib's own handler shows these only when asked to (G_MESSAGES_DEBUG).
  if ((level & (G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG)) != 0) return;
  std::string line = OneLine(domain, message);
  if (currentCapture != nullptr) {
    currentCapture->Add(std::move(line));
    return;
  }
  if (const UncapturedGLibMessageHandler handler = uncapturedHandler.load()) handler(line);
}

}  // namespace

void EnsureGsfInitialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Every domain without a handler of its own: GLib's, GObject's and
    // libgsf's. GLib still ends the process after a message that it is told
    // is fatal (G_DEBUG=fatal-criticals), once the handler has it.
    g_log_set_default_handler(&HandleGLibMessage, nullptr);
    gsf_init();
  });
}

GLibMessageCapture::GLibMessageCapture() : outer_(currentCapture) { currentCapture = this; }

GLibMessageCapture::~GLibMessageCapture() { currentCapture = outer_; }

void GLibMessageCapture::Add(std::string line) {
  // A damaged file can repeat one message for every entry it reads.
  constexpr size_t kMostLines = 64;
  if (lines_.size() < kMostLines) lines_.push_back(std::move(line));
}

void SetUncapturedGLibMessageHandler(UncapturedGLibMessageHandler handler) { uncapturedHandler.store(handler); }

std::string Latin1ToUtf8(const char* name, size_t length) {
  std::string out;
  out.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // The first byte carries the top two bits and the second the low six: 0xE9 becomes 0xC3
      // 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string Utf8ToLatin1(const char* name) {
  std::string out;
  for (const char* p = name; *p != '\0';) {
    const gunichar c = g_utf8_get_char_validated(p, -1);
    // -1 is an invalid sequence, -2 a truncated one; stepping a single byte cannot jump over the
    // terminating NUL.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out.push_back('?');
      ++p;
      continue;
    }
    out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    p = g_utf8_next_char(p);
  }
  return out;
}

}  // namespace planhost
