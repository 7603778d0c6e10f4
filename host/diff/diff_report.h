// host/diff (libplandocument): two versions of a plan, and what changed.
// The report of a comparison, as text for a reader or as one JSON object,
// handed to its output in chunks as it is written. Values are shown in
// their typed JSON form ("\"Design\"", 8, null); an estimated one in the text
// with its mark after it ("8?").
//
// The text names the two files, then groups what changed: the properties,
// each section (the summary's fields; a section's records as "+ Task 12
// \"Name\"", "- ...", "~ ..." with each changed field "KEY: OLD → NEW" on a
// line below it), the links, and last the counts of the tasks, resources
// and assignments added, removed and changed. A comparison with nothing to
// report writes nothing.
//
// The JSON object always has every key below, so that a reader can rely on
// them; "same" is whether no value differs:
//   {"old": {"file", "format": {"id", "name"}}, "new": {...}, "same",
//    "properties": {"added": [{"name", "value"}], "removed": [...],
//                   "changed": [{"name", "old", "new"}]},
//    "sections": [{"name", "in old", "in new", "matched",
//                  "changed fields": [{"name", "old", "new"}],
//                  "added": [{"unique id", "name"}], "removed": [...],
//                  "changed": [{"unique id", "name", "moved": null or
//                               {"old": {"ID", "Outline Number", "Outline Level"}, "new": {...}},
//                               "fields": [{"name", "old", "new", and where the estimate
//                                           mark changed "estimated": {"old", "new"}}]}],
//                  "not comparable": {"old only": [KEY...], "new only": [...]}}],
//    "links": {"added": [{"predecessor": {"unique id", "name"}, "successor": {...}, "type"}],
//              "removed": [...], "changed": [{"predecessor", "successor", "old type", "new type"}]},
//    "counts": {"Tasks": {"added", "removed", "changed"}, "Resources": {...}, "Assignments": {...}}}
#pragma once

#include <functional>
#include <string_view>

#include "host/diff/plan_diff.h"

namespace planhost {

using DiffOutput = std::function<void(std::string_view text)>;

void WriteDiffText(const PlanDiff& diff, const DiffOutput& output);
void WriteDiffJson(const PlanDiff& diff, const DiffOutput& output);

}  // namespace planhost
