/*
 * Compares two kept plans and gathers what differs in a PlanDiff: properties by key, section
 * records by unique id, links by the pair of tasks they join. ComparePlans drives it: for each
 * section name found in either plan it pairs the fields by key, indexes both sides by unique id
 * and walks the two indexes in step; the Summary section, a single record, takes a path of its
 * own. Links are read from the task sections in a separate pass at the end. Both walks rely on
 * their lists being sorted and free of duplicates, which IndexedSection and LinksOf see to
 * beforehand. A record is decoded into one value id per field, and the text is then looked up
 * through the section.
 */
#include "host/diff/plan_diff.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "host/document/predecessor_list.h"
#include "host/views/json_text.h"
#include "planfilter/generation_traits.h"

namespace planhost {
namespace {

constexpr std::string_view kUniqueId = "Unique ID";
constexpr std::string_view kPredecessors = kPredecessorsHeading;
constexpr std::string_view kSuccessors = kSuccessorsHeading;
constexpr std::string_view kTaskName = "Task Name";
constexpr std::string_view kResourceName = "Resource Name";
constexpr std::string_view kId = "ID";
constexpr std::string_view kOutlineNumber = "Outline Number";
constexpr std::string_view kOutlineLevel = "Outline Level";
// The fields a reader looks at first, in this order; the others follow them.
constexpr std::string_view kSignificant[] = {kTaskName, kResourceName, "Name", "Start", "Finish", "Duration",
                                             "% Complete"};

// Folds ASCII letters only, whatever the locale; other bytes stay as they are, so non-ASCII
// letters must be identical to match.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// For the names of sections and parts. Field keys are compared exactly instead, in FieldChoice and
// CommonFields.
bool NamedAs(std::string_view name, std::string_view wanted) { return Lower(name) == Lower(wanted); }

// The text inside a JSON string ("\"a\"" gives a), none for null; anything
// else as it is.
std::string_view Inner(std::string_view json) {
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  // Escapes inside are left as written, so the text can be put between quotes again and still be
  // JSON.
  if (json.size() >= 2 && json.front() == '"' && json.back() == '"') return json.substr(1, json.size() - 2);
  if (json == "null") return {};
  return json;
}

// Which fields a comparison looks at.
class FieldChoice {
 public:
  explicit FieldChoice(const DiffOptions& options) : options_(options) {}
  // The order of the tests decides: ignored wins over fields, and a field list wins over the GUID
  // rule. With fields {"Start", "GUID"} the GUID is compared even when guids is false, unless
  // ignored names it too.
  bool Wanted(std::string_view key) const {
    if (Named(options_.ignored, key)) return false;
    if (!options_.fields.empty()) return Named(options_.fields, key);
    // A GUID tells a copy of a plan from another, not an edit.
    return options_.guids || !key.ends_with("GUID");
  }

 private:
  static bool Named(const std::vector<std::string>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  }
  // A reference, so the options must outlive the choice.
  const DiffOptions& options_;
};

// A unique id as written: a whole number, or none (an empty record's "").
std::optional<int64_t> UniqueIdOf(std::string_view json) {
  // At most 18 characters keep the value below 10^18, so the sum built up below cannot overflow an
  // int64_t.
  if (json.empty() || json.size() > 18) return std::nullopt;
  size_t at = json[0] == '-' ? 1 : 0;
  // A lone minus sign is no number.
  if (at == json.size()) return std::nullopt;
  int64_t value = 0;
  for (; at < json.size(); ++at) {
    if (json[at] < '0' || json[at] > '9') return std::nullopt;
    value = value * 10 + (json[at] - '0');
  }
  return json[0] == '-' ? -value : value;
}

// One side's section, with its records by unique id and the fields the
// comparison looks at.
struct IndexedSection {
  // Not owned, and may be null: then each field position stays -1 and the index stays empty. The
  // section must outlive this object.
  const KeptSection* section = nullptr;
  bool legacy = false;  // the oldest generation: a task's name carries its outline number
  long uniqueId = -1, taskName = -1, resourceName = -1, name = -1;
  long id = -1, outlineNumber = -1, outlineLevel = -1, predecessors = -1;
  // Sorted by the id the records match by; the first record of each id.
  struct Entry {
    // The key for sorting, lookup and matching; reports use shown instead.
    int64_t first;  // the id without the bits the generation shows it with
    uint32_t second;  // the record
    int64_t shown;    // the id as shown
  };
  // In ascending order without repeats, as RecordOf's binary search and CompareRecords' walk need
  // it.
  std::vector<Entry> byUniqueId;

  // idBits: what the generation shows the ids with on top of their own bits
  // (an assignment's bit 20 or 21), which the matching leaves out.
  IndexedSection(const KeptSection* kept, bool oldestGeneration, uint32_t idBits = 0)
      : section(kept), legacy(oldestGeneration) {
    if (kept == nullptr) return;
    uniqueId = kept->FieldOf(kUniqueId);
    taskName = kept->FieldOf(kTaskName);
    resourceName = kept->FieldOf(kResourceName);
    name = kept->FieldOf("Name");
    id = kept->FieldOf(kId);
    outlineNumber = kept->FieldOf(kOutlineNumber);
    outlineLevel = kept->FieldOf(kOutlineLevel);
    predecessors = kept->FieldOf(kPredecessors);
    // Without a unique id nothing can be matched. The field positions are already set, and
    // ComparePlans reads uniqueId < 0 as the sign that these records cannot be compared.
    if (uniqueId < 0) return;
    std::vector<uint32_t> ids;
    byUniqueId.reserve(kept->Records());
    for (size_t r = 0; r < kept->Records(); ++r) {
      kept->Decode(r, ids);
      // Records whose id is no whole number stay out of the index, and so out of the comparison of
      // records and of links.
      if (const std::optional<int64_t> uid = UniqueIdOf(kept->Value(uniqueId, ids[uniqueId]))) {
        // The bits are taken off only when all of them are set and the id is not negative. With
        // bit 20 as idBits, 1048581 becomes 5, while a plain 5 stays 5; with idBits 0 nothing
        // changes. The cast comes before the complement so that the mask keeps the upper 32 bits
        // of the id.
        const int64_t own = *uid >= 0 && (*uid & idBits) == idBits ? *uid & ~static_cast<int64_t>(idBits) : *uid;
        byUniqueId.push_back({own, static_cast<uint32_t>(r), *uid});
      }
    }
    // Stability keeps records of equal id in record order, so the erase below leaves the first
    // one. Ids 7, 3, 7 in records 0, 1, 2 give 3 (record 1) and 7 (record 0).
    std::stable_sort(byUniqueId.begin(), byUniqueId.end(),
                     [](const Entry& a, const Entry& b) { return a.first < b.first; });
    byUniqueId.erase(std::unique(byUniqueId.begin(), byUniqueId.end(),
                                 [](const Entry& a, const Entry& b) { return a.first == b.first; }),
                     byUniqueId.end());
  }

  // A field the section lacks reads as empty text, so callers need not test the position first.
  // The ids must come from Decode on this same section.
  std::string_view Value(long field, const std::vector<uint32_t>& ids) const {
    return field < 0 ? std::string_view() : section->Value(field, ids[field]);
  }

  // A task's name as the user reads it: without the outline's indent, nor
  // in the oldest generation the outline number before it.
  std::string TaskNameOf(const std::vector<uint32_t>& ids) const {
    std::string_view text = Inner(Value(taskName, ids));
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const std::string_view number = Inner(Value(outlineNumber, ids));
    // The number goes only when a space follows it: with number "1.2", "1.2 Design" becomes
    // "Design", but with number "1" the name "10 Days" stays whole. The size test also keeps the
    // look at the character after the number within the text.
    if (legacy && !number.empty() && text.size() > number.size() && text.substr(0, number.size()) == number &&
        text[number.size()] == ' ')
      text.remove_prefix(number.size() + 1);
    return "\"" + std::string(text) + "\"";
  }

  std::string RowName(const std::vector<uint32_t>& ids) const {
    // Having both fields is what marks an assignment here, so this test must come before those for
    // a single field. The inner quotes are dropped and one pair put round the whole, as in "Crane:
    // Design".
    if (resourceName >= 0 && taskName >= 0) {  // an assignment: its resource on its task
      std::string_view resource = Inner(Value(resourceName, ids));
      while (!resource.empty() && resource.back() == ' ') resource.remove_suffix(1);
      // Reached for an empty, blank or null resource name.
      if (resource.empty()) resource = "Unassigned";
      return "\"" + std::string(resource) + ": " + std::string(Inner(TaskNameOf(ids))) + "\"";
    }
    if (taskName >= 0) return TaskNameOf(ids);
    if (resourceName >= 0) return std::string(Value(resourceName, ids));
    if (name >= 0) return std::string(Value(name, ids));
    return "\"\"";
  }

  // Expects an id without the generation's extra bits, since the index is sorted by that form.
  std::optional<uint32_t> RecordOf(int64_t uid) const {
    const auto at = std::lower_bound(byUniqueId.begin(), byUniqueId.end(), uid,
                                     [](const Entry& entry, int64_t wanted) { return entry.first < wanted; });
    if (at == byUniqueId.end() || at->first != uid) return std::nullopt;
    return at->second;
  }

  RowMention Mention(int64_t uid) const {
    // The name stays an empty JSON string when no record has the id, as when a link names a task
    // that the section does not hold.
    RowMention mention{uid, "\"\""};
    if (const std::optional<uint32_t> record = RecordOf(uid)) {
      std::vector<uint32_t> ids;
      section->Decode(*record, ids);
      mention.name = RowName(ids);
    }
    return mention;
  }
};

bool IsLegacy(uint16_t formatId) {
  const GenerationTraits* generation = FindGeneration(formatId);
  // A format that is not found counts as not legacy, so its task names keep any leading number.
  return generation != nullptr && !generation->BlockTableFormat();
}

// The fields both sections carry, old and new, in the order changes are reported.
std::vector<std::pair<size_t, size_t>> CommonFields(const KeptSection& oldSection, const KeptSection& newSection,
                                                    const FieldChoice& choice, SectionDiff& diff) {
  // Pairs of positions, old then new. Old keys ID, Start, Notes against new keys Start, Cost, ID
  // give (1,0) for Start, which is significant, then (0,2) for ID; Cost is noted as new only and
  // Notes as old only.
  std::vector<std::pair<size_t, size_t>> common;
  // By position in the new section: fields placed by the first pass, which the second must not add
  // again.
  std::vector<bool> taken(newSection.keys.size(), false);
  for (const std::string_view key : kSignificant) {
    const long o = oldSection.FieldOf(key), n = newSection.FieldOf(key);
    if (o >= 0 && n >= 0 && choice.Wanted(key)) {
      common.emplace_back(o, n);
      taken[n] = true;
    }
  }
  // By position in the old section: fields whose key the new one has too. Those left unmarked are
  // the old-only ones.
  std::vector<bool> inNew(oldSection.keys.size(), false);
  for (size_t n = 0; n < newSection.keys.size(); ++n) {
    const long o = oldSection.FieldOf(newSection.keys[n]);
    if (o < 0) {
      if (choice.Wanted(newSection.keys[n])) diff.newOnlyFields.push_back(newSection.keys[n]);
      continue;
    }
    inNew[o] = true;
    if (!taken[n] && choice.Wanted(newSection.keys[n])) common.emplace_back(o, n);
  }
  for (size_t o = 0; o < oldSection.keys.size(); ++o)
    if (!inNew[o] && choice.Wanted(oldSection.keys[o])) diff.oldOnlyFields.push_back(oldSection.keys[o]);
  return common;
}

// The fields the comparison of records leaves to others: the links, and
// in the tasks the move and the name.
bool ComparedElsewhere(std::string_view key, bool tasks) {
  // Two matched records can differ in unique id only by the bits their generations show it with,
  // which is no change.
  if (key == kUniqueId || key == kPredecessors || key == kSuccessors) return true;
  // In other sections these keys are ordinary fields and are compared as such.
  return tasks && (key == kId || key == kOutlineNumber || key == kOutlineLevel || key == kTaskName);
}

// ownNames: each plan's file name as a JSON string. A field that shows
// each plan its own file name ("Project") shows no change of the plan.
// A field's change, typed; a change of the estimate mark alone is one of its mark.
std::optional<ValueChange> ChangeOf(std::string_view key, std::string_view oldKept, std::string_view newKept) {
  if (oldKept == newKept) return std::nullopt;
  const MarkedValue oldValue = SplitEstimateMark(oldKept), newValue = SplitEstimateMark(newKept);
  ValueChange change{std::string(key), std::string(oldValue.value), std::string(newValue.value)};
  // The two flags are filled only when the marks differ, so both being false does not mean that
  // neither side has a mark.
  if (oldValue.estimated != newValue.estimated) {
    change.markChanged = true;
    change.oldEstimated = oldValue.estimated;
    change.newEstimated = newValue.estimated;
  }
  return change;
}

void CompareRecords(const IndexedSection& oldSide, const IndexedSection& newSide, bool tasks,
                    const std::vector<std::pair<size_t, size_t>>& common, const std::string (&ownNames)[2],
                    const FieldChoice& choice, SectionDiff& diff) {
  // Both sides must have a section here; ComparePlans passes an empty one for a plan that lacks
  // it.
  const KeptSection& oldSection = *oldSide.section;
  const KeptSection& newSection = *newSide.section;
  std::vector<uint32_t> oldIds, newIds;
  auto o = oldSide.byUniqueId.begin(), n = newSide.byUniqueId.begin();
  // Walks both indexes in step, the smaller id first. Old ids 1, 2, 4 against new ids 2, 3, 4 give
  // 1 removed, 2 compared, 3 added and 4 compared.
  while (o != oldSide.byUniqueId.end() || n != newSide.byUniqueId.end()) {
    if (n == newSide.byUniqueId.end() || (o != oldSide.byUniqueId.end() && o->first < n->first)) {
      oldSection.Decode(o->second, oldIds);
      diff.removed.push_back({o->shown, oldSide.RowName(oldIds)});
      ++o;
      continue;
    }
    // The new side cannot be at its end here, as the branch above would have taken that case.
    if (o == oldSide.byUniqueId.end() || n->first < o->first) {
      newSection.Decode(n->second, newIds);
      diff.added.push_back({n->shown, newSide.RowName(newIds)});
      ++n;
      continue;
    }
    oldSection.Decode(o->second, oldIds);
    newSection.Decode(n->second, newIds);
    RowChange change;
    if (tasks) {
      OutlineMove& move = change.move;
      move.oldId = oldSide.Value(oldSide.id, oldIds);
      move.newId = newSide.Value(newSide.id, newIds);
      move.oldNumber = oldSide.Value(oldSide.outlineNumber, oldIds);
      move.newNumber = newSide.Value(newSide.outlineNumber, newIds);
      move.oldLevel = oldSide.Value(oldSide.outlineLevel, oldIds);
      move.newLevel = newSide.Value(newSide.outlineLevel, newIds);
      // Wanting one of the three fields is enough, and then a difference in whichever of them
      // counts as a move. The move's values are filled in either way, so moved is what tells
      // whether to report them.
      change.moved = (choice.Wanted(kId) || choice.Wanted(kOutlineNumber) || choice.Wanted(kOutlineLevel)) &&
                     (move.oldId != move.newId || move.oldNumber != move.newNumber || move.oldLevel != move.newLevel);
      // Needs the name on both sides, or a missing field would look like a changed name. It is
      // added before the loop so that the name stands first among the changes.
      if (oldSide.taskName >= 0 && newSide.taskName >= 0 && choice.Wanted(kTaskName)) {
        std::string oldName = oldSide.TaskNameOf(oldIds), newName = newSide.TaskNameOf(newIds);
        if (oldName != newName) change.fields.push_back({std::string(kTaskName), std::move(oldName), std::move(newName)});
      }
    }
    for (const auto& [of, nf] : common) {
      const std::string_view oldValue = oldSection.Value(of, oldIds[of]);
      const std::string_view newValue = newSection.Value(nf, newIds[nf]);
      if (oldValue == newValue || ComparedElsewhere(newSection.keys[nf], tasks)) continue;
      // Skipped only when each side holds its own plan's file name; a change from or to another
      // name is still reported.
      if (oldValue == ownNames[0] && newValue == ownNames[1]) continue;
      // ChangeOf returns nothing only for equal texts, which the test above has passed over, so
      // there is a value to take.
      change.fields.push_back(*ChangeOf(newSection.keys[nf], oldValue, newValue));
    }
    if (change.moved || !change.fields.empty()) {
      // The row goes by its new id and name; an old task name is found in the field change.
      change.row = {n->shown, newSide.RowName(newIds)};
      diff.changed.push_back(std::move(change));
    }
    ++o;
    ++n;
  }
}

void CompareSummary(const KeptSection& oldSection, const KeptSection& newSection,
                    const std::vector<std::pair<size_t, size_t>>& common, SectionDiff& diff) {
  std::vector<uint32_t> oldIds, newIds;
  // Only the first record is read. A side without one gives empty values, so each non-empty value
  // of the other side shows as a change.
  const bool hasOld = oldSection.Records() > 0, hasNew = newSection.Records() > 0;
  if (hasOld) oldSection.Decode(0, oldIds);
  if (hasNew) newSection.Decode(0, newIds);
  for (const auto& [of, nf] : common) {
    const std::string oldValue = hasOld ? std::string(oldSection.Value(of, oldIds[of])) : "";
    const std::string newValue = hasNew ? std::string(newSection.Value(nf, newIds[nf])) : "";
    if (oldValue != newValue) diff.recordChanges.push_back({newSection.keys[nf], oldValue, newValue});
  }
}

// The pair of tasks is the link's identity; the type takes no part in sorting or matching.
struct Link {
  int64_t successor, predecessor;
  std::string type;  // "FS+8 hrs", as the list writes it; empty for a bare id
};

// A link's type and lag as a list writes them; a bare id is a link finish
// to start without lag, which the oldest generation writes "FS".
std::string_view KindOf(const Link& link) { return link.type.empty() ? std::string_view("FS") : link.type; }

// The links the tasks' predecessor lists name: "12,15SS", or "7FS+8 hrs,9SS".
std::vector<Link> LinksOf(const IndexedSection& tasks) {
  std::vector<Link> links;
  if (tasks.section == nullptr || tasks.predecessors < 0) return links;
  std::vector<uint32_t> ids;
  for (const auto& [uid, record, shown] : tasks.byUniqueId) {
    tasks.section->Decode(record, ids);
    const int64_t successor = uid;
    // For the task with id 5, a list "12,15SS" gives the links 12 to 5 with no type and 15 to 5
    // with type "SS".
    ForEachPredecessor(Inner(tasks.Value(tasks.predecessors, ids)), [&](const PredecessorEntry& entry) {
      if (entry.hasId) links.push_back({successor, entry.uniqueId, std::string(entry.link)});
    });
  }
  // Stable, so when a list names the same predecessor twice its first entry is the one kept:
  // "12SS,12" leaves the SS link.
  std::stable_sort(links.begin(), links.end(), [](const Link& a, const Link& b) {
    return std::tie(a.successor, a.predecessor) < std::tie(b.successor, b.predecessor);
  });
  links.erase(std::unique(links.begin(), links.end(),
                          [](const Link& a, const Link& b) {
                            return a.successor == b.successor && a.predecessor == b.predecessor;
                          }),
              links.end());
  return links;
}

void CompareLinks(const IndexedSection& oldTasks, const IndexedSection& newTasks, PlanDiff& diff) {
  const std::vector<Link> oldLinks = LinksOf(oldTasks), newLinks = LinksOf(newTasks);
  // Both ends are named from one side: the old plan for a removed link, the new one for an added
  // or changed link.
  const auto change = [](const IndexedSection& side, const Link& link) {
    return LinkChange{side.Mention(link.predecessor), side.Mention(link.successor), "", ""};
  };
  auto o = oldLinks.begin(), n = newLinks.begin();
  while (o != oldLinks.end() || n != newLinks.end()) {
    // When this holds the old list is not at its end: either the new one is, and the loop goes on
    // only while one of them is not, or the second test has checked it.
    const bool oldFirst = n == newLinks.end() ||
                          (o != oldLinks.end() && std::tie(o->successor, o->predecessor) <
                                                      std::tie(n->successor, n->predecessor));
    if (oldFirst) {
      LinkChange removed = change(oldTasks, *o);
      // The type as the list writes it, so empty for a bare id, unlike in a changed link, where
      // KindOf gives "FS".
      removed.oldType = o->type;
      diff.linksRemoved.push_back(std::move(removed));
      ++o;
    } else if (o == oldLinks.end() ||
               std::tie(n->successor, n->predecessor) < std::tie(o->successor, o->predecessor)) {
      LinkChange added = change(newTasks, *n);
      added.newType = n->type;
      diff.linksAdded.push_back(std::move(added));
      ++n;
    } else {
      // A bare 7 against "7FS" is no change; a bare 7 against "7SS" is reported as "FS" to "SS".
      if (KindOf(*o) != KindOf(*n)) {
        LinkChange changed = change(newTasks, *n);
        changed.oldType = KindOf(*o);
        changed.newType = KindOf(*n);
        diff.linksChanged.push_back(std::move(changed));
      }
      ++o;
      ++n;
    }
  }
}

void CompareProperties(const KeptPlan& oldPlan, const KeptPlan& newPlan, PlanDiff& diff) {
  // Keys with their positions, sorted for binary search. The keys are views into the plans' own
  // strings, and the positions lead back to the values, which run parallel to the keys.
  std::vector<std::pair<std::string_view, size_t>> oldKeys, newKeys;
  for (size_t p = 0; p < oldPlan.propertyKeys.size(); ++p) oldKeys.emplace_back(oldPlan.propertyKeys[p], p);
  for (size_t p = 0; p < newPlan.propertyKeys.size(); ++p) newKeys.emplace_back(newPlan.propertyKeys[p], p);
  std::sort(oldKeys.begin(), oldKeys.end());
  std::sort(newKeys.begin(), newKeys.end());
  // Reported in the new plan's order (the old plan's for those removed).
  for (size_t p = 0; p < newPlan.propertyKeys.size(); ++p) {
    const std::string& key = newPlan.propertyKeys[p];
    // Position 0 sorts before or equal to each entry of the same key, so the search lands on the
    // first occurrence if a key is repeated.
    const auto at = std::lower_bound(oldKeys.begin(), oldKeys.end(), std::make_pair(std::string_view(key), size_t{0}));
    if (at == oldKeys.end() || at->first != key) {
      diff.propertiesAdded.push_back({key, "", newPlan.propertyValues[p]});
    } else if (oldPlan.propertyValues[at->second] != newPlan.propertyValues[p]) {
      diff.propertiesChanged.push_back({key, oldPlan.propertyValues[at->second], newPlan.propertyValues[p]});
    }
  }
  for (size_t p = 0; p < oldPlan.propertyKeys.size(); ++p) {
    const std::string& key = oldPlan.propertyKeys[p];
    // Only the presence of the key matters here; changed values were reported in the loop above.
    const auto at = std::lower_bound(newKeys.begin(), newKeys.end(), std::make_pair(std::string_view(key), size_t{0}));
    if (at == newKeys.end() || at->first != key) diff.propertiesRemoved.push_back({key, oldPlan.propertyValues[p], ""});
  }
}

// The first section of that name, or null. The pointer leads into the plan, which must outlive it.
const KeptSection* SectionNamed(const KeptPlan& plan, std::string_view name) {
  for (const KeptSection& section : plan.sections)
    if (NamedAs(section.name, name)) return &section;
  return nullptr;
}

}  // namespace

bool PlanDiff::Same() const {
  if (!propertiesAdded.empty() || !propertiesRemoved.empty() || !propertiesChanged.empty()) return false;
  if (!linksAdded.empty() || !linksRemoved.empty() || !linksChanged.empty()) return false;
  // Looks at records only: a section that one plan lacks, or that could not be matched, makes no
  // difference by itself.
  return std::none_of(sections.begin(), sections.end(), [](const SectionDiff& s) { return s.Changed(); });
}

// Counts records only, so changes in the summary's values, which are kept in recordChanges, do not
// show here.
RowCounts PlanDiff::CountsOf(std::string_view name) const {
  RowCounts counts;
  for (const SectionDiff& section : sections) {
    if (!NamedAs(section.name, name)) continue;
    counts.added += section.added.size();
    counts.removed += section.removed.size();
    counts.changed += section.changed.size();
  }
  return counts;
}

// Stricter than Same: true only when there is also no section left unmatched and no field that
// just one side has.
bool PlanDiff::Empty() const {
  return Same() && std::all_of(sections.begin(), sections.end(), [](const SectionDiff& s) {
           return s.matched && s.oldOnlyFields.empty() && s.newOnlyFields.empty();
         });
}

PlanDiff ComparePlans(const KeptPlan& oldPlan, const KeptPlan& newPlan, const DiffOptions& options) {
  const auto wanted = [&options](std::string_view part) {
    return options.parts.empty() ||
           std::any_of(options.parts.begin(), options.parts.end(), [part](const std::string& p) { return NamedAs(p, part); });
  };
  PlanDiff diff;
  diff.oldPlan = {oldPlan.file, oldPlan.formatId, oldPlan.formatName};
  diff.newPlan = {newPlan.file, newPlan.formatId, newPlan.formatName};
  diff.propertiesCompared = wanted("properties");
  const FieldChoice choice(options);
  // Both choices must allow links: with fields {"Start"} they are left out even when all parts are
  // compared.
  diff.linksCompared = wanted("links") && choice.Wanted(kLinksField);
  if (diff.propertiesCompared) CompareProperties(oldPlan, newPlan, diff);

  // Written as JSON strings, the form that CompareRecords holds them against.
  std::string ownNames[2];
  AppendJsonString(ownNames[0], oldPlan.file);
  AppendJsonString(ownNames[1], newPlan.file);
  // Each section name once, whatever its case, in the spelling met first: "Tasks" and "TASKS" make
  // one entry.
  std::vector<std::string> names;
  for (const KeptPlan* plan : {&oldPlan, &newPlan})
    for (const KeptSection& section : plan->sections)
      if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return NamedAs(n, section.name); }))
        names.push_back(section.name);
  for (const std::string& name : names) {
    if (!wanted(name)) continue;
    const KeptSection* oldSection = SectionNamed(oldPlan, name);
    const KeptSection* newSection = SectionNamed(newPlan, name);
    // A section one plan lacks compares as one without records.
    KeptSection none;
    none.name = name;
    // The name came from one of the plans, so at least one pointer is set. Borrowing the other
    // side's keys makes all fields common: none is reported as one-sided, and the records come out
    // as added or removed.
    none.keys = (oldSection != nullptr ? oldSection : newSection)->keys;
    none.pools.resize(none.keys.size());
    // The reference holds for this pass of the loop only, as the next emplace_back may move the
    // sections.
    SectionDiff& section = diff.sections.emplace_back();
    section.name = name;
    section.inOld = oldSection != nullptr;
    section.inNew = newSection != nullptr;
    const KeptSection& oldKept = oldSection != nullptr ? *oldSection : none;
    const KeptSection& newKept = newSection != nullptr ? *newSection : none;
    const std::vector<std::pair<size_t, size_t>> common = CommonFields(oldKept, newKept, choice, section);
    if (NamedAs(name, "Summary")) {
      CompareSummary(oldKept, newKept, common, section);
      continue;
    }
    const bool assignments = NamedAs(name, "Assignments");
    // Each side takes off its own generation's bits, so the same assignment gets the same key in
    // both.
    const IndexedSection oldSide(&oldKept, IsLegacy(oldPlan.formatId),
                                 assignments ? GenerationTraitsOf(oldPlan.formatId).assignmentIdBits : 0);
    const IndexedSection newSide(&newKept, IsLegacy(newPlan.formatId),
                                 assignments ? GenerationTraitsOf(newPlan.formatId).assignmentIdBits : 0);
    if (oldSide.uniqueId < 0 || newSide.uniqueId < 0) {
      // With no records on either side nothing was left uncompared, so the section still counts as
      // matched.
      section.matched = oldKept.Records() == 0 && newKept.Records() == 0;
      continue;
    }
    CompareRecords(oldSide, newSide, NamedAs(name, "Tasks"), common, ownNames, choice, section);
  }

  if (diff.linksCompared) {
    // Indexed afresh, as links may be asked for without the tasks themselves. A plan without tasks
    // gives a null section and so an empty list of links.
    const IndexedSection oldTasks(SectionNamed(oldPlan, "Tasks"), IsLegacy(oldPlan.formatId));
    const IndexedSection newTasks(SectionNamed(newPlan, "Tasks"), IsLegacy(newPlan.formatId));
    CompareLinks(oldTasks, newTasks, diff);
  }
  return diff;
}

}  // namespace planhost
