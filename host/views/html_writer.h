// host/views (libplandocument): the plan as a page to look at.
// One self-contained XHTML page (inline CSS, no script, nothing fetched): the
// document's properties; the tasks as a table (ID, name indented by its
// outline level, duration, start, finish, predecessors, and the resources
// that the assignments give the task) beside a Gantt chart in inline SVG
// whose rows line up with the table's; then the resources and the
// assignments, each a table of its most useful fields. The summary section
// and the embedded objects are not shown; the warnings are listed last.
//
// Chart: a task with a start and a finish is a bar over its days, from the
// beginning of its start's day to the end of its finish's (the plans' dates
// are days: a one-day task is a day wide), a summary task ("Summary" Yes) a
// bracket, a milestone ("Milestone" Yes) a diamond in the middle of its
// day; a task without dates has no mark. A critical task ("Critical" Yes)
// is drawn in the critical colour, its % complete as a darker bar within
// its own, and its baseline ("Baseline Start" to "Baseline Finish") as a
// thin bar under it (a lone baseline end as a tick). Each predecessor is an
// arrow from the predecessor to the task, joining the ends the link's type
// names ("7FS+8 hrs", "3SS", "2FF", "4SF"; a bare id is finish-to-start):
// it leaves an end outwards and comes into a start from the left, into a
// finish from the right. Predecessors name tasks by unique id, under the
// heading "Unique ID Predecessors" or "Predecessors". The plan's status date
// (a property or summary field "Status Date") is a line at the end of its
// day. The time axis has a tick per day, week (from Monday) or month, by the
// plan's span (AxisUnitForSpan); weekends are shaded at day scale, and at
// week scale once zoomed in far enough for days to be seen.
//
// The chart fits the width it is given: its horizontal positions are
// percentages of its width, its vertical ones pixels (so that its rows keep
// the table's height), and the shapes that must keep their form (diamonds,
// brackets' ends, arrows' turns) are drawn in pixels inside nested svg
// elements placed at a percentage. It is never narrower than its axis's
// labels need (it scrolls then), and links to the zoom levels' anchors
// ("#zoom2", "#zoom4", "#zoom8") widen it by CSS :target rules alone.
//
// The page is valid against the XHTML 1.1 plus SVG 1.1 DTD, whose internal
// subset unprefixes the SVG elements (so that an HTML parser reads them as
// SVG too), leaves MathML out, and moves aside the four SVG elements whose
// names are XHTML's (a, script, style, title), which the page does not use.
// An HTML parser ends the doctype at the subset's first '>', which opens a
// comment around the rest of it.
//
// The page can be written only once the assignments are known: the writer
// keeps, per task, resource and assignment, the few columns it shows, and
// writes the page at End, a chunk at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/document/document.h"
#include "host/document/document_builder.h"
#include "host/views/chunked_text.h"

namespace planhost {

enum class AxisUnit { Days, Weeks, Months };

// The axis's unit for a plan whose dated tasks span this many days: days up
// to 6 weeks, weeks up to a year, months beyond.
AxisUnit AxisUnitForSpan(double days);

// Appends text as XML character data or an attribute's value: valid UTF-8,
// every character XML 1.0 forbids (controls but tab and line ends,
// U+FFFE, U+FFFF) as U+FFFD, and & < > " ' as references.
void AppendHtmlText(std::string& out, std::string_view text);

class HtmlWriter : public DocumentConsumer, public ChunkedText {
 public:
  HtmlWriter(std::string file, uint16_t formatId, std::string formatName, Output output,
             size_t chunkBytes = kChunkBytes);

  void Properties(std::vector<Property> properties) override;
  void OpenSection() override;
  void Record(const Section& section, std::vector<FieldValue>& values) override;
  void CloseSection(const Section& section) override;
  void Object(const EmbeddedObject& object) override;
  void End(std::vector<Warning> warnings) override;

 private:
  enum class Part { None, Summary, Tasks, Resources, Assignments };
  // A task as the page shows it: its cells' texts, and its dates in days
  // since 1970-01-01 (NaN when it has none).
  // Its baseline's days likewise (each NaN when the plan has none), and its
  // % complete (NaN when it has none).
  struct TaskRow {
    std::string id, name, duration, start, finish, predecessors, resources;
    double startDay, endDay;
    double baselineStartDay, baselineEndDay;
    float complete;
    uint32_t uniqueId = 0;
    uint16_t level = 0;
    bool hasUniqueId = false, summary = false, milestone = false, critical = false;
  };
  // The task fields the page reads, in the order of kTaskKeys.
  enum TaskField : size_t {
    kTaskId, kTaskUniqueId, kTaskName, kTaskOutlineLevel, kTaskDuration, kTaskStart, kTaskFinish,
    kTaskPredecessors, kTaskUniqueIdPredecessors, kTaskSummary, kTaskMilestone, kTaskCritical,
    kTaskComplete, kTaskBaselineStart, kTaskBaselineFinish, kTaskFieldCount
  };
  // A resource's or an assignment's cells, in the order of its part's columns.
  struct Table {
    bool present = false;
    std::vector<std::string> headings;
    std::vector<size_t> places;  // of each column's field in the catalogue
    std::vector<std::vector<std::string>> rows;
  };

  void BeginPart(const Section& section);
  void TaskRecord(const std::vector<FieldValue>& values);
  void AssignmentRecord(const std::vector<FieldValue>& values);
  void WriteHead();
  void WriteProperties();
  void WriteTasks();
  void AppendPredecessorIds(std::string_view list);
  void WriteLegend();
  void WriteChart();
  void WriteLink(size_t from, size_t to, std::string_view type);
  void AppendAt(double day);  // a day's place on the axis, as a percentage of the chart's width
  // A rectangle over days [from, to), and a vertical line at a day; y in pixels.
  void AppendSpan(std::string_view cls, double from, double to, double y, double height);
  void AppendVertical(std::string_view cls, double day, double y1, double y2);
  void WriteTable(const Table& table, std::string_view heading, std::string_view none);
  void WriteWarnings();

  std::string file_;
  uint16_t formatId_;
  std::string formatName_;
  std::vector<Property> properties_;
  std::vector<Warning> warnings_;
  bool ended_ = false;

  bool sectionOpen_ = false;
  bool partKnown_ = false;
  Part part_ = Part::None;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  // The open section's task fields that the page reads; kNone when absent.
  std::array<size_t, kTaskFieldCount> taskPlace_{};
  // The plan's status date in days since 1970-01-01, from a property or the
  // summary section; NaN when it has none.
  double statusDay_ = std::numeric_limits<double>::quiet_NaN();
  // The chart's axis: its first day and its length in days.
  double axisStart_ = 0, axisDays_ = 1;
  size_t summaryStatusDate_ = kNone;
  // The row of each task by its unique id, once the tasks are all known.
  std::unordered_map<uint32_t, uint32_t> rowOfUniqueId_;

  bool tasksPresent_ = false;
  std::vector<TaskRow> tasks_;
  std::unordered_map<uint64_t, uint32_t> rowOfId_;  // task ID → row
  Table resources_, assignments_;
  // The assignment fields that join an assignment to its task and name its resource.
  size_t assignmentTaskId_ = kNone, assignmentResourceName_ = kNone, assignmentResourceId_ = kNone;
  std::string cell_;  // a value's text, before it is kept
};

}  // namespace planhost
