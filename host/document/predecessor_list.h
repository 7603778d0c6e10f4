// host/document (libplandocument): the document the filter's output describes.
// A task's predecessor list as the filter writes it: comma-separated
// entries, each the unique id of a predecessor, with the link's type and
// lag after it: in the oldest generation always ("7FS+8 hrs, 9SS"), in the
// others where the link is not finish to start without lag ("12,15SS+8 hrs").
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace planhost {

// The headings of the task fields that list a task's links: both name the
// tasks at the other end by unique id.
inline constexpr std::string_view kPredecessorsHeading = "Unique ID Predecessors";
inline constexpr std::string_view kSuccessorsHeading = "Unique ID Successors";

struct PredecessorEntry {
  std::string_view text;    // the whole entry, as written between its commas
  std::string_view lead;    // the blanks before the id
  std::string_view digits;  // the id as written
  std::string_view link;    // what follows the id: the link's type and lag ("FS+8 hrs"), or nothing
  uint32_t uniqueId = 0;
  bool hasId = false;       // the entry begins with a unique id (that fits 32 bits)
};

// Calls visit with every entry of list, in order, empty ones too: an empty
// list is one empty entry.
template <typename Visit>
void ForEachPredecessor(std::string_view list, Visit&& visit) {
  for (;;) {
    const size_t comma = list.find(',');
    PredecessorEntry entry;
    entry.text = list.substr(0, comma);
    const size_t idAt = std::min(entry.text.find_first_not_of(' '), entry.text.size());
    entry.lead = entry.text.substr(0, idAt);
    const char* begin = entry.text.data() + idAt;
    const char* end = entry.text.data() + entry.text.size();
    const auto [after, error] = std::from_chars(begin, end, entry.uniqueId);
    entry.hasId = error == std::errc();
    if (entry.hasId) {
      entry.digits = entry.text.substr(idAt, static_cast<size_t>(after - begin));
      entry.link = entry.text.substr(idAt + entry.digits.size());
    } else {
      entry.uniqueId = 0;
    }
    visit(entry);
    if (comma == std::string_view::npos) return;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace planhost
