/*
 * Turns the XML saved beside a plan into plain structs, and supplies the field ids and text forms
 * needed to compare them. ExportBeside picks the XML file for a plan; ReadExport parses it and
 * walks the Task, Resource and Assignment elements. The small lookup helpers pass a missing
 * element on as null or nullopt, so a gap in the XML ends as an empty optional or a default, not a
 * failure. Every value is copied out of the libxml2 tree, which is freed when ReadExport returns.
 * The field id functions, NormalisedNotes and IsoDurationHours work on their arguments alone and
 * need no export loaded.
 */
#include "tests/conformance/xml_export.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace planfilter_test {
namespace {

struct DocumentFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// libxml2 keeps the local name in node->name, so a default namespace on the root does not disturb
// the match. Text and comment nodes fail the type check.
bool Named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Accepts a null parent so that lookups can be nested: Child(project, "Tasks") may find nothing
// and its result still goes straight into Children.
const xmlNode* Child(const xmlNode* parent, const char* name) {
  if (parent == nullptr) return nullptr;
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next)
    if (Named(child, name)) return child;
  return nullptr;
}

std::vector<const xmlNode*> Children(const xmlNode* parent, const char* name) {
  std::vector<const xmlNode*> found;
  if (parent == nullptr) return found;
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next)
    if (Named(child, name)) found.push_back(child);
  return found;
}

// xmlNodeGetContent returns a newly allocated string that the caller owns, so it is copied before
// xmlFree.
std::string Content(const xmlNode* node) {
  xmlChar* text = xmlNodeGetContent(node);
  std::string content = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return content;
}

// Keeps an absent element (nullopt) apart from an empty one (""); comparisons can then tell "not
// exported" from "exported blank".
std::optional<std::string> ChildText(const xmlNode* parent, const char* name) {
  const xmlNode* child = Child(parent, name);
  if (child == nullptr) return std::nullopt;
  return Content(child);
}

// The whole text must be a number: "12" gives 12, while "", " 12", "+12" and "12.5" give nullopt,
// because from_chars skips no white space, takes no plus sign and must stop at the end.
std::optional<int64_t> Integer(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  int64_t value = 0;
  const char* end = text->data() + text->size();
  const auto result = std::from_chars(text->data(), end, value);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

// Goes through the 64-bit reading so that "-1" and "4294967296" are refused instead of wrapping
// into a valid-looking id.
std::optional<uint32_t> Unsigned(const std::optional<std::string>& text) {
  const auto value = Integer(text);
  if (!value || *value < 0 || *value > 0xFFFFFFFFll) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

// Rows of a table: its elements whose UID is not 0.
size_t RowsOf(const xmlNode* project, const char* list, const char* element) {
  size_t rows = 0;
  for (const xmlNode* row : Children(Child(project, list), element)) {
    // A row with a missing or unreadable UID is not counted, though the element readers below
    // still keep such a row, with uid 0.
    const auto uid = Integer(ChildText(row, "UID"));
    if (uid && *uid != 0) ++rows;
  }
  return rows;
}

// An attribute lacking either a readable FieldID or a Value is skipped; if a FieldID occurs twice
// in one element, the later value wins.
std::map<uint32_t, std::string> ExtendedAttributesOf(const xmlNode* element) {
  std::map<uint32_t, std::string> values;
  for (const xmlNode* attribute : Children(element, "ExtendedAttribute")) {
    const auto fieldId = Unsigned(ChildText(attribute, "FieldID"));
    const auto value = ChildText(attribute, "Value");
    if (fieldId && value) values[*fieldId] = *value;
  }
  return values;
}

ExportedTask TaskOf(const xmlNode* element) {
  ExportedTask task;
  task.uid = Unsigned(ChildText(element, "UID")).value_or(0);
  task.id = Unsigned(ChildText(element, "ID"));
  task.name = ChildText(element, "Name");
  task.outlineLevel = Unsigned(ChildText(element, "OutlineLevel"));
  task.outlineNumber = ChildText(element, "OutlineNumber");
  task.start = ChildText(element, "Start");
  task.finish = ChildText(element, "Finish");
  task.duration = ChildText(element, "Duration");
  task.work = ChildText(element, "Work");
  task.cost = ChildText(element, "Cost");
  task.priority = ChildText(element, "Priority");
  task.percentComplete = ChildText(element, "PercentComplete");
  task.milestone = ChildText(element, "Milestone");
  task.summary = ChildText(element, "Summary");
  task.guid = ChildText(element, "GUID");
  task.notes = ChildText(element, "Notes");
  // Comparing an optional with "1" is false when the element is absent, so a row without IsNull
  // counts as not blank.
  task.isNull = ChildText(element, "IsNull") == "1";
  for (const xmlNode* link : Children(element, "PredecessorLink")) {
    const auto uid = Unsigned(ChildText(link, "PredecessorUID"));
    // Skipping before both push_backs keeps predecessorUids and predecessorLinks the same length,
    // with equal indexes meaning the same link.
    if (!uid) continue;
    task.predecessorUids.push_back(*uid);
    task.predecessorLinks.push_back({*uid, Unsigned(ChildText(link, "Type")), Integer(ChildText(link, "LinkLag")),
                                     Unsigned(ChildText(link, "LagFormat"))});
  }
  task.extendedAttributes = ExtendedAttributesOf(element);
  return task;
}

ExportedResource ResourceOf(const xmlNode* element) {
  ExportedResource resource;
  resource.uid = Unsigned(ChildText(element, "UID")).value_or(0);
  resource.id = Unsigned(ChildText(element, "ID"));
  resource.name = ChildText(element, "Name");
  resource.notes = ChildText(element, "Notes");
  resource.maxUnits = ChildText(element, "MaxUnits");
  resource.standardRate = ChildText(element, "StandardRate");
  resource.cost = ChildText(element, "Cost");
  resource.costPerUse = ChildText(element, "CostPerUse");
  resource.work = ChildText(element, "Work");
  resource.regularWork = ChildText(element, "RegularWork");
  resource.remainingWork = ChildText(element, "RemainingWork");
  resource.peakUnits = ChildText(element, "PeakUnits");
  resource.isNull = ChildText(element, "IsNull") == "1";
  resource.extendedAttributes = ExtendedAttributesOf(element);
  return resource;
}

ExportedAssignment AssignmentOf(const xmlNode* element) {
  ExportedAssignment assignment;
  assignment.uid = Unsigned(ChildText(element, "UID")).value_or(0);
  assignment.taskUid = Unsigned(ChildText(element, "TaskUID")).value_or(0);
  // Read as a signed number because an assignment without a resource carries -65535 here; Unsigned
  // would refuse that, and the row would fall back to resource 0.
  assignment.resourceUid = Integer(ChildText(element, "ResourceUID")).value_or(0);
  assignment.notes = ChildText(element, "Notes");
  assignment.units = ChildText(element, "Units");
  assignment.work = ChildText(element, "Work");
  assignment.cost = ChildText(element, "Cost");
  assignment.start = ChildText(element, "Start");
  assignment.finish = ChildText(element, "Finish");
  assignment.actualWork = ChildText(element, "ActualWork");
  assignment.remainingWork = ChildText(element, "RemainingWork");
  assignment.actualCost = ChildText(element, "ActualCost");
  assignment.remainingCost = ChildText(element, "RemainingCost");
  assignment.extendedAttributes = ExtendedAttributesOf(element);
  return assignment;
}

}  // namespace

// Collects candidate names from the most specific pattern to the plain stem and returns the first
// that exists in the plan's own folder, so the order of the push_backs is the order of preference.
std::optional<std::filesystem::path> ExportBeside(const std::filesystem::path& plan) {
  const std::string stem = plan.stem().string();
  std::vector<std::string> names;
  if (const size_t generation = stem.rfind("-mpp"); generation != std::string::npos)
    names.push_back(stem.substr(0, generation) + "-mspdi.xml");
  // "mpp<generation><feature>[-from<generation>]"
  if (stem.rfind("mpp", 0) == 0) {
    // For "mpp9duration-from14" the digits end at 4 and "-from" is found at 12, so the name is the
    // 8 characters "duration". The text before feature is only "mpp" and digits, so "-from" cannot
    // start earlier and the subtraction cannot wrap.
    size_t feature = 3;
    while (feature < stem.size() && std::isdigit(static_cast<unsigned char>(stem[feature]))) ++feature;
    const size_t from = stem.rfind("-from");
    const std::string name = stem.substr(feature, from == std::string::npos ? std::string::npos : from - feature);
    if (feature > 3 && !name.empty()) names.push_back("mspdi" + name + ".xml");
  }
  names.push_back(stem + ".xml");
  for (const std::string& name : names) {
    const std::filesystem::path xml = plan.parent_path() / name;
    // The error_code overload does not throw on a path that cannot be examined; such a candidate
    // is passed over like one that does not exist.
    std::error_code error;
    if (std::filesystem::is_regular_file(xml, error)) return xml;
  }
  return std::nullopt;
}

std::optional<PlanExport> ReadExport(const std::filesystem::path& xml, std::string* error) {
  // NONET keeps the parser off the network, and the other two flags stop libxml2 from printing its
  // own messages. A file that cannot be read or parsed gives null, reported below through the same
  // error text as a wrong root element; error must therefore point to a string.
  const std::unique_ptr<xmlDoc, DocumentFree> document(
      xmlReadFile(xml.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  const xmlNode* project = document != nullptr ? xmlDocGetRootElement(document.get()) : nullptr;
  if (project == nullptr || !Named(project, "Project")) {
    *error = xml.string() + ": not an XML export of a plan";
    return std::nullopt;
  }
  PlanExport plan;
  for (const xmlNode* attribute : Children(Child(project, "ExtendedAttributes"), "ExtendedAttribute")) {
    const auto fieldId = Unsigned(ChildText(attribute, "FieldID"));
    const auto name = ChildText(attribute, "FieldName");
    if (!fieldId || !name) continue;
    // The upper 16 bits name the table: 0x0B400001 >> 16 is 0x0B40, a task field. Ids of other
    // blocks are ignored.
    switch (*fieldId >> 16) {
      case kTaskFieldIdBlock: plan.taskFieldIds[*name] = *fieldId; break;
      case kResourceFieldIdBlock: plan.resourceFieldIds[*name] = *fieldId; break;
      case kAssignmentFieldIdBlock: plan.assignmentFieldIds[*name] = *fieldId; break;
      default: break;
    }
    // Checked after the switch, so one entry can fill two maps: a resource FieldID and an
    // assignment SecondaryPID are both stored under the same FieldName.
    const auto secondary = Unsigned(ChildText(attribute, "SecondaryPID"));
    if (secondary && *secondary >> 16 == kAssignmentFieldIdBlock) plan.assignmentFieldIds[*name] = *secondary;
  }
  for (const xmlNode* task : Children(Child(project, "Tasks"), "Task")) plan.tasks.push_back(TaskOf(task));
  for (const xmlNode* resource : Children(Child(project, "Resources"), "Resource"))
    plan.resources.push_back(ResourceOf(resource));
  for (const xmlNode* assignment : Children(Child(project, "Assignments"), "Assignment"))
    plan.assignments.push_back(AssignmentOf(assignment));
  // Counted separately from the vectors, which also keep the rows with UID 0; taskRows may thus be
  // smaller than tasks.size().
  plan.taskRows = RowsOf(project, "Tasks", "Task");
  plan.resourceRows = RowsOf(project, "Resources", "Resource");
  plan.assignmentRows = RowsOf(project, "Assignments", "Assignment");
  return plan;
}

uint32_t ResourceTextFieldId(unsigned number) {
  // Text1..2, Text3..5, Text6..10 and Text11..30 each take a run of the
  // resource field numbers.
  struct Run {
    unsigned firstNumber;
    uint32_t firstField;
  };
  // Listed from the highest run down, so the first match is the right run. Text7 falls in the run
  // from 6: 97 + 7 - 6 = 98, giving 0x0C400062. Number 0 matches no run and yields 0; nothing
  // bounds the last run above, so the caller keeps to 30.
  constexpr Run kRuns[] = {{11, 225}, {6, 97}, {3, 30}, {1, 8}};
  for (const Run& run : kRuns)
    if (number >= run.firstNumber) return kResourceFieldIdBlock << 16 | (run.firstField + number - run.firstNumber);
  return 0;
}

// Text10 is field 97 and Text11 jumps to 218. The number must be at least 1, and these runs must
// stay equal to the "Text" row of AssignmentFieldId.
uint32_t AssignmentTextFieldId(unsigned number) {
  const uint32_t field = number <= 10 ? 88 + (number - 1) : 218 + (number - 11);
  return kAssignmentFieldIdBlock << 16 | field;
}

uint32_t AssignmentFieldId(const std::string& family, unsigned number) {
  // Each family's field ids: the first run's numbers, then the second's.
  struct Family {
    const char* name;
    unsigned firstRunCount;
    uint32_t firstRun, secondRun;
  };
  // Columns are the name, how many numbers the first run holds, and where each run starts. Start5
  // is 98 + 5 - 1 = 102, and Start6 begins the second run: 213 + 6 - 5 - 1 = 213.
  constexpr Family kFamilies[] = {
      {"Text", 10, 88, 218},   {"Start", 5, 98, 213},   {"Finish", 5, 103, 183}, {"Cost", 3, 119, 159},
      {"Date", 10, 166, 166},  {"Number", 5, 108, 198}, {"Duration", 3, 113, 176},
  };
  if (number == 0) return 0;
  if (family == "Flag") {
    // Flag10 comes first: 122, then Flag1..9 at 123..131, Flag11..20 at 188..197.
    if (number > 20) return 0;
    const uint32_t field = number == 10 ? 122 : number < 10 ? 122 + number : 188 + (number - 11);
    return kAssignmentFieldIdBlock << 16 | field;
  }
  for (const Family& f : kFamilies)
    if (family == f.name)
      return kAssignmentFieldIdBlock << 16 |
             (number <= f.firstRunCount ? f.firstRun + number - 1 : f.secondRun + number - f.firstRunCount - 1);
  // 0 cannot be mistaken for a field, since every id built here has the assignment block in its
  // upper half.
  return 0;
}

std::string NormalisedNotes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      // The "\r" of a "\r\n" pair is dropped and the next round copies its "\n"; a lone "\r"
      // becomes a line end itself.
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      out += '\n';
    } else {
      out += c;
    }
  }
  std::string trimmed;
  size_t lineStart = 0;
  // The <= lets a last line that is empty, or an empty text, pass through once; lineStart then
  // becomes size + 1 and the loop ends. "a \r\n\r\n" ends up as "a", and " " as "".
  while (lineStart <= out.size()) {
    size_t lineEnd = out.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = out.size();
    std::string line = out.substr(lineStart, lineEnd - lineStart);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    trimmed += line + '\n';
    lineStart = lineEnd + 1;
  }
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  return trimmed;
}

std::optional<double> IsoDurationHours(const std::string& text) {
  // [-]P[nD][T[nH][nM][nS]], each number possibly with a fraction.
  size_t at = 0;
  double sign = 1;
  if (at < text.size() && text[at] == '-') {
    sign = -1;
    ++at;
  }
  if (at >= text.size() || text[at] != 'P') return std::nullopt;
  ++at;
  double hours = 0;
  bool inTime = false, any = false;
  while (at < text.size()) {
    if (text[at] == 'T') {
      inTime = true;
      ++at;
      continue;
    }
    const char* begin = text.c_str() + at;
    char* end = nullptr;
    const double number = std::strtod(begin, &end);
    // A number needs a designator after it: "PT5" stops here, before the read below could step
    // onto the terminator.
    if (end == begin || *end == '\0') return std::nullopt;
    at += static_cast<size_t>(end - begin);
    const char designator = text[at++];
    // D belongs before the T, and H, M and S after it. This refuses "PT1D", and also "P5M", whose
    // M would mean months, not minutes.
    if ((designator == 'D') == inTime) return std::nullopt;
    switch (designator) {
      case 'D': hours += number * 24; break;
      case 'H': hours += number; break;
      case 'M': hours += number / 60; break;
      case 'S': hours += number / 3600; break;
      default: return std::nullopt;
    }
    any = true;
  }
  // "P" and "PT" hold no quantity and are not durations, whereas "PT0H0M0S" is a real 0.
  // "PT1H30M0S" adds 1 + 30 / 60 + 0 and gives 1.5.
  if (!any) return std::nullopt;
  return sign * hours;
}

}  // namespace planfilter_test
