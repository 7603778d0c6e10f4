// The plan's page: well-formed XHTML that libxml2 reads, a mark in the Gantt
// chart for each task with dates and of its kind, arrows that join the ends
// the links name, everything within the time axis, and texts escaped.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <memory>
#include <optional>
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
  bool summary = false, milestone = false, critical = false;
  double complete = 0;
  std::string baselineStart = "NA", baselineFinish = "NA";
};

// The task section's fields; the predecessors under the heading given.
Section TaskSection(const char* predecessors = "Predecessors") {
  Section section;
  section.name = "Tasks";
  for (const char* name : {"ID", "Unique ID", "Task Name", "Outline Level", "Duration", "Start", "Finish",
                           predecessors, "Summary", "Milestone", "Critical", "% Complete", "Baseline Start",
                           "Baseline Finish"})
    section.fields.push_back({name});
  return section;
}
constexpr size_t kTaskFields = 14;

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
          TextValue(task.milestone ? "Yes" : "No"),
          TextValue(task.critical ? "Yes" : "No"),
          QuantityValue(task.complete, "%"),
          date(task.baselineStart),
          date(task.baselineFinish)};
}

struct AssignmentSpec {
  int taskId;
  std::string resource;
  std::string resourceId;  // empty for an assignment without a resource
};

Document PlanDocument(const std::vector<TaskSpec>& tasks, const std::vector<AssignmentSpec>& assignments = {},
                      const char* predecessors = "Predecessors") {
  Document document;
  document.file = "plan.mpp";
  Property title;
  title.name = "Title";
  title.value.kind = PropertyValue::Kind::Text;
  title.value.text = "A plan";
  document.properties.push_back(title);
  Section taskSection = TaskSection(predecessors);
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

// The chart's horizontal places are percentages of its width: the tests
// lay it out at these widths, in pixels.
constexpr double kWidths[] = {1000, 300};
// Places are written to a ten-thousandth of a percent: within a hundredth
// of a pixel is the same place.
constexpr double kNear = 0.01;

// A length as written ("12.5%" of a width, or pixels).
double Length(const std::string& value, double width) {
  if (value.empty()) return 0;
  return value.back() == '%' ? std::stod(value) * width / 100 : std::stod(value);
}

bool Named(const xmlNode* node, const char* name) { return std::string(reinterpret_cast<const char*>(node->name)) == name; }

// The viewport a node's coordinates are in: its left edge and width in the
// chart laid out at width, through every nested svg element.
struct Frame {
  double origin, width;
};
Frame FrameOf(const xmlNode* node, double width) {
  const xmlNode* parent = node->parent;
  while (parent != nullptr && parent->type == XML_ELEMENT_NODE && !Named(parent, "svg")) parent = parent->parent;
  if (parent == nullptr || parent->type != XML_ELEMENT_NODE || HasClass(parent, "gantt")) return {0, width};
  const Frame outer = FrameOf(parent, width);
  const std::string ownWidth = Attribute(parent, "width");
  return {outer.origin + Length(Attribute(parent, "x"), outer.width),
          ownWidth.empty() ? outer.width : Length(ownWidth, outer.width)};
}

using Place = std::pair<double, double>;

// The points of a polyline or polygon, or the ends of a line, in the chart.
std::vector<Place> PointsOf(const xmlNode* mark, double width) {
  const Frame frame = FrameOf(mark, width);
  std::vector<Place> places;
  if (Named(mark, "line")) {
    places.push_back({frame.origin + Length(Attribute(mark, "x1"), frame.width), Number(mark, "y1")});
    places.push_back({frame.origin + Length(Attribute(mark, "x2"), frame.width), Number(mark, "y2")});
    return places;
  }
  const std::vector<double> points = Numbers(Attribute(mark, "points"));
  for (size_t i = 0; i + 1 < points.size(); i += 2) places.push_back({frame.origin + points[i], points[i + 1]});
  return places;
}

// A mark's extent in the chart laid out at width.
struct Extent {
  double left, right, top, bottom;
};
Extent ExtentOf(const xmlNode* mark, double width = kWidths[0]) {
  if (Named(mark, "rect")) {
    const Frame frame = FrameOf(mark, width);
    const double x = frame.origin + Length(Attribute(mark, "x"), frame.width), y = Number(mark, "y");
    return {x, x + Length(Attribute(mark, "width"), frame.width), y, y + Number(mark, "height")};
  }
  Extent extent{INFINITY, -INFINITY, INFINITY, -INFINITY};
  for (const auto& [x, y] : PointsOf(mark, width)) {
    extent.left = std::min(extent.left, x);
    extent.right = std::max(extent.right, x);
    extent.top = std::min(extent.top, y);
    extent.bottom = std::max(extent.bottom, y);
  }
  return extent;
}

// A link's route: the points of its pieces in order, each piece beginning
// where the one before it ended.
std::vector<Place> RouteOf(const xmlNode* link, double width) {
  std::vector<const xmlNode*> pieces;
  const auto collect = [&pieces](const auto& self, const xmlNode* node) -> void {
    for (; node != nullptr; node = node->next) {
      if (node->type != XML_ELEMENT_NODE) continue;
      if (Named(node, "polyline") || Named(node, "line")) pieces.push_back(node);
      self(self, node->children);
    }
  };
  collect(collect, link->children);
  std::vector<Place> route;
  for (const xmlNode* piece : pieces) {
    const std::vector<Place> points = PointsOf(piece, width);
    if (!route.empty()) {
      EXPECT_NEAR(points.front().first, route.back().first, kNear) << "a piece begins away from the last one's end";
      EXPECT_NEAR(points.front().second, route.back().second, kNear);
      route.insert(route.end(), points.begin() + 1, points.end());
    } else {
      route = points;
    }
  }
  return route;
}

// The chart's marks of every kind, each within the axis (the chart's
// width) at every width: bars, brackets and baselines wholly, a
// milestone's middle, and a link's ends.
void ExpectMarksWithinTheAxis(const XmlDocument& page) {
  const std::vector<const xmlNode*> axes = Elements(page, "line", "axis");
  ASSERT_EQ(axes.size(), 1u);
  EXPECT_EQ(Attribute(axes[0], "x1"), "0");
  EXPECT_EQ(Attribute(axes[0], "x2"), "100%");
  const std::vector<const xmlNode*> charts = Elements(page, "svg", "gantt");
  ASSERT_EQ(charts.size(), 1u);
  EXPECT_EQ(Attribute(charts[0], "width"), "100%");
  const double height = Number(charts[0], "height");
  for (double width : kWidths) {
    const auto within = [&](double x, const std::string& what) {
      EXPECT_GE(x, -kNear) << what << " at width " << width;
      EXPECT_LE(x, width + kNear) << what << " at width " << width;
    };
    for (const auto& [name, cls] : {std::pair{"rect", "bar"}, {"rect", "sum"}, {"rect", "done"}, {"rect", "base"},
                                    {"line", "baseend"}, {"line", "status"}, {"rect", "weekend"}}) {
      for (const xmlNode* mark : Elements(page, name, cls)) {
        const Extent extent = ExtentOf(mark, width);
        within(extent.left, cls);
        within(extent.right, cls);
        EXPECT_LE(extent.left, extent.right) << cls;
        EXPECT_LE(extent.bottom, height) << cls;
      }
    }
    for (const xmlNode* mark : Elements(page, "polygon", "ms")) {
      const Extent extent = ExtentOf(mark, width);
      within((extent.left + extent.right) / 2, "milestone");
    }
    for (const xmlNode* link : Elements(page, "g", "link")) {
      const std::vector<Place> route = RouteOf(link, width);
      ASSERT_GE(route.size(), 2u);
      within(route.front().first, "link");
      within(route.back().first, "link");
      for (const auto& [x, y] : route) EXPECT_LE(y, height);
    }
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
  EXPECT_EQ(Elements(page, "rect", "sum").size(), 1u);
  EXPECT_EQ(Elements(page, "polygon", "ms").size(), 1u);
  // 1 → 2, 2 → 4 and 7 → 9; 5 has no dates.
  EXPECT_EQ(Elements(page, "g", "link").size(), 3u);
  ExpectMarksWithinTheAxis(page);

  // The table has a row per task, in the chart's order: each mark sits in
  // the row of its task.
  const std::vector<const xmlNode*> tables = Elements(page, "table", "tasks");
  ASSERT_EQ(tables.size(), 1u);
  std::vector<const xmlNode*> rows;
  Collect(tables[0]->children, "tr", "", rows);
  ASSERT_EQ(rows.size(), 1 + document.sections[0].records.size());  // the heading's row first
  std::vector<size_t> marked;
  for (const auto& [name, cls] : {std::pair{"rect", "bar"}, {"rect", "sum"}, {"polygon", "ms"}})
    for (const xmlNode* mark : Elements(page, name, cls)) marked.push_back(RowOf(ExtentOf(mark)));
  std::sort(marked.begin(), marked.end());
  EXPECT_EQ(marked, (std::vector<size_t>{0, 1, 2, 4, 5}));
  EXPECT_TRUE(HasClass(rows[1], "s"));  // the summary task's row
  // The milestone's diamond sits in the middle of its day, the summary's
  // bracket over its days.
  const Extent launch = ExtentOf(Elements(page, "polygon", "ms")[0]);
  const Extent project = ExtentOf(Elements(page, "rect", "sum")[0]);
  const double day = (project.right - project.left) / 12;
  EXPECT_NEAR((launch.left + launch.right) / 2, project.right - day / 2, kNear);
}

// An arrow leaves its predecessor's end that the link's type names,
// outwards (rightwards from a finish, leftwards from a start), and comes
// into its task's end from outside (from the left into a start, from the
// right into a finish), in straight runs across and down, at every width:
// for the block-table generations' bare unique ids, the typed links of the
// oldest generation and either heading; whichever task comes first, and
// whether the ends share a place or not.
TEST(HtmlPage, ArrowsJoinTheEndsTheLinkTypeNames) {
  struct Case {
    size_t row;  // the task whose predecessor list it is
    std::string predecessors;
    size_t predecessorRow;
    bool fromFinish, toStart;
    const char* heading = "Predecessors";
  };
  const Case cases[] = {
      {1, "1", 0, true, true},  // the finish and the start share a place
      {1, "1FS", 0, true, true},
      {2, "1FS+8 hrs", 0, true, true},  // a start before the predecessor's finish
      {1, "1SS", 0, false, true},
      {2, "1FF-2 days", 0, true, false},
      {2, "1SF", 0, false, false},
      {0, "2", 1, true, true},  // from a later row, up
      {0, "3SF", 2, false, false},
      {1, "4SS", 3, false, true},  // from a milestone
      {3, "2FF", 1, true, false},  // into a milestone
      {1, "1SS", 0, false, true, "Unique ID Predecessors"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.predecessors + " " + c.heading);
    std::vector<TaskSpec> tasks = {
        {1, 1, "First", 1, "2024-03-04T00:00:00", "2024-03-06T00:00:00", ""},
        {2, 2, "Second", 1, "2024-03-07T00:00:00", "2024-03-12T00:00:00", ""},
        {3, 3, "Third", 1, "2024-03-05T00:00:00", "2024-03-08T00:00:00", ""},
        {4, 4, "Fourth", 1, "2024-03-13T00:00:00", "2024-03-13T00:00:00", "", false, true},
    };
    tasks[c.row].predecessors = c.predecessors;
    XmlDocument page = Parse(PageOf(PlanDocument(tasks, {}, c.heading)));
    ASSERT_NE(page, nullptr);
    const std::vector<const xmlNode*> links = Elements(page, "g", "link");
    ASSERT_EQ(links.size(), 1u);
    for (double width : kWidths) {
      SCOPED_TRACE(width);
      // A task's ends and its row's middle: a bar's sides, a diamond's middle.
      const auto ends = [&](size_t row) {
        for (const auto& [name, cls] : {std::pair{"rect", "bar"}, {"polygon", "ms"}}) {
          for (const xmlNode* mark : Elements(page, name, cls)) {
            const Extent extent = ExtentOf(mark, width);
            if (RowOf(extent) != row) continue;
            if (Named(mark, "polygon")) {
              const double middle = (extent.left + extent.right) / 2;
              return Extent{middle, middle, extent.top, extent.bottom};
            }
            return extent;
          }
        }
        ADD_FAILURE() << "no mark in row " << row;
        return Extent{};
      };
      const Extent before = ends(c.predecessorRow), after = ends(c.row);
      const std::vector<Place> route = RouteOf(links[0], width);
      ASSERT_GE(route.size(), 4u);
      EXPECT_NEAR(route.front().first, c.fromFinish ? before.right : before.left, kNear);
      EXPECT_NEAR(route.front().second, (before.top + before.bottom) / 2, kNear);
      EXPECT_NEAR(route.back().first, c.toStart ? after.left : after.right, kNear);
      EXPECT_NEAR(route.back().second, (after.top + after.bottom) / 2, kNear);
      EXPECT_EQ(route[1].first > route[0].first, c.fromFinish) << "leaves inwards";
      const Place& last = route.back();
      const Place& beforeLast = route[route.size() - 2];
      EXPECT_EQ(beforeLast.first < last.first, c.toStart) << "comes in from inside";
      EXPECT_DOUBLE_EQ(beforeLast.second, last.second);
      for (size_t p = 1; p < route.size(); ++p)
        EXPECT_TRUE(std::abs(route[p].first - route[p - 1].first) < kNear ||
                    route[p].second == route[p - 1].second)
            << "a slanted piece at point " << p;
    }
    ExpectMarksWithinTheAxis(page);
  }
}

// A date is a whole day: a bar runs from the beginning of its start's day
// to the end of its finish's, whatever time of day the dates carry, so a
// one-day task is one day wide. The axis here is 7 days from Monday 4 March.
TEST(HtmlPage, BarsSpanTheTasksWholeDays) {
  const struct {
    std::string start, finish;
    double firstDay, days;  // from the axis's start
  } cases[] = {
      {"2024-03-05T00:00:00", "2024-03-05T00:00:00", 1, 1},
      {"2024-03-05T08:00:00", "2024-03-05T17:00:00", 1, 1},
      {"2024-03-05T13:00:00", "2024-03-07T09:30:00", 1, 3},
      {"2024-03-04T00:00:00", "2024-03-10T00:00:00", 0, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start + " " + c.finish);
    XmlDocument page = Parse(PageOf(PlanDocument({
        {1, 1, "Week", 1, "2024-03-04T00:00:00", "2024-03-10T00:00:00", ""},
        {2, 2, "Task", 1, c.start, c.finish, ""},
    })));
    ASSERT_NE(page, nullptr);
    const std::vector<const xmlNode*> bars = Elements(page, "rect", "bar");
    ASSERT_EQ(bars.size(), 2u);
    for (double width : kWidths) {
      const double day = width / 7;
      const Extent bar = ExtentOf(bars[1], width);
      EXPECT_NEAR(bar.left, c.firstDay * day, kNear) << width;
      EXPECT_NEAR(bar.right - bar.left, c.days * day, kNear) << width;
    }
  }
}

// The marks that tell a task's state: a critical task's bar (and its
// milestone) in the critical colour, its % complete as a bar within its
// own from its start, its baseline as a bar under it over the baseline's
// days (a lone baseline end as a tick at that day), and the plan's status
// date as a line at the end of its day, from a property or the summary
// section. Tasks without them have none.
TEST(HtmlPage, MarksCriticalTasksProgressBaselinesAndTheStatusDate) {
  std::vector<TaskSpec> tasks = {
      {1, 1, "Done", 1, "2024-03-04T00:00:00", "2024-03-07T00:00:00", ""},
      {2, 2, "Half", 1, "2024-03-05T00:00:00", "2024-03-08T00:00:00", "1"},
      {3, 3, "Plain", 1, "2024-03-05T00:00:00", "2024-03-06T00:00:00", ""},
      {4, 4, "Gate", 1, "2024-03-08T00:00:00", "2024-03-08T00:00:00", "2", false, true},
      {5, 5, "Late start", 1, "2024-03-06T00:00:00", "2024-03-07T00:00:00", ""},
  };
  tasks[0].critical = true, tasks[0].complete = 100;
  tasks[0].baselineStart = "2024-03-04T00:00:00", tasks[0].baselineFinish = "2024-03-05T00:00:00";
  tasks[1].critical = true, tasks[1].complete = 50;
  tasks[3].critical = true;
  tasks[4].baselineStart = "2024-03-05T00:00:00";  // no baseline finish
  // The axis: 4 to 8 March, five days.
  const auto expect = [](const XmlDocument& page, std::optional<double> statusDay) {
    const std::vector<const xmlNode*> bars = Elements(page, "rect", "bar");
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_TRUE(HasClass(bars[0], "crit"));
    EXPECT_TRUE(HasClass(bars[1], "crit"));
    EXPECT_FALSE(HasClass(bars[2], "crit"));
    EXPECT_FALSE(HasClass(bars[3], "crit"));
    const std::vector<const xmlNode*> diamonds = Elements(page, "polygon", "ms");
    ASSERT_EQ(diamonds.size(), 1u);
    EXPECT_TRUE(HasClass(diamonds[0], "crit"));
    // Both ends critical: the link between them is too.
    const std::vector<const xmlNode*> links = Elements(page, "g", "link");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_TRUE(HasClass(links[0], "crit"));

    const double width = kWidths[0], day = width / 5;
    const std::vector<const xmlNode*> done = Elements(page, "rect", "done");
    ASSERT_EQ(done.size(), 2u);
    for (size_t d = 0; d < done.size(); ++d) {
      const Extent progress = ExtentOf(done[d], width), bar = ExtentOf(bars[d], width);
      EXPECT_NEAR(progress.left, bar.left, kNear);
      EXPECT_NEAR(progress.right - progress.left, (bar.right - bar.left) * (d == 0 ? 1 : 0.5), kNear);
      EXPECT_GT(progress.top, bar.top);
      EXPECT_LT(progress.bottom, bar.bottom);
    }
    const std::vector<const xmlNode*> baselines = Elements(page, "rect", "base");
    ASSERT_EQ(baselines.size(), 1u);
    const Extent baseline = ExtentOf(baselines[0], width);
    EXPECT_NEAR(baseline.left, 0, kNear);
    EXPECT_NEAR(baseline.right, 2 * day, kNear);
    EXPECT_EQ(RowOf(baseline), 0u);
    const std::vector<const xmlNode*> ticks = Elements(page, "line", "baseend");
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_NEAR(ExtentOf(ticks[0], width).left, day, kNear);
    EXPECT_EQ(RowOf(ExtentOf(ticks[0], width)), 4u);

    const std::vector<const xmlNode*> status = Elements(page, "line", "status");
    ASSERT_EQ(status.size(), statusDay ? 1u : 0u);
    if (statusDay) {
      EXPECT_NEAR(ExtentOf(status[0], width).left, *statusDay * day, kNear);
    }
    ExpectMarksWithinTheAxis(page);
  };
  {
    SCOPED_TRACE("no status date");
    XmlDocument page = Parse(PageOf(PlanDocument(tasks)));
    ASSERT_NE(page, nullptr);
    expect(page, std::nullopt);
  }
  {
    SCOPED_TRACE("a status date property");
    Document document = PlanDocument(tasks);
    Property status;
    status.name = "Status Date";
    status.value.kind = PropertyValue::Kind::DateTime;
    status.value.text = "2024-03-06T17:00:00Z";
    document.properties.push_back(status);
    XmlDocument page = Parse(PageOf(document));
    ASSERT_NE(page, nullptr);
    expect(page, 3);  // the end of 6 March
  }
  {
    SCOPED_TRACE("a status date in the summary section");
    Document document = PlanDocument(tasks);
    Section summary;
    summary.name = "Summary";
    summary.fields = {{"Scheduled Start"}, {"Status Date"}};
    summary.records.push_back({TextValue("Mon 04/03/24"), DateValue("2024-03-04T00:00:00")});
    document.sections.insert(document.sections.begin(), summary);
    XmlDocument page = Parse(PageOf(document));
    ASSERT_NE(page, nullptr);
    expect(page, 1);
  }
}

// At day scale each weekend is shaded over its Saturday and Sunday (or the
// part of it the axis holds); at week scale too, but shown only from the
// zoom where days are seen; at month scale, none.
TEST(HtmlPage, WeekendsShadedAtDayScale) {
  const struct {
    std::string start, finish;
    size_t days;  // the axis's
    size_t weekends;
    double firstWeekendDay, firstWeekendDays;  // from the axis's start
    bool zoomed = false;
  } cases[] = {
      {"2024-03-06T00:00:00", "2024-03-19T00:00:00", 14, 2, 3, 2},  // Wednesday to Tuesday, two weekends
      {"2024-03-10T00:00:00", "2024-03-16T00:00:00", 7, 2, 0, 1},   // a Sunday to a Saturday
      {"2024-03-04T00:00:00", "2024-03-08T00:00:00", 5, 0, 0, 0},   // Monday to Friday
      {"2024-03-04T00:00:00", "2024-05-08T00:00:00", 7 * 10, 10, 5, 2, true},  // weeks, from a Monday
      {"2024-03-04T00:00:00", "2025-05-08T00:00:00", 0, 0, 0, 0},  // months
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start + " " + c.finish);
    const std::string html = PageOf(PlanDocument({{1, 1, "Only", 1, c.start, c.finish, ""}}));
    XmlDocument page = Parse(html);
    ASSERT_NE(page, nullptr);
    const std::vector<const xmlNode*> weekends = Elements(page, "rect", "weekend");
    ASSERT_EQ(weekends.size(), c.weekends);
    EXPECT_EQ(Elements(page, "rect", "zoomed").size(), c.zoomed ? c.weekends : 0);
    if (c.zoomed) {
      EXPECT_NE(html.find(".weekend.zoomed{display:none}"), std::string::npos);
      EXPECT_NE(html.find("#zoom4:target~div.plan .weekend.zoomed{display:inline}"), std::string::npos);
      EXPECT_EQ(html.find("#zoom2:target~div.plan .weekend.zoomed"), std::string::npos);
    }
    if (weekends.empty()) continue;
    const double day = kWidths[0] / static_cast<double>(c.days);
    const Extent first = ExtentOf(weekends[0]);
    EXPECT_NEAR(first.left, c.firstWeekendDay * day, kNear);
    EXPECT_NEAR(first.right - first.left, c.firstWeekendDays * day, kNear);
    for (const xmlNode* weekend : weekends) {
      EXPECT_EQ(Number(weekend, "y"), kAxisHeight);
      EXPECT_EQ(ExtentOf(weekend).bottom, kAxisHeight + kRowHeight);  // the chart's one row
    }
    ExpectMarksWithinTheAxis(page);
  }
}

// The chart takes the width it is given and is never narrower than its
// labels; each zoom link names an anchor of the page, before the chart, and
// the style widens the chart while it is the target.
TEST(HtmlPage, ChartFitsItsWidthAndZoomsByAnchors) {
  const std::string html = PageOf(PlanDocument({{1, 1, "Only", 1, "2024-03-04T00:00:00", "2024-03-08T00:00:00", ""}}));
  XmlDocument page = Parse(html);
  ASSERT_NE(page, nullptr);
  const std::vector<const xmlNode*> charts = Elements(page, "svg", "gantt");
  ASSERT_EQ(charts.size(), 1u);
  EXPECT_EQ(Attribute(charts[0], "width"), "100%");
  EXPECT_EQ(Attribute(charts[0], "viewBox"), "");
  EXPECT_EQ(Attribute(charts[0], "style"), "--axis-width:90px");  // five days' labels
  std::vector<const xmlNode*> zooms;
  for (const xmlNode* paragraph : Elements(page, "p", "zoom")) Collect(paragraph->children, "a", "", zooms);
  ASSERT_EQ(zooms.size(), 4u);
  for (size_t z = 0; z < zooms.size(); ++z) {
    const std::string target = Attribute(zooms[z], "href");
    ASSERT_EQ(target.front(), '#');
    const size_t anchor = html.find("<div class=\"zoomto\" id=\"" + target.substr(1) + "\">");
    EXPECT_NE(anchor, std::string::npos) << target;
    EXPECT_LT(anchor, html.find("<div class=\"plan\">")) << target;
    if (z > 0) {  // "fit" is no zoom
      EXPECT_NE(html.find(target + ":target~div.plan svg.gantt{width:"), std::string::npos) << target;
    }
  }
}

// The properties table lists the properties that hold a value: empty and
// blank texts and empty lists are left out, and a plan with none says so.
TEST(HtmlPage, PropertiesWithoutValuesLeftOut) {
  const auto property = [](std::string name, PropertyValue::Kind kind, std::string text = "",
                           std::vector<std::string> items = {}) {
    Property p;
    p.name = std::move(name);
    p.value.kind = kind;
    p.value.text = std::move(text);
    p.value.items = std::move(items);
    return p;
  };
  const auto headings = [](const XmlDocument& page) {
    std::vector<std::string> shown;
    for (const xmlNode* table : Elements(page, "table", "list")) {
      std::vector<const xmlNode*> cells;
      Collect(table->children, "th", "", cells);
      for (const xmlNode* cell : cells) shown.push_back(TextOf(cell));
      break;  // the properties' table comes first
    }
    return shown;
  };
  Document document = PlanDocument({{1, 1, "Only", 1, "2024-03-04T00:00:00", "2024-03-08T00:00:00", ""}});
  document.properties = {
      property("Title", PropertyValue::Kind::Text, "A plan"),
      property("Manager", PropertyValue::Kind::Text, ""),
      property("Company", PropertyValue::Kind::Text, "  "),
      property("Nothing", PropertyValue::Kind::Empty),
      property("Keywords", PropertyValue::Kind::List, "", {}),
      property("Blank keywords", PropertyValue::Kind::List, "", {" ", ""}),
      property("Parts", PropertyValue::Kind::List, "", {"one", "", "two"}),
      property("Revision", PropertyValue::Kind::Integer),
  };
  document.properties.back().value.number = 0;
  XmlDocument page = Parse(PageOf(document));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(headings(page), (std::vector<std::string>{"Title", "Parts", "Revision"}));
  EXPECT_NE(PageOf(document).find("<td>one, two</td>"), std::string::npos);

  document.properties = {property("Manager", PropertyValue::Kind::Text, " ")};
  const std::string none = PageOf(document);
  EXPECT_NE(none.find("<p>The plan has no properties.</p>"), std::string::npos);
  EXPECT_NE(Parse(none), nullptr);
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
// after the last; above the ticks, the month (for months, the year) where
// it begins, and at the first tick unless the next begins within two ticks.
TEST(HtmlPage, AxisTicksByTheUnitOfThePlansSpan) {
  struct Case {
    std::string start, finish;
    std::string unit;
    size_t ticks;
    std::vector<std::string> upper;
  };
  const Case cases[] = {
      {"2024-01-15T00:00:00", "2024-01-17T00:00:00", "days", 4, {"Jan 2024"}},  // 15, 16, 17, 18
      {"2024-01-30T00:00:00", "2024-02-05T00:00:00", "days", 8, {"Feb 2024"}},  // 30, 31, 1, ..., 6
      {"2024-01-17T00:00:00", "2024-03-20T00:00:00", "weeks", 11, {"Jan 2024", "Feb 2024", "Mar 2024"}},
      {"2024-02-10T00:00:00", "2026-01-05T00:00:00", "months", 25, {"2024", "2025", "2026"}},  // 1 Feb 2024 to 1 Feb 2026
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    XmlDocument page = Parse(PageOf(PlanDocument({{1, 1, "Only", 1, c.start, c.finish, ""}})));
    ASSERT_NE(page, nullptr);
    const std::vector<const xmlNode*> charts = Elements(page, "svg", "gantt");
    ASSERT_EQ(charts.size(), 1u);
    EXPECT_TRUE(HasClass(charts[0], c.unit));
    EXPECT_EQ(Elements(page, "line", "tick").size(), c.ticks);
    std::vector<std::string> upper;
    for (const xmlNode* label : Elements(page, "text", "label"))
      if (Attribute(label, "y") == "16") upper.push_back(TextOf(label));
    EXPECT_EQ(upper, c.upper);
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
  document.sections[0].records.push_back(std::vector<FieldValue>(kTaskFields));
  XmlDocument page = Parse(PageOf(document));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(Elements(page, "rect", "bar").empty());
  EXPECT_TRUE(Elements(page, "polygon").empty());
  const std::vector<const xmlNode*> charts = Elements(page, "svg", "gantt");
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
    const size_t marks = Elements(page, "rect", "bar").size() + Elements(page, "rect", "sum").size() +
                         Elements(page, "polygon", "ms").size();
    EXPECT_GT(marks, 0u);
    EXPECT_LE(marks, tasks);
    ExpectMarksWithinTheAxis(page);
  }
  // The example's links: Sketches → Review, Design → Build, Build → Launch.
  XmlDocument example = Parse(PageOfPlan(planfixtures::ExamplePlan().Bytes(), planfixtures::kExamplePlanFileId));
  ASSERT_NE(example, nullptr);
  EXPECT_EQ(Elements(example, "g", "link").size(), 3u);
  EXPECT_EQ(Elements(example, "rect", "bar").size(), 6u);
}

// The page of a real plan read by the filter. The stream's path is the
// file's own.
std::string PageOfSharedPlan(const std::string& file) {
  uint16_t fileId = 0;
  HostStream* document = planfilter_test::OpenSharedPlan(file, &fileId);
  if (document == nullptr) return {};
  std::string page;
  HtmlWriter writer(file, fileId, FormatName(fileId), [&page](std::string_view text) { page += text; });
  StreamDocument(planfilter_test::Filter(), document, fileId, writer, {});
  CloseStream(document);
  writer.Flush();
  return page;
}

// The text of a child element of an XML export's element.
std::string ChildText(const xmlNode* node, const char* name) {
  for (const xmlNode* child = node->children; child != nullptr; child = child->next)
    if (child->type == XML_ELEMENT_NODE && Named(child, name)) return TextOf(child);
  return {};
}

// The task-links plans draw an arrow for every link of their export, from
// the row of its predecessor to the row of its task; where the plan's
// predecessor lists carry the link's type (the oldest generation's do),
// from the ends the export's type names (0 FF, 1 FS, 2 SF, 3 SS), and
// where they are bare ids, from finish to start.
TEST(HtmlPage, RealPlansDrawEveryLinkOfTheirExport) {
  const std::optional<std::string> folder = planfilter_test::SharedPlansFolder();
  if (!folder) GTEST_SKIP() << "no shared plans folder";
  size_t plans = 0;
  for (const std::string& file : planfilter_test::SharedPlanFiles(*folder + "/task-links")) {
    const size_t generation = file.rfind("-mpp");
    const std::string exportFile = file.substr(0, generation) + "-mspdi.xml";
    if (generation == std::string::npos || !std::filesystem::exists(exportFile)) continue;
    SCOPED_TRACE(file);
    ++plans;
    XmlDocument page = Parse(PageOfSharedPlan(file));
    ASSERT_NE(page, nullptr);
    XmlDocument exported(xmlReadFile(exportFile.c_str(), nullptr, XML_PARSE_NONET));
    ASSERT_NE(exported, nullptr);

    // The page's rows by task ID, and the export's links by the rows they join.
    std::map<std::string, size_t> rowOfId;
    std::vector<const xmlNode*> rows;
    Collect(Elements(page, "table", "tasks")[0]->children, "tr", "", rows);
    bool typed = false;
    for (size_t row = 1; row < rows.size(); ++row) {
      std::vector<const xmlNode*> cells;
      Collect(rows[row]->children, "td", "", cells);
      rowOfId[TextOf(cells[0])] = row - 1;
      const std::string predecessors = TextOf(cells[5]);
      for (const char* type : {"FS", "SS", "FF", "SF"}) typed = typed || predecessors.find(type) != std::string::npos;
    }
    std::map<std::string, std::string> idOfUid;
    std::vector<const xmlNode*> tasks;
    Collect(xmlDocGetRootElement(exported.get()), "Task", "", tasks);
    for (const xmlNode* task : tasks) idOfUid[ChildText(task, "UID")] = ChildText(task, "ID");
    std::multiset<std::tuple<size_t, size_t, int>> expected, drawn;
    for (const xmlNode* task : tasks) {
      std::vector<const xmlNode*> links;
      Collect(task->children, "PredecessorLink", "", links);
      for (const xmlNode* link : links)
        expected.insert({rowOfId[idOfUid[ChildText(link, "PredecessorUID")]], rowOfId[ChildText(task, "ID")],
                         typed ? std::stoi(ChildText(link, "Type")) : 1});
    }
    ASSERT_FALSE(expected.empty());

    // A drawn link's rows from its ends' heights, its type from its ends'
    // places against the bars of those rows.
    std::map<size_t, Extent> bars;
    for (const xmlNode* bar : Elements(page, "rect", "bar")) bars[RowOf(ExtentOf(bar))] = ExtentOf(bar);
    for (const xmlNode* link : Elements(page, "g", "link")) {
      const std::vector<Place> route = RouteOf(link, kWidths[0]);
      const auto row = [](double y) { return static_cast<size_t>((y - kAxisHeight) / kRowHeight); };
      const size_t from = row(route.front().second), to = row(route.back().second);
      ASSERT_TRUE(bars.count(from) && bars.count(to));
      const bool fromFinish = std::abs(route.front().first - bars[from].right) < kNear;
      const bool toFinish = std::abs(route.back().first - bars[to].right) < kNear;
      EXPECT_TRUE(fromFinish || std::abs(route.front().first - bars[from].left) < kNear);
      EXPECT_TRUE(toFinish || std::abs(route.back().first - bars[to].left) < kNear);
      drawn.insert({from, to, fromFinish ? (toFinish ? 0 : 1) : (toFinish ? 2 : 3)});
    }
    EXPECT_EQ(drawn, expected);
  }
  EXPECT_GT(plans, 0u) << "no task-links plan with its export";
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
