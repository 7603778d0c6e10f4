// host/views (libplandocument): the plan as a page to look at.
// One self-contained XHTML page (inline CSS, no script, nothing fetched): the
// document's properties; the tasks as a table (ID, name indented by its
// outline level, duration, start, finish, predecessors, and the resources
// that the assignments give the task) beside a Gantt chart in inline SVG
// whose rows line up with the table's; then the resources and the
// assignments, each a table of its most useful fields. The summary section
// and the embedded objects are not shown; the warnings are listed last.
//
// Chart: a task with a start and a finish is a bar from its start to its
// finish (a finish at midnight is the end of that day: the plans' dates
// carry days), a summary task ("Summary" Yes) a bracket, a milestone
// ("Milestone" Yes) a diamond at its start; a task without dates has no
// mark. Each predecessor is an arrow from the predecessor to the task: of
// the predecessor's finish to the task's start, or for the oldest
// generation's typed links ("7FS+8 hrs", "3SS") from the ends the type
// names. Predecessors name tasks by unique id. The time axis has a tick per
// day, week (from Monday) or month, by the plan's span (AxisUnitForSpan).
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

#include <cstddef>
#include <cstdint>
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
  enum class Part { None, Tasks, Resources, Assignments };
  // A task as the page shows it: its cells' texts, and its dates in days
  // since 1970-01-01 (NaN when it has none).
  struct TaskRow {
    std::string id, name, duration, start, finish, predecessors, resources;
    double startDay, endDay;
    uint32_t uniqueId = 0;
    uint16_t level = 0;
    bool hasUniqueId = false, summary = false, milestone = false;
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
  void WriteChart();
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
  // The open section's fields that the page reads, by name; kNone when absent.
  static constexpr size_t kNone = static_cast<size_t>(-1);
  std::unordered_map<std::string, size_t> place_;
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
