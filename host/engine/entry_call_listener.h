// host/engine (libplanhost): loads the filter and drives it as a host engine does.
// What a host records of its own calls into the filter: each entry-point
// call, opened before the call so that the output made inside it follows,
// and closed with its result; and notes of what the host itself decided.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace planhost {

class EntryCallListener {
 public:
  virtual ~EntryCallListener() = default;
  // Returns a handle for EndEntryCall.
  virtual size_t BeginEntryCall(const std::string& text) = 0;
  virtual void EndEntryCall(size_t call, std::optional<int64_t> result) = 0;
  virtual void AddNote(const std::string& text) = 0;
};

}  // namespace planhost
