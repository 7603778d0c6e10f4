/*
 * Stores a plan compactly as the document is handed over. PlanKeeper writes a record's values as
 * JSON text into one buffer, and KeptSection interns each in its field's pool and appends the
 * resulting ids as variable-length bytes. Decode turns a record back into ids, which the pools
 * turn into text. Properties are kept beside the sections, and warnings as a count.
 */
#include "host/diff/kept_plan.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "host/views/field_keys.h"
#include "host/views/json_text.h"

namespace planhost {

uint32_t ValuePool::Intern(std::string_view text) {
  // Keeps the table at most half full, so a probe always meets a free slot and ends. The fifth
  // text finds 8 slots, 10 > 8, and doubles them to 16. Sizes must stay powers of two for the
  // mask.
  if ((Size() + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 8 : slots_.size() * 2);
  const size_t mask = slots_.size() - 1;
  for (size_t slot = std::hash<std::string_view>{}(text) & mask;; slot = (slot + 1) & mask) {
    if (slots_[slot] == 0) {
      const auto id = static_cast<uint32_t>(Size());
      bytes_.append(text);
      starts_.push_back(static_cast<uint32_t>(bytes_.size()));
      slots_[slot] = id + 1;
      return id;
    }
    if (Text(slots_[slot] - 1) == text) return slots_[slot] - 1;
  }
}

void ValuePool::Rehash(size_t slots) {
  slots_.assign(slots, 0);
  const size_t mask = slots - 1;
  // The texts are distinct already, so finding a free slot is enough and none are compared.
  for (uint32_t id = 0; id < Size(); ++id) {
    size_t slot = std::hash<std::string_view>{}(Text(id)) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = id + 1;
  }
}

void KeptSection::Append(const std::vector<std::string_view>& values) {
  recordStarts_.push_back(codes_.size());
  for (size_t f = 0; f < pools.size(); ++f) {
    uint32_t id = pools[f].Intern(f < values.size() ? values[f] : std::string_view("null"));
    // The low seven bits go first: id 300 becomes 0xAC (44 with the high bit), then 0x02. Decode
    // gets back 44 + (2 << 7) = 300.
    while (id >= 0x80) {
      codes_.push_back(static_cast<char>((id & 0x7F) | 0x80));
      id >>= 7;
    }
    codes_.push_back(static_cast<char>(id));
  }
}

void KeptSection::Decode(size_t record, std::vector<uint32_t>& ids) const {
  ids.resize(pools.size());
  size_t at = recordStarts_[record];
  for (size_t f = 0; f < pools.size(); ++f) {
    uint32_t id = 0;
    for (unsigned shift = 0;; shift += 7) {
      const auto byte = static_cast<uint8_t>(codes_[at++]);
      id |= static_cast<uint32_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) break;
    }
    ids[f] = id;
  }
}

long KeptSection::FieldOf(std::string_view key) const {
  for (size_t f = 0; f < keys.size(); ++f)
    if (keys[f] == key) return static_cast<long>(f);
  return -1;
}

void PlanKeeper::Properties(std::vector<Property> properties) {
  plan.propertyKeys = PropertyKeys(properties);
  plan.propertyValues.clear();
  for (const Property& property : properties) {
    std::string value;
    AppendJsonPropertyValue(value, property.value);
    plan.propertyValues.push_back(std::move(value));
  }
}

void PlanKeeper::OpenSection() {
  sectionOpen_ = true;
  sectionBegun_ = false;
}

// The section's name and catalogue are complete by its first record or its end.
void PlanKeeper::Begin(const Section& section) {
  if (sectionBegun_) return;
  sectionBegun_ = true;
  KeptSection& kept = plan.sections.emplace_back();
  kept.name = section.name;
  kept.keys = UniqueFieldKeys(section.fields);
  kept.pools.resize(kept.keys.size());
}

void PlanKeeper::Record(const Section& section, std::vector<FieldValue>& values) {
  if (!sectionOpen_) return;
  Begin(section);
  KeptSection& kept = plan.sections.back();
  const size_t fields = std::min(values.size(), kept.keys.size());
  written_.clear();
  ends_.clear();
  for (size_t f = 0; f < fields; ++f) {
    const ValueType type = f < section.fields.size() ? section.fields[f].valueType : ValueType::kText;
    AppendJsonRecordValue(written_, ValueMode::kTyped, type, values[f]);
    // The mark is the display text's; the value is the same with it or without.
    if (type != ValueType::kText && CarriesEstimateMark(values[f])) written_ += kEstimateMark;
    ends_.push_back(written_.size());
  }
  // Views are made only now, because appending to written_ may move its bytes and leave earlier
  // views dangling.
  views_.clear();
  size_t start = 0;
  for (const size_t end : ends_) {
    views_.emplace_back(written_.data() + start, end - start);
    start = end;
  }
  kept.Append(views_);
}

void PlanKeeper::CloseSection(const Section& section) {
  if (!sectionOpen_) return;
  // A section that had no records is first kept here, with its keys and empty pools.
  Begin(section);
  sectionOpen_ = false;
}

void PlanKeeper::End(std::vector<Warning> warnings) { plan.warnings = warnings.size(); }

}  // namespace planhost
