/*
 * Two consumers that stand between a document's source and another consumer and narrow what
 * passes. SelectingConsumer lets through the sections and fields asked for; it holds back
 * OpenSection until the first record or the close, when Decide can judge the name and catalogue,
 * and then streams record by record. PopulatedFields drops the fields that have no value in a
 * section, which is known only at the section's end, so it keeps all the section's records until
 * CloseSection. Both pass on a cut Section whose fields line up with the values they send.
 */
#include "host/views/document_selection.h"

#include <algorithm>
#include <utility>

#include "host/document/typed_value.h"
#include "host/views/field_keys.h"

namespace planhost {
namespace {

// Folds only A to Z; other bytes, such as those of accented UTF-8 letters, must match exactly.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::vector<std::string> Unmatched(const std::vector<std::string>& names, const std::vector<bool>& matched) {
  std::vector<std::string> unmatched;
  for (size_t i = 0; i < names.size(); ++i)
    if (!matched[i]) unmatched.push_back(names[i]);
  return unmatched;
}

// A field named twice is shown once, where it was first named.
std::vector<std::string> WithoutRepeats(std::vector<std::string> names) {
  // Record moves each chosen value out of its place, so a field listed twice would find its value
  // already taken the second time. Names are compared exactly, case included.
  std::vector<std::string> once;
  for (std::string& name : names)
    if (std::find(once.begin(), once.end(), name) == once.end()) once.push_back(std::move(name));
  return once;
}

}  // namespace

SelectingConsumer::SelectingConsumer(DocumentSelection selection, DocumentConsumer& target)
    : RelayingConsumer(target),
      selection_{std::move(selection.sections), WithoutRepeats(std::move(selection.fields))},
      sectionMatched_(selection_.sections.size(), false),
      fieldMatched_(selection_.fields.size(), false) {}

void SelectingConsumer::OpenSection() {
  sectionOpen_ = true;
  decided_ = false;
  chosen_ = false;
}

void SelectingConsumer::Decide(const Section& section) {
  decided_ = true;
  // An empty list of sections asks for all of them.
  chosen_ = selection_.sections.empty();
  if (std::find(sectionNames_.begin(), sectionNames_.end(), section.name) == sectionNames_.end())
    sectionNames_.push_back(section.name);
  // Runs through the whole list without stopping at a match, so that "tasks" and "TASKS", both
  // asked for, both count as matched.
  for (size_t i = 0; i < selection_.sections.size(); ++i) {
    if (!EqualIgnoringAsciiCase(section.name, selection_.sections[i])) continue;
    chosen_ = true;
    sectionMatched_[i] = true;
  }
  if (!chosen_) return;
  if (!selection_.fields.empty()) {
    const std::vector<std::string> keys = UniqueFieldKeys(section.fields);
    for (const std::string& key : keys)
      if (fieldKeysMet_.insert(key).second) fieldKeys_.push_back(key);
    cut_ = Section{};
    cut_.name = section.name;
    places_.clear();
    // The outer loop follows the request, so fields come out in the order asked for: with keys ID,
    // Name, Start and a request for Start, ID, places_ becomes 2, 0. Unlike section names, keys
    // must match in case.
    for (size_t i = 0; i < selection_.fields.size(); ++i) {
      for (size_t f = 0; f < keys.size(); ++f) {
        if (keys[f] != selection_.fields[i]) continue;
        fieldMatched_[i] = true;
        places_.push_back(f);
        FieldDefinition field = section.fields[f];
        // The cut field carries its key from the full catalogue, the name it was asked for by.
        field.name = keys[f];
        cut_.fields.push_back(std::move(field));
        break;
      }
    }
    // A section with none of the fields asked for has nothing to write.
    if (cut_.fields.empty()) {
      chosen_ = false;
      return;
    }
  }
  // The target first hears of the section here, so one that is not chosen leaves no open or close
  // behind.
  next_.OpenSection();
}

void SelectingConsumer::Record(const Section& section, std::vector<FieldValue>& values) {
  if (!sectionOpen_) return;
  if (!decided_) Decide(section);
  if (!chosen_) return;
  if (selection_.fields.empty()) return next_.Record(section, values);
  // The catalogue is complete from the first record on: the cut made then holds.
  values_.resize(places_.size());
  for (size_t i = 0; i < places_.size(); ++i) {
    // A short record has no value at some places, and these must be overwritten or the previous
    // record's value could show. With places_ 2, 0 and a record of two values, the first output
    // value is empty and the second is the record's first.
    if (places_[i] < values.size()) values_[i] = std::move(values[places_[i]]);
    else values_[i] = FieldValue{};
  }
  next_.Record(cut_, values_);
}

void SelectingConsumer::CloseSection(const Section& section) {
  if (!sectionOpen_) return;
  if (!decided_) Decide(section);
  sectionOpen_ = false;
  if (!chosen_) return;
  next_.CloseSection(selection_.fields.empty() ? section : cut_);
}

std::vector<std::string> SelectingConsumer::UnmatchedSections() const {
  return Unmatched(selection_.sections, sectionMatched_);
}

// A field found only in sections that were not chosen stays unmatched, as Decide returns before it
// looks at their keys.
std::vector<std::string> SelectingConsumer::UnmatchedFields() const {
  return Unmatched(selection_.fields, fieldMatched_);
}

void PopulatedFields::OpenSection() {
  sectionOpen_ = true;
  records_.clear();
  populated_.clear();
}

void PopulatedFields::Record(const Section& section, std::vector<FieldValue>& values) {
  if (!sectionOpen_) return;
  // Grows with the catalogue and keeps the flags already set.
  if (populated_.size() < section.fields.size()) populated_.resize(section.fields.size(), false);
  // Judged by the typed value, so a value that is present but types to Null does not make its
  // field populated.
  for (size_t f = 0; f < section.fields.size() && f < values.size(); ++f)
    if (!populated_[f] && TypedValueOf(section.fields[f].valueType, values[f]).kind != TypedValue::Kind::Null)
      populated_[f] = true;
  records_.push_back(std::move(values));
}

void PopulatedFields::CloseSection(const Section& section) {
  if (!sectionOpen_) return;
  sectionOpen_ = false;
  next_.OpenSection();
  // Without records no field is populated, and cutting would empty the catalogue; it is passed on
  // whole instead.
  if (records_.empty()) return next_.CloseSection(section);
  // Keys are made from the full catalogue before the cut, so that dropping a field does not change
  // another's key.
  const std::vector<std::string> keys = UniqueFieldKeys(section.fields);
  Section cut;
  cut.name = section.name;
  std::vector<size_t> places;
  for (size_t f = 0; f < section.fields.size(); ++f) {
    // A field beyond populated_ joined the catalogue after the last record and so has no value.
    if (f >= populated_.size() || !populated_[f]) continue;
    places.push_back(f);
    cut.fields.push_back(section.fields[f]);
    cut.fields.back().name = keys[f];
  }
  std::vector<FieldValue> values;
  // If no field is populated, the records still go on, each with no values, so their number is
  // kept.
  for (std::vector<FieldValue>& record : records_) {
    values.resize(places.size());  // again after a consumer that took them
    for (size_t i = 0; i < places.size(); ++i)
      values[i] = places[i] < record.size() ? std::move(record[places[i]]) : FieldValue{};
    record = {};  // its room goes back as it is written
    next_.Record(cut, values);
  }
  records_.clear();
  next_.CloseSection(cut);
}

}  // namespace planhost
