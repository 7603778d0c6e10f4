// host/diff (libplandocument): two versions of a plan, and what changed.
// A plan kept for comparing: its properties, and for each section the keys
// of its fields once and each record's typed values in the form the JSON
// view writes them ("12", "\"Design\"", "8", null), so that two values are
// the same when their strings are; a value whose display text carries the
// estimate mark ("8 hrs?") is kept with kEstimateMark after it ("8?"). Each field keeps the distinct values it
// has met once, and a record is a run of small numbers naming them, so
// that a plan of many records costs little more than its distinct values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/document/document.h"
#include "host/document/document_builder.h"

namespace planhost {

inline constexpr char kEstimateMark = '?';

// A kept value without its estimate mark, and whether it had one. (No JSON
// value ends in the mark.)
struct MarkedValue {
  std::string_view value;
  bool estimated = false;
};
inline MarkedValue SplitEstimateMark(std::string_view kept) {
  if (!kept.empty() && kept.back() == kEstimateMark) return {kept.substr(0, kept.size() - 1), true};
  return {kept, false};
}

// Distinct texts, each numbered from 0 in the order first met.
class ValuePool {
 public:
  uint32_t Intern(std::string_view text);
  std::string_view Text(uint32_t id) const {
    return std::string_view(bytes_).substr(starts_[id], starts_[id + 1] - starts_[id]);
  }
  size_t Size() const { return starts_.size() - 1; }

 private:
  void Rehash(size_t slots);

  std::string bytes_;                  // the texts, one after another
  std::vector<uint32_t> starts_{0};    // text i is bytes_[starts_[i], starts_[i + 1])
  std::vector<uint32_t> slots_;        // open addressing: id + 1, 0 for a free slot
};

struct KeptSection {
  std::string name;
  std::vector<std::string> keys;  // UniqueFieldKeys of the catalogue
  std::vector<ValuePool> pools;   // one per field

  size_t Records() const { return recordStarts_.size(); }
  // The value ids of a record, one per field.
  void Decode(size_t record, std::vector<uint32_t>& ids) const;
  std::string_view Value(size_t field, uint32_t id) const { return pools[field].Text(id); }
  // The field of a key, or -1.
  long FieldOf(std::string_view key) const;

  void Append(const std::vector<std::string_view>& values);

 private:
  std::string codes_;  // each record's ids, 7 bits a byte, the high bit set on all but an id's last byte
  std::vector<uint64_t> recordStarts_;
};

struct KeptPlan {
  std::string file;
  uint16_t formatId = 0;
  std::string formatName;
  std::vector<std::string> propertyKeys;    // PropertyKeys of the properties
  std::vector<std::string> propertyValues;  // each as the JSON view writes it
  std::vector<KeptSection> sections;
  size_t warnings = 0;
};

// Keeps the document handed to it as a KeptPlan.
class PlanKeeper : public DocumentConsumer {
 public:
  void Properties(std::vector<Property> properties) override;
  void OpenSection() override;
  void Record(const Section& section, std::vector<FieldValue>& values) override;
  void CloseSection(const Section& section) override;
  void Object(const EmbeddedObject&) override {}
  void End(std::vector<Warning> warnings) override;

  KeptPlan plan;

 private:
  void Begin(const Section& section);

  bool sectionOpen_ = false;
  bool sectionBegun_ = false;
  std::string written_;                  // the record's values, written one after another
  std::vector<size_t> ends_;             // where each ends in written_
  std::vector<std::string_view> views_;
};

}  // namespace planhost
