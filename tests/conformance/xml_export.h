// The XML export that the planning application saved beside a real plan,
// read with libxml2: what the conformance tests compare the filter's
// output with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace planfilter_test {

// One PredecessorLink of a task: the predecessor, the link type (0 FF,
// 1 FS, 2 SF, 3 SS), the lag in tenths of a minute and the format the
// application shows it in (LagFormat: 7 days, 9 weeks, ...).
struct ExportedLink {
  uint32_t predecessorUid = 0;
  std::optional<uint32_t> type;
  std::optional<int64_t> lag;
  std::optional<uint32_t> lagFormat;
};

// One Tasks/Task element. An element the task does not have stays empty.
struct ExportedTask {
  uint32_t uid = 0;
  std::optional<uint32_t> id;
  std::optional<std::string> name;
  std::optional<uint32_t> outlineLevel;
  std::optional<std::string> outlineNumber;
  std::optional<std::string> start, finish;  // "2014-11-10T08:00:00"
  std::optional<std::string> duration;       // ISO 8601: "PT8H0M0S"
  std::optional<std::string> work;           // ISO 8601, as the duration
  std::optional<std::string> cost;           // in hundredths of the currency unit
  std::optional<std::string> priority, percentComplete;
  std::optional<std::string> milestone, summary;  // "1" or "0"
  std::optional<std::string> guid;           // only some versions export it
  std::optional<std::string> notes;          // the notes as plain text
  bool isNull = false;                       // a blank row
  std::map<uint32_t, std::string> extendedAttributes;  // FieldID → Value
  // The PredecessorUID of each PredecessorLink, in the export's order,
  // and the links whole.
  std::vector<uint32_t> predecessorUids;
  std::vector<ExportedLink> predecessorLinks;
};

// One Resources/Resource element.
struct ExportedResource {
  uint32_t uid = 0;
  std::optional<uint32_t> id;
  std::optional<std::string> name;
  std::optional<std::string> notes;
  std::optional<std::string> maxUnits;      // a fraction: "1.00" for 100%
  std::optional<std::string> standardRate;  // in the currency unit per hour
  std::optional<std::string> cost;          // in hundredths of the currency unit
  std::optional<std::string> costPerUse;    // in hundredths of the currency unit
  std::optional<std::string> work, regularWork, remainingWork;  // ISO 8601
  std::optional<std::string> peakUnits;     // a fraction, as maxUnits
  bool isNull = false;
  std::map<uint32_t, std::string> extendedAttributes;  // FieldID → Value
};

// The ResourceUID of an assignment without a resource.
inline constexpr int64_t kExportedUnassigned = -65535;

// One Assignments/Assignment element.
struct ExportedAssignment {
  uint32_t uid = 0;
  uint32_t taskUid = 0;
  int64_t resourceUid = 0;  // kExportedUnassigned: no resource
  std::optional<std::string> notes;
  std::optional<std::string> units;  // a fraction of the resource: "1" for 100%
  std::optional<std::string> work;   // ISO 8601, as a task's
  std::optional<std::string> cost;   // in hundredths of the currency unit
  std::optional<std::string> start, finish;          // "2011-06-08T08:00:00"
  std::optional<std::string> actualWork, remainingWork;  // ISO 8601
  std::optional<std::string> actualCost, remainingCost;  // in hundredths
  std::map<uint32_t, std::string> extendedAttributes;  // FieldID → Value
};

struct PlanExport {
  // The project's ExtendedAttributes: the FieldID of each task field by its
  // FieldName ("Text1"). Resource and assignment fields are left out.
  std::map<std::string, uint32_t> taskFieldIds;
  // The same for resource and assignment fields: an entry names either by
  // its FieldID, or an assignment field by its SecondaryPID beside the
  // resource field of that name.
  std::map<std::string, uint32_t> resourceFieldIds, assignmentFieldIds;
  std::vector<ExportedTask> tasks;
  std::vector<ExportedResource> resources;
  std::vector<ExportedAssignment> assignments;
  // Rows of each table whose UID is not 0 (the project's own summary task
  // and the unnamed resource have 0).
  size_t taskRows = 0, resourceRows = 0, assignmentRows = 0;
};

// The block of an export's field ids ("FieldID" >> 16) that holds the
// fields of each table.
inline constexpr uint32_t kTaskFieldIdBlock = 0x0B40;
inline constexpr uint32_t kResourceFieldIdBlock = 0x0C40;
inline constexpr uint32_t kAssignmentFieldIdBlock = 0x0F40;

// The FieldID of the custom field TextN (1..30) of resources and of
// assignments, as every version of the application exports it. The
// project's ExtendedAttributes do not always name every one of them.
uint32_t ResourceTextFieldId(unsigned number);
uint32_t AssignmentTextFieldId(unsigned number);
// The FieldID of an assignment's custom field of a family ("Text", "Start",
// "Finish", "Cost", "Date", "Flag", "Number", "Duration") and number, as
// the exports write them (each family in two runs); 0 for none.
uint32_t AssignmentFieldId(const std::string& family, unsigned number);

// Notes made alike for comparing: line ends as "\n", no white space at the
// end of a line, no empty lines at the end. The export writes "\r\n" where
// the notes have "\n", and the filter's " " for a row without notes is no
// text.
std::string NormalisedNotes(const std::string& text);

// The export saved by the same version of the application as a plan:
// "task-text-project2013-mpp14.mpp" shares "task-text-project2013-mspdi.xml";
// a plan named by its generation and feature, "mpp9duration.mpp" or
// "mpp9duration-from14.mpp", shares "mspdiduration.xml"; "sample.mpp" has
// "sample.xml". Nullopt when there is none.
std::optional<std::filesystem::path> ExportBeside(const std::filesystem::path& plan);

// The export read; nullopt, with the reason, when it is not one.
std::optional<PlanExport> ReadExport(const std::filesystem::path& xml, std::string* error);

// An ISO 8601 duration ("PT8H30M0S", "P1DT2H0M0S") in hours; nullopt for
// text that is not one. A day is 24 hours here, as the export writes days.
std::optional<double> IsoDurationHours(const std::string& text);

}  // namespace planfilter_test
