// Two versions of a plan, and what changed: versions built from the example
// plan with one edit each, read through the filter and compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/example_plan.h"
#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "host/diff/diff_report.h"
#include "host/diff/kept_plan.h"
#include "host/diff/plan_diff.h"
#include "host/document/read_document.h"
#include "planfilter/generation_traits.h"
#include "tests/support/recording_host.h"

namespace planhost {
namespace {

using planfixtures::ExampleLinks;
using planfixtures::ExampleTasks;
using planfixtures::LinkTableSpec;
using planfixtures::TaskTablePlan;

// The plan is gathered while the document streams into the keeper, and the stream is closed before
// the plan is handed on. File name, format id and format name are set here, after the run, because
// the report's OLD and NEW lines print them. The open status is checked with EXPECT, since ASSERT
// cannot be used in a function that returns a value; after a failed open the caller still gets a
// plan and goes on with it.
KeptPlan Keep(const std::vector<uint8_t>& bytes, uint16_t fileId, const std::string& name) {
  HostStream* document = OpenDocumentMemory(bytes, "/plans/" + name);
  PlanKeeper keeper;
  const DocumentRun run = StreamDocument(planfilter_test::Filter(), document, fileId, keeper);
  CloseStream(document);
  EXPECT_EQ(run.openStatus, kOpenOk) << name;
  keeper.plan.file = name;
  keeper.plan.formatId = fileId;
  keeper.plan.formatName = FormatName(fileId);
  // A member of a local is not moved on return by itself, so without the move the whole plan would
  // be copied.
  return std::move(keeper.plan);
}

// A version of the example plan.
struct Version {
  // The defaults are the unedited example, so Version() is the baseline of a comparison and a test
  // changes only the members it is about.
  TaskTablePlan tasks = ExampleTasks();
  LinkTableSpec links = ExampleLinks();
  std::string title = "Example plan";

  // The bytes are built anew at each call, so an edit made after a call shows only in the next
  // one. The file id comes from the task table, which lets a test switch the generation by
  // replacing tasks alone.
  KeptPlan Kept(const std::string& name) const {
    return Keep(planfixtures::ExamplePlan(tasks, links, title).Bytes(), tasks.fileId, name);
  }
};

// The writer hands its report over in pieces. They are joined first, so that a searched part may
// span several pieces or lines.
std::string Text(const PlanDiff& diff) {
  std::string text;
  WriteDiffText(diff, [&text](std::string_view piece) { text += piece; });
  return text;
}

std::string Json(const PlanDiff& diff) {
  std::string text;
  WriteDiffJson(diff, [&text](std::string_view piece) { text += piece; });
  return text;
}

// The search resumes one character after the start of a match, so overlapping matches count too:
// two line ends in a row are found twice in a run of three.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Each string in shown must occur exactly once and each in notShown not at all. A shown string may
// span several lines, which ties a change to the record it stands under, and leading spaces and
// line ends are part of the match.
struct EditCase {
  const char* what;
  std::function<void(Version&)> edit;
  std::vector<std::string> shown;     // lines of the text report
  std::vector<std::string> notShown;  // parts it must not hold
};

TEST(PlanDiff, ReportsEachEditOnceWhereItBelongs) {
  const EditCase cases[] = {
      {"a task renamed",
       [](Version& v) { v.tasks.tasks[2].name = u"Peer review"; },
       {"  ~ Task 3 \"Peer review\"\n      Task Name: \"Review\" \xE2\x86\x92 \"Peer review\"\n"},
       {"moved:", "  ~ Task 1 ", "  ~ Task 2 ", "Links"}},
      {"a task moved up a level: one move, not a change of its name's indent",
       [](Version& v) { v.tasks.tasks[2].AtLevel(1); },
       {"  ~ Task 3 \"Review\"\n      moved: ID 3, outline \"1.2\" \xE2\x86\x92 \"2\", level 2 \xE2\x86\x92 1\n"
        "      WBS: \"1.2\" \xE2\x86\x92 \"2\"\n  ~ Task 4 ",
        "  ~ Task 4 \"Build\"\n      moved: ID 4, outline \"2\" \xE2\x86\x92 \"3\", level 1\n"},
       {"Task Name:", "Outline Number:", "      ID:"}},
      {"a task deleted with its link",
       [](Version& v) {
         // Task 5 and the link 4 to 5 go together, so the plan stays consistent. Task 4 loses its
         // successor by this, yet it must not be listed as changed: the loss is reported once,
         // under Links.
         v.tasks.tasks.pop_back();
         v.links.links.pop_back();
       },
       {"  - Task 5 \"Launch\"\n", "\nLinks\n  - Link 4 \xE2\x86\x92 5 (\"Build\" \xE2\x86\x92 \"Launch\")\n"},
       {"Successors:", "Predecessors:", "  ~ Task 4 "}},
      {"a task added",
       [](Version& v) {
         // The new task is a full copy of task 5. Only the unique id and the name are replaced,
         // and without the new id the plan would hold two tasks numbered 5.
         v.tasks.tasks.push_back(v.tasks.tasks.back());
         v.tasks.tasks.back().uniqueId = 6;
         v.tasks.tasks.back().name = u"Handover";
       },
       {"  + Task 6 \"Handover\"\n"},
       {"  - Task", "  ~ Task", "Links"}},
      {"a link added: once as a link, not as the fields that list it",
       [](Version& v) { v.links.links.push_back({3, 4}); },
       {"\nLinks\n  + Link 3 \xE2\x86\x92 4 (\"Review\" \xE2\x86\x92 \"Build\")\n"},
       {"Predecessors", "Successors", "\nTasks\n"}},
      {"a link's type and lag changed: a bare id is finish to start without lag",
       [](Version& v) {
         // Type 3 is shown as SS. The old side of the same line reads FS although the unedited
         // link is listed as a bare id.
         v.links.links[0].type = 3;
         // A lag of 4800 is shown as 8 hrs, which makes 600 units to the hour.
         v.links.links[0].lag = 4800;
       },
       {"\nLinks\n  ~ Link ", ": \"FS\" \xE2\x86\x92 \"SS+8 hrs\"\n"},
       {"  + Link", "  - Link", "\nTasks\n"}},
      {"a resource's assignment removed",
       [](Version& v) { v.tasks.assignments.erase(v.tasks.assignments.begin() + 2); },
       {"\nAssignments\n  - Assignment 1048579 \"Bob Stone: Review\"\n"},
       {"  + Assignment", "\nTasks\n", "\nResources\n"}},
      {"a property changed",
       [](Version& v) { v.title = "Example plan, second draft"; },
       {"\nProperties\n  ~ Title: \"Example plan\" \xE2\x86\x92 \"Example plan, second draft\"\n"},
       {"\nTasks\n", "\nSummary\n"}},
  };
  // The old plan is read once and serves as the old side of every case.
  const KeptPlan oldPlan = Version().Kept("old.mpp");
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh version for each case keeps one edit from carrying over into the next comparison.
    Version edited;
    c.edit(edited);
    const PlanDiff diff = ComparePlans(oldPlan, edited.Kept("new.mpp"));
    EXPECT_FALSE(diff.Same());
    const std::string text = Text(diff);
    // Searching backwards from position 0 can match only at the very start, so this holds just
    // when the two header lines open the report.
    EXPECT_EQ(text.rfind("OLD: old.mpp (Microsoft Project 2010)\nNEW: new.mpp (Microsoft Project 2010)\n", 0), 0u)
        << text;
    // A count of one fails for a missing line and for a change that is reported twice. The second
    // kind matters most for links, which tasks also list in their own fields.
    for (const std::string& line : c.shown) EXPECT_EQ(Count(text, line), 1u) << line << "\n" << text;
    for (const std::string& part : c.notShown) EXPECT_EQ(Count(text, part), 0u) << part << "\n" << text;
  }
}

TEST(PlanDiff, IdenticalPlansReportNothing) {
  // The two file names differ on purpose: a name alone is not a difference.
  const PlanDiff diff = ComparePlans(Version().Kept("old.mpp"), Version().Kept("new.mpp"));
  EXPECT_TRUE(diff.Same());
  // Empty asks for more than Same: there must not even be a note about fields that cannot be
  // compared. The comparison of two generations is Same but not Empty.
  EXPECT_TRUE(diff.Empty());
  // With nothing to report the text form leaves out its header as well, while the JSON form still
  // writes an object that says so.
  EXPECT_EQ(Text(diff), "");
  EXPECT_NE(Json(diff).find("\"same\": true"), std::string::npos);
}

// The 2007 and the 2010 generation of the same plan: the values agree, and
// the fields only the later catalogue has are named once per section.
TEST(PlanDiff, TheSamePlanInTwoGenerationsDiffersOnlyInTheFieldsItCannotCompare) {
  Version older;
  older.tasks = ExampleTasks(kFileIdProject2007);
  const KeptPlan oldPlan = older.Kept("plan.mpp");
  const PlanDiff diff = ComparePlans(oldPlan, Version().Kept("plan.mpp"));
  const std::string text = Text(diff);
  // Fields that exist on one side only do not count as a difference, so the plans are still the
  // same. They do leave something to print, which is why Empty is false.
  EXPECT_TRUE(diff.Same()) << text;
  EXPECT_FALSE(diff.Empty());
  // A blank line before each section, and before the counts.
  EXPECT_EQ(Count(text, "  not comparable, only in NEW: "), Count(text, "\n\n") - 1) << text;
  // The arrow stands between an old and a new value, so none in the text means that no value was
  // reported as changed.
  EXPECT_EQ(Count(text, "\xE2\x86\x92"), 0u) << text;
  EXPECT_EQ(Count(text, "Task Mode"), 1u) << text;
}

// Sections can be left out by name, links and properties too.
TEST(PlanDiff, ComparesOnlyThePartsAskedFor) {
  // One edit each in the properties, the tasks and the links, so that whatever a selection leaves
  // out would have had something to show.
  Version edited;
  edited.title = "Renamed";
  edited.tasks.tasks[0].name = u"Design phase";
  edited.links.links.push_back({3, 4});
  const KeptPlan oldPlan = Version().Kept("old.mpp"), newPlan = edited.Kept("new.mpp");
  // The part is given here as "tasks" and below as "Links", while the report's sections are called
  // Tasks and Links: the case of the letters does not matter.
  const PlanDiff tasksOnly = ComparePlans(oldPlan, newPlan, {.parts = {"tasks"}});
  ASSERT_EQ(tasksOnly.sections.size(), 1u);
  // Only the renamed task 1 counts. Tasks 3 and 4 gain a link, but that does not turn them into
  // changed tasks, even when the links themselves are left out.
  EXPECT_EQ(tasksOnly.sections[0].changed.size(), 1u);
  EXPECT_TRUE(tasksOnly.propertiesChanged.empty());
  EXPECT_TRUE(tasksOnly.linksAdded.empty());
  const PlanDiff linksOnly = ComparePlans(oldPlan, newPlan, {.parts = {"Links"}});
  EXPECT_TRUE(linksOnly.sections.empty());
  EXPECT_EQ(linksOnly.linksAdded.size(), 1u);
  // The verdict covers the parts that were compared, and the added link is enough to make them
  // differ.
  EXPECT_FALSE(linksOnly.Same());
}

// A duration that becomes an estimate keeps its value: the change is of its
// mark alone, and is reported so; a new value with the mark is a change of
// the value, shown with its mark.
TEST(PlanDiff, AChangeOfTheEstimateMarkAloneIsReportedAsSuch) {
  const KeptPlan oldPlan = Version().Kept("old.mpp");
  Version marked;
  // This flag puts the question mark on the duration and leaves the number at 40.
  marked.tasks.tasks[0].flags.push_back(planfixtures::TaskItemFlag::kFlag272);
  const PlanDiff diff = ComparePlans(oldPlan, marked.Kept("new.mpp"));
  const std::string text = Text(diff);
  EXPECT_EQ(Count(text, "      Duration: 40 \xE2\x86\x92 40? (the estimate mark alone)\n"), 1u) << text;
  EXPECT_NE(Json(diff).find("{\"name\": \"Duration\", \"old\": 40, \"new\": 40, "
                            "\"estimated\": {\"old\": false, \"new\": true}}"),
            std::string::npos)
      << Json(diff);

  // The copy already carries the mark, so the old plan now differs from it in both the value and
  // the mark.
  Version longer = marked;
  // At 600 units to the hour, 6 * 4800 = 28800 comes out as 48.
  longer.tasks.tasks[0].Lasting(6 * 4800, 7);
  const std::string changed = Text(ComparePlans(oldPlan, longer.Kept("new.mpp")));
  // The line end right after the new value is part of the match, so the remark about the mark
  // alone must be absent here.
  EXPECT_EQ(Count(changed, "      Duration: 40 \xE2\x86\x92 48?\n"), 1u) << changed;
}

// By default every field but the GUIDs is compared; --fields chooses some
// (schedule: the dates, duration, progress, links, work and cost), --ignore
// leaves some out, and the counts of what changed end the report.
TEST(PlanDiff, ComparesTheFieldsAskedForAndNotThoseIgnored) {
  Version edited;
  edited.tasks.tasks[0].name = u"Design phase";
  // Flipping one bit gives task 2 another GUID and changes nothing else in it, so it may appear
  // only in the case that asks for GUIDs.
  edited.tasks.tasks[1].guid.data4[0] ^= 1;
  edited.tasks.tasks[2].Lasting(3 * 4800, 7);
  edited.links.links.push_back({3, 4});
  const KeptPlan oldPlan = Version().Kept("old.mpp"), newPlan = edited.Kept("new.mpp");
  struct Case {
    const char* what;
    DiffOptions options;
    std::vector<std::string> shown, notShown;
  };
  std::vector<std::string> schedule(std::begin(kScheduleFields), std::end(kScheduleFields));
  // The total of 2 changed tasks is task 1 by its name and task 3 by its duration. Task 2 differs
  // only in its GUID, and task 4 only through the new link, which is counted as a link.
  const Case cases[] = {
      {"everything but the GUIDs", {},
       {"      Task Name: \"Design\" \xE2\x86\x92 \"Design phase\"\n", "  ~ Task 3 \"Review\"\n      Duration: ",
        "\nLinks\n", "\nTasks: 0 added, 0 removed, 2 changed; Resources: 0 added, 0 removed, 0 changed; Assignments: "},
       {"GUID", "  ~ Task 2 "}},
      {"the GUIDs too", {.guids = true}, {"  ~ Task 2 \"Sketches\"\n      GUID: "}, {}},
      {"the schedule", {.fields = schedule},
       {"  ~ Task 3 \"Review\"\n      Duration: ", "\nLinks\n"},
       {"Task Name:", "GUID", "Remaining Duration", "  ~ Task 1 "}},
      {"the duration and the links ignored", {.ignored = {"Duration", "links"}},
       {"      Task Name: "},
       {"      Duration: ", "\nLinks\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = Text(ComparePlans(oldPlan, newPlan, c.options));
    for (const std::string& part : c.shown) EXPECT_EQ(Count(text, part), 1u) << part << "\n" << text;
    // The six spaces before "Duration: " matter: without them a line for Remaining Duration would
    // match as well.
    for (const std::string& part : c.notShown) EXPECT_EQ(Count(text, part), 0u) << part << "\n" << text;
  }
  EXPECT_NE(Json(ComparePlans(oldPlan, newPlan)).find(
                "\"counts\": {\"Tasks\": {\"added\": 0, \"removed\": 0, \"changed\": 2}, "),
            std::string::npos);
}

// The JSON report of every kind of change is one valid JSON object with
// every key, read back by Python's json module.
TEST(PlanDiff, TheJsonReportParsesAndHoldsWhatChanged) {
  // The shell lookup gives a nonzero status when there is no interpreter, and the test is then
  // skipped rather than failed.
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  Version edited;
  // The title and the task name below hold quotes, a line end, a tab and a letter outside ASCII,
  // the characters a JSON writer has to escape or encode correctly.
  edited.title = "A \"plan\"\n";
  edited.tasks.tasks[2].AtLevel(1);
  edited.tasks.tasks[1].name = u"Sketches \u00e9\t\"draft\"";
  edited.tasks.tasks.pop_back();
  // This replaces the whole list. Link 2 to 3 is in the example too and is therefore not reported,
  // 3 to 4 is new, and the example's 1 to 4 and 4 to 5 are gone.
  edited.links.links = {{2, 3}, {3, 4}};
  edited.tasks.assignments.pop_back();
  const std::string json = Json(ComparePlans(Version().Kept("old.mpp"), edited.Kept("new.mpp")));
  // The process id keeps test programs that run at the same time from writing over each other's
  // file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("planfilter-diff-" + std::to_string(getpid()) + ".json");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(file, std::ios::binary) << json;
  // The first assertion that fails ends the script with a nonzero status. Doubled backslashes here
  // reach Python as single ones, so Python itself turns them into the line end, the accented
  // letter and the tab.
  const std::string check =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
      "assert d['same'] is False\n"
      "assert d['properties']['changed']==[{'name':'Title','old':'Example plan','new':'A \"plan\"\\n'}]\n"
      "t=[s for s in d['sections'] if s['name']=='Tasks'][0]\n"
      "assert [r['unique id'] for r in t['removed']]==[5]\n"
      "c={r['unique id']:r for r in t['changed']}\n"
      "assert c[2]['fields'][0]=={'name':'Task Name','old':'Sketches','new':'Sketches \\u00e9\\t\"draft\"'}\n"
      "assert c[3]['moved']=={'old':{'ID':3,'Outline Number':'1.2','Outline Level':2},"
      "'new':{'ID':3,'Outline Number':'2','Outline Level':1}}\n"
      "l=d['links']\n"
      "assert [(x['predecessor']['unique id'],x['successor']['unique id']) for x in l['added']]==[(3,4)]\n"
      "assert sorted((x['predecessor']['unique id'],x['successor']['unique id']) for x in l['removed'])=="
      "[(1,4),(4,5)]\n"
      "a=[s for s in d['sections'] if s['name']=='Assignments'][0]\n"
      "assert [r['unique id'] for r in a['removed']]==[1048580]\n"
      "for s in d['sections']: assert set(s)=={'name','in old','in new','matched','changed fields','added',"
      "'removed','changed','not comparable'}\n";
  const std::filesystem::path script = file.string() + ".py";
  std::ofstream(script) << check;
  // The single quotes keep a temporary directory with spaces in its name as one argument.
  const int status = std::system(("python3 '" + script.string() + "' '" + file.string() + "'").c_str());
  // Both files are removed before the status is checked; a failure prints the JSON, so the file is
  // not needed for it.
  std::filesystem::remove(file);
  std::filesystem::remove(script);
  EXPECT_EQ(status, 0) << json;
}

// Many records: a record costs its value ids, and the distinct values are
// kept once per field.
TEST(KeptSection, KeepsEachDistinctValueOnceAndEveryRecordsValues) {
  KeptSection section;
  section.keys = {"Unique ID", "Name", "Start"};
  // There is one pool for each key, and the pools have to exist before the first record is
  // appended.
  section.pools.resize(3);
  for (int r = 0; r < 1000; ++r) {
    // The remainder by 7 gives 7 distinct names over 1000 records, while the ids are all distinct
    // and the start is the same throughout: hence pool sizes of 1000, 7 and 1.
    const std::string id = std::to_string(r), name = "\"Task " + std::to_string(r % 7) + "\"";
    section.Append({id, name, "\"NA\""});
  }
  EXPECT_EQ(section.pools[0].Size(), 1000u);
  EXPECT_EQ(section.pools[1].Size(), 7u);
  EXPECT_EQ(section.pools[2].Size(), 1u);
  std::vector<uint32_t> ids;
  // The first and the last record, and the two on either side of 128. The ids vector is used again
  // each time, so Decode has to replace what the previous record left in it.
  for (int r : {0, 127, 128, 999}) {
    section.Decode(r, ids);
    EXPECT_EQ(section.Value(0, ids[0]), std::to_string(r));
    EXPECT_EQ(section.Value(1, ids[1]), "\"Task " + std::to_string(r % 7) + "\"");
    EXPECT_EQ(section.Value(2, ids[2]), "\"NA\"");
  }
}

}  // namespace
}  // namespace planhost
