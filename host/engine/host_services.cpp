// The utility services the filter imports from its host.
#include "host/engine/host_services.h"

#include <atomic>
#include <cstring>

#include "planfilter/host_interface.h"
#include "host/compound/host_stream.h"
#include "host/engine/lead_bytes.h"
#include "host/engine/word_strings.h"
#include "platform/platform.h"

namespace planhost {
namespace {

// The option's value, or kOptionUnset when the lookup is to fail.
constexpr uint64_t kOptionUnset = UINT64_MAX;
// Wider than the option itself, so that every 32-bit size remains distinct from the unset mark,
// and one atomic load yields both whether it is set and its value.
std::atomic<uint64_t> readerBufferOption{kDefaultReaderBufferKiB};

}  // namespace

void SetReaderBufferOption(std::optional<uint32_t> kib) { readerBufferOption.store(kib ? *kib : kOptionUnset); }

std::optional<uint32_t> ReaderBufferOption() {
  const uint64_t value = readerBufferOption.load();
  if (value == kOptionUnset) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace planhost

// Longer text is cut to fit: with capacity 4, "Tasks" becomes "Tas" and a terminator. An id with
// no text gives 1 and an empty string; a missing or zero-sized buffer gives -1 and is not written.
HOST_SERVICE_API int32_t UTGetWordString(uint32_t id, uint16_t* buffer, uint32_t capacity, uint32_t) {
  if (buffer == nullptr || capacity == 0) return -1;
  const std::u16string_view text = planhost::WordString(id);
  const size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
  for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<uint16_t>(text[i]);
  buffer[length] = 0;
  return text.empty() ? 1 : 0;
}

// size is read as the room at value and is not updated. On failure value is left as it was.
HOST_SERVICE_API int32_t UTGetGlobalOption(uint32_t option, void* value, uint32_t* size) {
  if (value == nullptr || size == nullptr || *size < sizeof(uint32_t)) return -1;
  if (option != kOptionReaderBufferKiB) return -1;
  const std::optional<uint32_t> kib = planhost::ReaderBufferOption();
  if (!kib) return -1;
  std::memcpy(value, &*kib, sizeof(uint32_t));
  return 0;
}

HOST_SERVICE_API int32_t IOFillDPathNameA(HostStream* stream, IOPathRecord* record) {
  if (record == nullptr) return -1;
  // Cleared first, so that a failing return leaves no stale pointer for the filter to free.
  record->path = nullptr;
  const std::string path = planhost::DocumentPathOf(stream);
  if (path.empty()) return -1;
  // The filter frees the path on the process heap.
  auto* copy = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, path.size() + 1));
  if (copy == nullptr) return -1;
  std::memcpy(copy, path.c_str(), path.size() + 1);
  record->path = copy;
  return 0;
}

// Returns a pointer into path, not a copy, so it lives as long as path does. "a/b" gives "b", "a/"
// an empty string, and a path without a slash comes back whole.
HOST_SERVICE_API const char* UTGetFileNameFromPath(const char* path) {
  if (path == nullptr) return nullptr;
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/') name = p + 1;
  return name;
}

// The range test comes before the narrowing: 0x181 would otherwise be taken for 0x81.
HOST_SERVICE_API int32_t UTIsLeadByte(uint32_t charset, uint32_t byte) {
  return byte <= 0xFF && planhost::IsLeadByte(charset, static_cast<uint8_t>(byte)) ? 1 : 0;
}
