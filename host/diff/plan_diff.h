// host/diff (libplandocument): two versions of a plan, and what changed.
// Comparing two kept plans (host/diff/kept_plan.h): the properties by key,
// the summary section's record, and the records of every other section
// matched by their "Unique ID" (a record without one, such as the empty
// record of a gap in the numbering, or one whose id an earlier record has,
// is matched with none; an assignment by its id without the bit its
// generation shows it with). Fields are matched by key, so that plans of two
// generations compare: the fields that both catalogues carry are compared,
// and those only one carries are named once per section as not comparable.
//
// Values are compared typed, as the JSON view writes them, and reported so
// ("\"Design\"", 8, null); a duration whose estimate mark alone changed
// ("8 hrs?" to "8 hrs") is a change of its mark, not of its value. GUIDs are
// compared only when asked for. In the tasks, the links their "Unique ID Predecessors" lists
// name are compared as links, not as the field (nor "Unique ID Successors", their
// mirror); a task that moved in the outline is reported once as a move of
// its ID, outline number and outline level (its WBS code, which the user
// may set, is compared as a field); a field that shows each plan its own
// file name (a record's "Project") is no change; and a task's name is compared
// without what the outline adds to it: the indent, and in the oldest
// generation the outline number before it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/diff/kept_plan.h"

namespace planhost {

// A value, property or field, by key: its old and new JSON forms (one of
// them empty for a property added or removed).
struct ValueChange {
  std::string key;
  std::string oldValue, newValue;
  // Whether each side's display text carries the estimate mark, when they differ.
  bool markChanged = false;
  bool oldEstimated = false, newEstimated = false;
};

// A record named by its unique id and its name (a JSON string).
struct RowMention {
  int64_t uniqueId = 0;
  std::string name;
};

// A task's place in the outline, old and new: ID, outline number, outline level.
struct OutlineMove {
  std::string oldId, newId;
  std::string oldNumber, newNumber;
  std::string oldLevel, newLevel;
};

struct RowChange {
  RowMention row;
  bool moved = false;
  OutlineMove move;
  // Most significant first: the name, start, finish, duration and % complete,
  // then the others in the new catalogue's order.
  std::vector<ValueChange> fields;
};

struct SectionDiff {
  std::string name;
  bool inOld = false, inNew = false;
  // False when a side's catalogue has no "Unique ID": its records are not compared.
  bool matched = true;
  std::vector<ValueChange> recordChanges;  // the summary section's one record
  std::vector<RowMention> added, removed;  // by unique id
  std::vector<RowChange> changed;          // by unique id
  std::vector<std::string> oldOnlyFields, newOnlyFields;

  bool Changed() const {
    return !recordChanges.empty() || !added.empty() || !removed.empty() || !changed.empty();
  }
};

// A link between two tasks, by their unique ids. Its type and lag ("FS+8
// hrs") are shown only by the oldest generation: a link whose type or lag
// changed is a changed link; when a side does not show them they are not
// compared.
struct LinkChange {
  RowMention predecessor, successor;
  std::string oldType, newType;
};

struct PlanSide {
  std::string file;
  uint16_t formatId = 0;
  std::string formatName;
};

// Records added, removed and changed, of a section.
struct RowCounts {
  size_t added = 0, removed = 0, changed = 0;
};

struct PlanDiff {
  PlanSide oldPlan, newPlan;
  bool propertiesCompared = true, linksCompared = true;
  std::vector<ValueChange> propertiesAdded, propertiesRemoved, propertiesChanged;
  std::vector<SectionDiff> sections;  // the old plan's sections in order, then the new plan's others
  std::vector<LinkChange> linksAdded, linksRemoved, linksChanged;

  // No value differs (fields that are not comparable are no difference).
  bool Same() const;
  // Anything to report: a difference, or a field that could not be compared.
  bool Empty() const;
  // The counts of the section named (any case); zero when it was not compared.
  RowCounts CountsOf(std::string_view section) const;
};

// The fields of the schedule, as --fields schedule names them: the links
// between tasks by kLinksField.
inline constexpr std::string_view kLinksField = "links";
inline constexpr std::string_view kScheduleFields[] = {"Start", "Finish", "Duration", "% Complete",
                                                      kLinksField, "Work", "Cost"};

struct DiffOptions {
  // The parts to compare, by name in any case: "properties", "links", or a
  // section's name; empty for all.
  std::vector<std::string> parts{};
  // The fields to compare, by key ("links" for the links, "ID" for a task's
  // move in the outline); empty for all.
  std::vector<std::string> fields{};
  // Fields not to compare, by key ("links" for the links).
  std::vector<std::string> ignored{};
  // Compare the GUID fields too, which differ between copies of a plan.
  bool guids = false;
};

PlanDiff ComparePlans(const KeptPlan& oldPlan, const KeptPlan& newPlan, const DiffOptions& options = {});

}  // namespace planhost
