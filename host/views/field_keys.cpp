/*
 * Turns a section's headings into keys that no two of its fields share, in one pass over the
 * catalogue in field order.
 */
#include "host/views/field_keys.h"

#include <map>
#include <set>

namespace planhost {

std::vector<std::string> UniqueFieldKeys(const std::vector<FieldDefinition>& fields) {
  std::vector<std::string> keys;
  keys.reserve(fields.size());
  std::set<std::string, std::less<>> taken = {std::string(kSectionKey)};
  std::map<std::string, int, std::less<>> nextNumber;  // by wanted key: the number its next repeat tries first
  for (size_t f = 0; f < fields.size(); ++f) {
    const std::string wanted = fields[f].name.empty() ? "Field " + std::to_string(f + 1) : fields[f].name;
    std::string key = wanted;
    if (!taken.insert(key).second) {
      // Remembering the next number spares long runs of one heading a restart at 2; the loop still
      // tests, as "A (2)" may be a heading itself.
      int& n = nextNumber.try_emplace(wanted, 2).first->second;
      do key = wanted + " (" + std::to_string(n++) + ")";
      while (!taken.insert(key).second);
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace planhost
