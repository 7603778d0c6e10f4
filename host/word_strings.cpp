/*
 * Finds words by id with a binary search over a constant table; an unknown id gives an empty view.
 */
#include "host/word_strings.h"

#include <algorithm>
#include <iterator>

namespace planhost {
namespace {

struct WordStringEntry {
  uint32_t id;
  std::u16string_view text;
};

// Sorted by id.
constexpr WordStringEntry kWordStrings[] = {
    {65837, u"Yes"},
    {65838, u"No"},
    {79757, u"Summary"},
    {79758, u"Tasks"},
    {79759, u"Resources"},
    {79760, u"Assignments"},
};

// An entry out of order would mislead the search, so it stops the build.
static_assert(std::is_sorted(std::begin(kWordStrings), std::end(kWordStrings),
                             [](const WordStringEntry& a, const WordStringEntry& b) { return a.id < b.id; }));

}  // namespace

std::u16string_view WordString(uint32_t id) {
  const auto* it = std::lower_bound(std::begin(kWordStrings), std::end(kWordStrings), id,
                                    [](const WordStringEntry& e, uint32_t key) { return e.id < key; });
  // 70000 lands on 79757, the first id not below it, so equality is still tested.
  if (it == std::end(kWordStrings) || it->id != id) return {};
  return it->text;
}

}  // namespace planhost
