// The plan's page: well-formed XHTML that libxml2 reads, a mark in the Gantt
// chart for each task with dates and of its kind, arrows that join the ends
// the links name, everything within the time axis, and texts escaped.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/edge_case_plans.h"
#include "fixtures/example_plan.h"
#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "host/views/document_replay.h"
#include "host/views/document_selection.h"
#include "host/views/html_writer.h"
#include "planfilter/generation_traits.h"
#include "tests/support/recording_host.h"

namespace planhost {
namespace {

FieldValue TextValue(std::string text) {
  FieldValue value;
  value.kind = FieldValue::Kind::Text;
  value.text = std::move(text);
  return value;
}

FieldValue NumberValue(double number) {
  FieldValue value;
  value.kind = FieldValue::Kind::Number;
  value.number = number;
  return value;
}

FieldValue DateValue(std::string iso) {
  FieldValue value;
  value.kind = FieldValue::Kind::DateTime;
  value.text = std::move(iso);
  return value;
}

FieldValue QuantityValue(double number, std::string unit) {
  FieldValue value;
  value.kind = FieldValue::Kind::Quantity;
  value.number = number;
  value.text = std::move(unit);
  return value;
}

// A task as the table sections give it, by the fields the page reads.
struct TaskSpec {
  int id;
  int uniqueId;
  std::string name;
  int level;
  std::string start, finish;  // ISO, or "NA"
  std::string predecessors;
  bool summary = false, milestone = false;
};

Section TaskSection() {
  Section section;
  section.name = "Tasks";
  for (const char* name : {"ID", "Unique ID", "Task Name", "Outline Level", "Duration", "Start", "Finish",
                           "Unique ID Predecessors", "Summary", "Milestone"})
    section.fields.push_back({name});
  return section;
}

std::vector<FieldValue> TaskRecord(const TaskSpec& task) {
  const auto date = [](const std::string& iso) { return iso == "NA" ? TextValue("NA") : DateValue(iso); };
  return {NumberValue(task.id),
          NumberValue(task.uniqueId),
          TextValue(std::string(4 * static_cast<size_t>(task.level), ' ') + task.name),
          NumberValue(task.level),
          QuantityValue(8, " hrs"),
          date(task.start),
          date(task.finish),
          TextValue(task.predecessors),
          TextValue(task.summary ? "Yes" : "No"),
          TextValue(task.milestone ? "Yes" : "No")};
}

struct AssignmentSpec {
  int taskId;
  std::string resource;
  std::string resourceId;  // empty for an assignment without a resource
};

Document PlanDocument(const std::vector<TaskSpec>& tasks, const std::vector<AssignmentSpec>& assignments = {}) {
  Document document;
  document.file = "plan.mpp";
  Property title;
  title.name = "Title";
  title.value.kind = PropertyValue::Kind::Text;
  title.value.text = "A plan";
  document.properties.push_back(title);
  Section taskSection = TaskSection();
  for (const TaskSpec& task : tasks) taskSection.records.push_back(TaskRecord(task));
  document.sections.push_back(taskSection);
  Section resources;
  resources.name = "Resources";
  resources.fields = {{"ID"}, {"Resource Name"}};
  Section assignmentSection;
  assignmentSection.name = "Assignments";
  assignmentSection.fields = {{"ID"}, {"Task Name"}, {"Resource Name"}, {"Resource ID"}};
  for (const AssignmentSpec& assignment : assignments) {
    assignmentSection.records.push_back({NumberValue(assignment.taskId), TextValue("task"),
                                         TextValue(assignment.resource), TextValue(assignment.resourceId)});
    resources.records.push_back({TextValue(assignment.resourceId), TextValue(assignment.resource)});
  }
  document.sections.push_back(resources);
  document.sections.push_back(assignmentSection);
  return document;
}

std::string PageOf(const Document& document, size_t chunkBytes = HtmlWriter::kChunkBytes) {
  std::string page;
  HtmlWriter writer(document.file, kFileIdProject2010, "Microsoft Project 2010",
                    [&page](std::string_view text) { page += text; }, chunkBytes);
  ReplayDocument(document, writer);
  writer.Flush();
  return page;
}

std::string PageOfPlan(const std::vector<uint8_t>& bytes, uint16_t fileId) {
  std::string page;
  HtmlWriter writer("fixture.mpp", fileId, FormatName(fileId), [&page](std::string_view text) { page += text; });
  HostStream* document = OpenDocumentMemory(bytes, "/plans/fixture.mpp");
  const DocumentRun run = StreamDocument(planfilter_test::Filter(), document, fileId, writer, {});
  CloseStream(document);
  EXPECT_EQ(run.openStatus, kOpenOk);
  writer.Flush();
  return page;
}

// The page as libxml2 reads it; null, with the parser's complaint recorded,
// when it is not well-formed.
struct XmlDocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocumentDeleter>;

XmlDocument Parse(const std::string& page, int options = XML_PARSE_NONET) {
  XmlDocument document(xmlReadMemory(page.data(), static_cast<int>(page.size()), "page.html", "UTF-8", options));
  if (document == nullptr) {
    const xmlError* error = xmlGetLastError();
    ADD_FAILURE() << "not well-formed: " << (error != nullptr ? error->message : "?");
  }
  return document;
}

std::string Attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

std::string TextOf(const xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text(reinterpret_cast<const char*>(content));
  xmlFree(content);
  return text;
}

bool HasClass(const xmlNode* node, const std::string& cls) {
  std::istringstream classes(Attribute(node, "class"));
  for (std::string one; classes >> one;)
    if (one == cls) return true;
  return false;
}

// The elements of this name (and class, when one is given), in document order.
void Collect(const xmlNode* node, const std::string& name, const std::string& cls, std::vector<const xmlNode*>& into) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (name == reinterpret_cast<const char*>(node->name) && (cls.empty() || HasClass(node, cls)))
      into.push_back(node);
    Collect(node->children, name, cls, into);
  }
}

std::vector<const xmlNode*> Elements(const XmlDocument& document, const std::string& name,
                                     const std::string& cls = "") {
  std::vector<const xmlNode*> found;
  Collect(xmlDocGetRootElement(document.get()), name, cls, found);
  return found;
}

std::vector<double> Numbers(const std::string& text) {
  std::vector<double> numbers;
  std::string spaced = text;
  for (char& c : spaced)
    if (c == ',') c = ' ';
  std::istringstream in(spaced);
  for (double number; in >> number;) numbers.push_back(number);
  return numbers;
}

double Number(const xmlNode* node, const char* name) { return std::stod(Attribute(node, name)); }

// A mark's horizontal extent and the row it sits in.
struct Extent {
  double left, right, top, bottom;
};
Extent ExtentOf(const xmlNode* mark) {
  if (std::string(reinterpret_cast<const char*>(mark->name)) == "rect") {
    const double x = Number(mark, "x"), y = Number(mark, "y");
    return {x, x + Number(mark, "width"), y, y + Number(mark, "height")};
  }
  const std::vector<double> points = Numbers(Attribute(mark, "points"));
  Extent extent{INFINITY, -INFINITY, INFINITY, -INFINITY};
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    extent.left = std::min(extent.left, points[i]);
    extent.right = std::max(extent.right, points[i]);
    extent.top = std::min(extent.top, points[i + 1]);
    extent.bottom = std::max(extent.bottom, points[i + 1]);
  }
  return extent;
}

// The chart's marks of every kind, each within the axis's x range and
// inside the chart.
void ExpectMarksWithinTheAxis(const XmlDocument& page) {
  const std::vector<const xmlNode*> axes = Elements(page, "line", "axis");
  ASSERT_EQ(axes.size(), 1u);
  const double from = Number(axes[0], "x1"), to = Number(axes[0], "x2");
  EXPECT_LT(from, to);
  const std::vector<const xmlNode*> charts = Elements(page, "svg");
  ASSERT_EQ(charts.size(), 1u);
  const double width = Number(charts[0], "width"), height = Number(charts[0], "height");
  for (const auto& [name, cls] : {std::pair{"rect", "bar"}, {"polygon", "sum"}, {"polygon", "ms"}}) {
    for (const xmlNode* mark : Elements(page, name, cls)) {
      const Extent extent = ExtentOf(mark);
      EXPECT_GE(extent.left, from) << cls;
      EXPECT_LE(extent.right, to) << cls;
      EXPECT_LE(extent.left, extent.right) << cls;
    }
  }
  for (const xmlNode* link : Elements(page, "polyline", "link")) {
    const Extent extent = ExtentOf(link);
    EXPECT_GE(extent.left, 0);
    EXPECT_LE(extent.right, width);
    EXPECT_LE(extent.bottom, height);
  }
}

constexpr double kRowHeight = 22, kAxisHeight = 40;
size_t RowOf(const Extent& extent) { return static_cast<size_t>((extent.top - kAxisHeight) / kRowHeight); }

TEST(HtmlPage, MarksEachTaskWithDatesByItsKindAndEachLinkByAnArrow) {
  const Document document = PlanDocument({
      {0, 0, "Project", 0, "2024-01-15T00:00:00", "2024-01-26T00:00:00", "", true},
      {1, 1, "Design", 1, "2024-01-15T00:00:00", "2024-01-17T00:00:00", ""},
      {2, 2, "Build", 1, "2024-01-18T00:00:00", "2024-01-24T00:00:00", "1"},
      {3, 5, "Unscheduled", 1, "NA", "NA", "2"},  // no dates, so no mark and no arrow in or out
      {4, 7, "Test", 1, "2024-01-22T00:00:00", "2024-01-26T00:00:00", "2,5"},
      {5, 9, "Launch", 1, "2024-01-26T00:00:00", "2024-01-26T00:00:00", "7", false, true},
  });
  XmlDocument page = Parse(PageOf(document));
  ASSERT_NE(page, nullptr);
  const xmlNode* root = xmlDocGetRootElement(page.get());
  EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "html");
  ASSERT_NE(root->ns, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(root->ns->href), "http://www.w3.org/1999/xhtml");
  EXPECT_TRUE(Elements(page, "script").empty());

  EXPECT_EQ(Elements(page, "rect", "bar").size(), 3u);
  EXPECT_EQ(Elements(page, "polygon", "sum").size(), 1u);
  EXPECT_EQ(Elements(page, "polygon", "ms").size(), 1u);
  // 1 → 2, 2 → 4 and 7 → 9; 5 has no dates.
  EXPECT_EQ(Elements(page, "polyline", "link").size(), 3u);
  ExpectMarksWithinTheAxis(page);

  // The table has a row per task, in the chart's order: each mark sits in
  // the row of its task.
  const std::vector<const xmlNode*> tables = Elements(page, "table", "tasks");
  ASSERT_EQ(tables.size(), 1u);
  std::vector<const xmlNode*> rows;
  Collect(tables[0]->children, "tr", "", rows);
  ASSERT_EQ(rows.size(), 1 + document.sections[0].records.size());  // the heading's row first
  std::vector<size_t> marked;
  for (const auto& [name, cls] : {std::pair{"rect", "bar"}, {"polygon", "sum"}, {"polygon", "ms"}})
    for (const xmlNode* mark : Elements(page, name, cls)) marked.push_back(RowOf(ExtentOf(mark)));
  std::sort(marked.begin(), marked.end());
  EXPECT_EQ(marked, (std::vector<size_t>{0, 1, 2, 4, 5}));
  EXPECT_TRUE(HasClass(rows[1], "s"));  // the summary task's row
}

// An arrow leaves its predecessor's finish and ends at its task's start,
// for the block-table generations' bare unique ids and the oldest
// generation's typed links alike; the type names other ends.
TEST(HtmlPage, ArrowsJoinTheEndsTheLinkTypeNames) {
  struct Case {
    std::string predecessors;
    bool fromFinish, toStart;
  };
  const Case cases[] = {
      {"1", true, true},           {"1FS", true, true},  {"1FS+8 hrs", true, true}, {"1SS", false, true},
      {"1FF-2 days", true, false}, {"1SF", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.predecessors);
    const Document document = PlanDocument({
        {1, 1, "First", 1, "2024-03-04T00:00:00", "2024-03-06T00:00:00", ""},
        {2, 2, "Second", 1, "2024-03-05T00:00:00", "2024-03-12T00:00:00", c.predecessors},
    });
    XmlDocument page = Parse(PageOf(document));
    ASSERT_NE(page, nullptr);
    const std::vector<const xmlNode*> bars = Elements(page, "rect", "bar");
    const std::vector<const xmlNode*> links = Elements(page, "polyline", "link");
    ASSERT_EQ(bars.size(), 2u);
    ASSERT_EQ(links.size(), 1u);
    const Extent first = ExtentOf(bars[0]), second = ExtentOf(bars[1]);
    const std::vector<double> points = Numbers(Attribute(links[0], "points"));
    ASSERT_GE(points.size(), 4u);
    EXPECT_DOUBLE_EQ(points.front(), c.fromFinish ? first.right : first.left);
    EXPECT_DOUBLE_EQ(points[1], (first.top + first.bottom) / 2);
    EXPECT_DOUBLE_EQ(points[points.size() - 2], c.toStart ? second.left : second.right);
    EXPECT_DOUBLE_EQ(points.back(), (second.top + second.bottom) / 2);
    ExpectMarksWithinTheAxis(page);
  }
}

TEST(AxisUnitForSpan, DaysForWeeksWeeksForMonthsMonthsForYears) {
  const std::pair<double, AxisUnit> cases[] = {
      {0, AxisUnit::Days},     {3, AxisUnit::Days},     {42, AxisUnit::Days},     {43, AxisUnit::Weeks},
      {90, AxisUnit::Weeks},   {366, AxisUnit::Weeks},  {367, AxisUnit::Months},  {3650, AxisUnit::Months},
  };
  for (const auto& [days, unit] : cases) EXPECT_EQ(AxisUnitForSpan(days), unit) << days;
}

// The chart's axis takes the unit of the plan's span, with a tick at each
// unit's boundary from the one on or before the first day to the one on or
// after the last.
TEST(HtmlPage, AxisTicksByTheUnitOfThePlansSpan) {
  struct Case {
    std::string start, finish;
    std::string unit;
    size_t ticks;
  };
  const Case cases[] = {
      {"2024-01-15T00:00:00", "2024-01-17T00:00:00", "days", 4},     // 15, 16, 17, 18
      {"2024-01-17T00:00:00", "2024-03-20T00:00:00", "weeks", 11},   // Mondays 15 Jan to 25 Mar
      {"2024-02-10T00:00:00", "2026-01-05T00:00:00", "months", 25},  // 1 Feb 2024 to 1 Feb 2026
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    XmlDocument page = Parse(PageOf(PlanDocument({{1, 1, "Only", 1, c.start, c.finish, ""}})));
    ASSERT_NE(page, nullptr);
    const std::vector<const xmlNode*> charts = Elements(page, "svg");
    ASSERT_EQ(charts.size(), 1u);
    EXPECT_TRUE(HasClass(charts[0], c.unit));
    const std::vector<const xmlNode*> ticks = Elements(page, "path", "tick");
    ASSERT_EQ(ticks.size(), 1u);
    const std::string d = Attribute(ticks[0], "d");
    EXPECT_EQ(static_cast<size_t>(std::count(d.begin(), d.end(), 'M')), c.ticks);
    ExpectMarksWithinTheAxis(page);
  }
}

TEST(AppendHtmlText, EscapesMarkupAndReplacesWhatXmlCannotHold) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"<b> & \"q\" 'a'", "&lt;b&gt; &amp; &quot;q&quot; &#39;a&#39;"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {"bell\x07 nul" + std::string(1, '\0'), "bell\xEF\xBF\xBD nul\xEF\xBF\xBD"},
      {"tab\tline\n", "tab\tline\n"},
      {"not a character \xEF\xBF\xBF", "not a character \xEF\xBF\xBD"},
  };
  for (const auto& [text, html] : cases) {
    std::string out;
    AppendHtmlText(out, text);
    EXPECT_EQ(out, html) << text;
  }
}

// Names reach the page as they are (trimmed), whatever they hold, and the
// page still parses: in the title, the task table and the resources.
TEST(HtmlPage, TextsReadBackFromThePageAsTheyWere) {
  const std::string name = "R&D <phase> \"one\" 'a'";
  Document document = PlanDocument({{1, 1, name, 2, "2024-01-15T00:00:00", "2024-01-16T00:00:00", ""},
                                    {2, 2, "bad \xC3 \x01 bytes", 1, "2024-01-15T00:00:00", "2024-01-16T00:00:00", ""}},
                                   {{1, "Ann & <Bob>", "1"}});
  document.properties[0].value.text = "</title><script>alert(1)</script>";
  XmlDocument page = Parse(PageOf(document));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(Elements(page, "script").empty());
  const std::vector<const xmlNode*> titles = Elements(page, "title");
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(TextOf(titles[0]), "</title><script>alert(1)</script>");

  const std::vector<const xmlNode*> tables = Elements(page, "table", "tasks");
  ASSERT_EQ(tables.size(), 1u);
  std::vector<const xmlNode*> cells;
  Collect(tables[0]->children, "td", "", cells);
  ASSERT_EQ(cells.size(), 2u * 7);  // ID, name, duration, start, finish, predecessors, resources
  EXPECT_EQ(TextOf(cells[1]), name);
  EXPECT_TRUE(HasClass(cells[1], "n2"));  // indented by its outline level
  EXPECT_EQ(TextOf(cells[6]), "Ann & <Bob>");
  EXPECT_EQ(TextOf(cells[8]), "bad \xEF\xBF\xBD \xEF\xBF\xBD bytes");
}

// A task's resources come from the assignments, by the task's ID (which
// need not be its unique id); an assignment without a resource names none.
TEST(HtmlPage, ResourcesOfEachTaskFromTheAssignments) {
  const Document document = PlanDocument(
      {
          {1, 10, "First", 1, "2024-01-15T00:00:00", "2024-01-16T00:00:00", ""},
          {2, 20, "Second", 1, "2024-01-15T00:00:00", "2024-01-16T00:00:00", ""},
          {3, 30, "Third", 1, "2024-01-15T00:00:00", "2024-01-16T00:00:00", ""},
      },
      {{2, "Ann", "1"}, {1, "Unassigned ", ""}, {2, "Bob", "2"}, {3, "Cy", "3"}, {9, "Nobody's", "4"}});
  XmlDocument page = Parse(PageOf(document));
  ASSERT_NE(page, nullptr);
  const std::vector<const xmlNode*> tables = Elements(page, "table", "tasks");
  ASSERT_EQ(tables.size(), 1u);
  std::vector<const xmlNode*> cells;
  Collect(tables[0]->children, "td", "", cells);
  ASSERT_EQ(cells.size(), 3u * 7);
  EXPECT_EQ(TextOf(cells[6]), "");
  EXPECT_EQ(TextOf(cells[13]), "Ann, Bob");
  EXPECT_EQ(TextOf(cells[20]), "Cy");
  // The assignments' own table lists them all.
  EXPECT_EQ(Elements(page, "table", "list").size(), 3u);  // properties, resources, assignments
}

// The table names predecessors by ID beside its ID column, though the plan
// lists them by unique id; the link type and lag stay, and a unique id that
// no task has is shown as it came.
TEST(HtmlPage, PredecessorsShownByTheirTasksIds) {
  const struct {
    std::string list;
    std::string shown;
  } cases[] = {
      {"10", "1"},
      {"10,20", "1,2"},
      {"10FS+8 hrs, 20SS", "1FS+8 hrs, 2SS"},
      {"99", "99"},
      {"", ""},
      {"10,", "1,"},
      {"4294967306", "4294967306"},  // no 32-bit id: not taken as 10 wrapped round
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    const Document document = PlanDocument({
        {1, 10, "First", 1, "2024-01-15T00:00:00", "2024-01-16T00:00:00", ""},
        {2, 20, "Second", 1, "2024-01-15T00:00:00", "2024-01-16T00:00:00", ""},
        {3, 30, "Third", 1, "2024-01-17T00:00:00", "2024-01-18T00:00:00", c.list},
    });
    XmlDocument page = Parse(PageOf(document));
    ASSERT_NE(page, nullptr);
    const std::vector<const xmlNode*> tables = Elements(page, "table", "tasks");
    ASSERT_EQ(tables.size(), 1u);
    std::vector<const xmlNode*> cells;
    Collect(tables[0]->children, "td", "", cells);
    ASSERT_EQ(cells.size(), 3u * 7);  // ID, name, duration, start, finish, predecessors, resources
    EXPECT_EQ(TextOf(cells[19]), c.shown);
  }
}

// Empty records and tasks without dates are rows without marks; a plan of
// no dated task still has a chart of its rows.
TEST(HtmlPage, TasksWithoutDatesHaveNoMark) {
  Document document = PlanDocument({{1, 1, "Undated", 1, "NA", "NA", ""}});
  document.sections[0].records.push_back(std::vector<FieldValue>(10));
  XmlDocument page = Parse(PageOf(document));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(Elements(page, "rect", "bar").empty());
  EXPECT_TRUE(Elements(page, "polygon").empty());
  const std::vector<const xmlNode*> charts = Elements(page, "svg");
  ASSERT_EQ(charts.size(), 1u);
  EXPECT_EQ(Number(charts[0], "height"), kAxisHeight + 2 * kRowHeight);
}

// The page is the same in any chunking, and the parts shown are the
// sections that came: --section Tasks leaves out the resources and the
// assignments, and the resources' column with them.
TEST(HtmlPage, ShowsTheSectionsThatCome) {
  const Document document = PlanDocument({{1, 1, "Only", 1, "2024-01-15T00:00:00", "2024-01-16T00:00:00", ""}},
                                         {{1, "Ann", "1"}});
  const std::string whole = PageOf(document);
  EXPECT_EQ(PageOf(document, 1), whole);
  EXPECT_NE(whole.find("<h2>Resources</h2>"), std::string::npos);

  std::string page;
  HtmlWriter writer("plan.mpp", kFileIdProject2010, "", [&page](std::string_view text) { page += text; });
  SelectingConsumer selecting({.sections = {"tasks"}, .fields = {}}, writer);
  ReplayDocument(document, selecting);
  writer.Flush();
  XmlDocument parsed = Parse(page);
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(page.find("<h2>Resources</h2>"), std::string::npos);
  EXPECT_EQ(page.find("<h2>Assignments</h2>"), std::string::npos);
  EXPECT_EQ(page.find("<th>Resources</th>"), std::string::npos);
  EXPECT_EQ(Elements(parsed, "rect", "bar").size(), 1u);
}

// The pages of plans the project's writers make, read by the filter: every
// dated task marked, its links drawn, all within the axis.
TEST(HtmlPage, PlansOfEveryGeneration) {
  for (const planfixtures::NamedPlanFile& plan : planfixtures::EdgeCasePlansOfEveryGeneration()) {
    SCOPED_TRACE(plan.what);
    const std::string html = PageOfPlan(plan.bytes, plan.fileId);
    XmlDocument page = Parse(html);
    ASSERT_NE(page, nullptr);
    // What the page should show, from the same plan's document.
    HostStream* stream = OpenDocumentMemory(plan.bytes, "/plans/fixture.mpp");
    const DocumentReading reading = ReadDocument(planfilter_test::Filter(), stream, plan.fileId, "fixture.mpp", {});
    CloseStream(stream);
    size_t tasks = 0;
    for (const Section& section : reading.document.sections)
      if (section.name == "Tasks") tasks = section.records.size();
    std::vector<const xmlNode*> rows;
    const std::vector<const xmlNode*> tables = Elements(page, "table", "tasks");
    ASSERT_EQ(tables.size(), 1u);
    Collect(tables[0]->children, "tr", "", rows);
    EXPECT_EQ(rows.size(), tasks + 1);
    const size_t marks = Elements(page, "rect", "bar").size() + Elements(page, "polygon", "sum").size() +
                         Elements(page, "polygon", "ms").size();
    EXPECT_GT(marks, 0u);
    EXPECT_LE(marks, tasks);
    ExpectMarksWithinTheAxis(page);
  }
  // The example's links: Sketches → Review, Design → Build, Build → Launch.
  XmlDocument example = Parse(PageOfPlan(planfixtures::ExamplePlan().Bytes(), planfixtures::kExamplePlanFileId));
  ASSERT_NE(example, nullptr);
  EXPECT_EQ(Elements(example, "polyline", "link").size(), 3u);
  EXPECT_EQ(Elements(example, "rect", "bar").size(), 6u);
}

// The page is valid against its doctype's DTD, read from the machine's XML
// catalog without the network.
TEST(HtmlPage, ValidAgainstItsDtd) {
  if (!std::filesystem::exists("/usr/share/xml/w3c-sgml-lib/schema/dtd/WD-XHTMLplusMathMLplusSVG-20020809"))
    GTEST_SKIP() << "the XHTML plus SVG DTD is not installed (Debian's w3c-sgml-lib)";
  const std::string html = PageOfPlan(planfixtures::ExamplePlan().Bytes(), planfixtures::kExamplePlanFileId);
  XmlDocument page = Parse(html, XML_PARSE_NONET | XML_PARSE_DTDLOAD | XML_PARSE_DTDVALID);
  ASSERT_NE(page, nullptr);
  xmlValidCtxt* context = xmlNewValidCtxt();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(xmlValidateDocument(context, page.get()), 1) << "the page is not valid against its DTD";
  xmlFreeValidCtxt(context);
}

}  // namespace
}  // namespace planhost
