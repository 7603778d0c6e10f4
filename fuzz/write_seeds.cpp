// Writes the plan fuzzer's seed inputs, in the harness's layout, from the
// project's own fixtures: the example plan, property sets, a plan with
// empty tables of each generation, task tables that take the task loaders
// through their cases in each block-table generation, and those tables with
// links, RTF notes and the view storage's embedded documents, sound and
// damaged, and resource and assignment tables joined to those tasks; a
// whole legacy plan with rows in every table; and the hostile plans of
// every generation (fixtures/hostile_plans.h). Given
// a folder of real plan files as well, it adds the streams of each plan
// found there (these seeds stay local). With --readers it writes the seeds
// of the reader fuzz targets instead, each in OUTPUT_DIR/TARGET/: the inputs
// each takes from the fixtures of every generation and from the same streams
// of the real plans.
//
//   plan_fuzz_seeds OUTPUT_DIR [PLANS_DIR]
//   plan_fuzz_seeds --readers OUTPUT_DIR [PLANS_DIR]
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/plan_fuzz_harness.h"
#include "fuzz/reader_targets.h"
#include "fixtures/example_plan.h"
#include "fixtures/hostile_plans.h"
#include "fixtures/legacy_example_plan.h"
#include "blocks/meta_streams.h"
#include "fixtures/byte_layout.h"
#include "fixtures/compobj_writer.h"
#include "fixtures/legacy_link_writer.h"
#include "fixtures/link_table_writer.h"
#include "fixtures/plan_fixture.h"
#include "fixtures/view_objects_writer.h"
#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "fixtures/property_set_writer.h"
#include "resources/resource_item_types.h"

namespace {

namespace fs = std::filesystem;

// The streams and storages of a document that the harness can describe, as
// one input. Parents are opened along each path, as the filter opens them.
planfuzz::InputWriter InputFromDocument(HostStream* document, uint16_t fileId) {
  planfuzz::InputWriter input(fileId);
  auto openPath = [&](const std::string& path, bool stream, std::vector<HostStream*>& opened) -> HostStream* {
    HostStream* parent = document;
    size_t start = 0;
    while (true) {
      const size_t slash = path.find('/', start);
      const bool last = slash == std::string::npos;
      const std::string name = path.substr(start, last ? std::string::npos : slash - start);
      HostStream* child = nullptr;
      const uint32_t type = last && stream ? kHostOpenStream : kHostOpenStorage;
      if (planhost::OpenChild(parent, type, name.c_str(), &child) != 0 || child == nullptr) return nullptr;
      opened.push_back(child);
      if (last) return child;
      parent = child;
      start = slash + 1;
    }
  };
  auto closeAll = [](std::vector<HostStream*>& opened) {
    for (auto it = opened.rbegin(); it != opened.rend(); ++it) planhost::CloseStream(*it);
    opened.clear();
  };
  for (const std::string& path : planfuzz::StoragePaths(fileId)) {
    std::vector<HostStream*> opened;
    if (openPath(path, false, opened) != nullptr) input.AddStorage(path);
    closeAll(opened);
  }
  // The property sets, "Props" and the meta streams first, the data streams
  // last: a fuzzer that cuts long inputs short then cuts only row data.
  std::vector<std::string> streams = planfuzz::StreamPaths(fileId);
  auto rank = [](const std::string& path) {
    if (path.find('/') == std::string::npos) return 0;
    if (path.ends_with("/Props")) return 1;
    if (path.ends_with("Meta")) return 2;
    return 3;
  };
  std::stable_sort(streams.begin(), streams.end(),
                   [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  for (const std::string& path : streams) {
    std::vector<HostStream*> opened;
    if (HostStream* stream = openPath(path, true, opened)) {
      std::vector<uint8_t> bytes;
      std::array<uint8_t, 4096> chunk;
      uint32_t count = 0;
      while (stream->read(stream, chunk.data(), chunk.size(), &count) == 0 && count != 0)
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + std::min<size_t>(count, chunk.size()));
      input.AddStream(path, bytes);
    }
    closeAll(opened);
  }
  return input;
}

planfuzz::InputWriter InputFromFile(const std::vector<uint8_t>& file, uint16_t fileId) {
  HostStream* document = planhost::OpenDocumentMemory(file, "/seeds/plan.mpp");
  planfuzz::InputWriter input = InputFromDocument(document, fileId);
  planhost::CloseStream(document);
  return input;
}

std::vector<uint8_t> SummaryInformation() {
  constexpr uint64_t kSaved = 133497810000000000ull;
  planfixtures::PropertySection summary(planfixtures::kSummaryInformationFormatId);
  summary.AddI2(1, 1252)
      .AddString(2, "Seed plan")
      .AddString(3, "Subject")
      .AddString(4, "Author")
      .AddString(5, "Keywords")
      .AddString(6, "Comments")
      .AddString(8, "Last author")
      .AddString(9, "1")
      .AddFiletime(10, 36000000000ull)
      .AddFiletime(11, kSaved)
      .AddFiletime(12, kSaved)
      .AddFiletime(13, kSaved)
      .AddI4(19, 0);
  return planfixtures::PropertySetStream({summary});
}

std::vector<uint8_t> DocumentSummaryInformation() {
  planfixtures::PropertySection documentSummary(planfixtures::kDocumentSummaryInformationFormatId);
  documentSummary.AddI2(1, 1252).AddString(2, "Category").AddString(14, "Manager").AddString(15, "Company");
  planfixtures::PropertySection custom(planfixtures::kUserDefinedPropertiesFormatId);
  custom.AddI2(1, 1252).AddString(2, "Custom text").AddI4(3, 42);
  return planfixtures::PropertySetStream({documentSummary, custom});
}

// The CompObj stream the application writes for the generation; none where
// it writes none of its own.
std::vector<uint8_t> CompObjOf(uint16_t fileId) {
  const CompObjNaming& naming = GenerationTraitsOf(fileId).compObj;
  if (naming.clipboardFormat == nullptr) return {};
  return planfixtures::CompObjStream(naming.userType, naming.clipboardFormat);
}

// A plan of the generation whose every table is there and empty, but for
// the streams given, by path.
planfuzz::InputWriter EmptyTablesPlan(uint16_t fileId, const std::map<std::string, std::vector<uint8_t>>& streams = {}) {
  planfuzz::InputWriter input(fileId);
  for (const std::string& path : planfuzz::StoragePaths(fileId))
    if (path.find('/') != std::string::npos) input.AddStorage(path);
  for (const std::string& path : planfuzz::StreamPaths(fileId)) {
    if (const auto given = streams.find(path); given != streams.end()) {
      input.AddStream(path, given->second);
    } else if (path == "\x05" "SummaryInformation") {
      input.AddStream(path, SummaryInformation());
    } else if (path == "\x05" "DocumentSummaryInformation") {
      input.AddStream(path, DocumentSummaryInformation());
    } else if (path == "\x01" "CompObj") {
      input.AddStream(path, CompObjOf(fileId));
    } else {
      input.AddStream(path, {});
    }
  }
  return input;
}

// Notes as the application stores them, an RTF document per task, then
// damaged ones and content that is not RTF: the support filter's code pages,
// \uN with its fallback, left-out destinations, \bin data, escapes and an
// unterminated group.
constexpr std::string_view kNotes[] = {
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 Arial;}}\n"
    "\\viewkind4\\uc1\\pard\\f0\\fs16 Design notes\\par\n"
    "Line two\\line\\tab tabbed \\'e9t\\'e9 \\u8364?\\par\n}",
    "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}"
    "\\f1 \\'cf\\'f0\\'e8\\f0 \\'e9\\par}",
    "{\\rtf1\\uc2\\u-10179\\'3f\\'3f\\u-8704??\\uc0\\u233 a{\\*\\generator G;}{\\info{\\title t}}"
    "\\{\\}\\\\ b{\\pict\\bin3 {}\\}c{\\*\\x{\\*\\y d}}e}",
    "{\\rtf1 unterminated{\\b group\\'",
    "plain text that is not RTF",
};

// The edge-case task tables with a note on every task, where the
// generation's tasks keep notes.
planfixtures::TaskTablePlan TasksWithNotes(uint16_t fileId) {
  planfixtures::TaskTablePlan plan = planfixtures::TaskTablesWithEdgeCases(fileId);
  if (planfixtures::NotesItemType(fileId) == 0) return plan;
  for (size_t i = 0; i < plan.tasks.size(); ++i)
    plan.tasks[i].extraItems.push_back(planfixtures::VarItem::Notes(fileId, kNotes[i % std::size(kNotes)]));
  return plan;
}

// Links among the edge-case tasks (unique ids 1, 2, 4, 5, 7) as a plan keeps
// them, one per item.
planfixtures::LinkTableSpec SoundLinks() {
  return {.links = {{1, 2}, {2, 4}, {4, 7}, {1, 7}, {2, 7}, {5, 7}}};
}

// Links the table must survive: one task with more predecessors than its
// first room holds, a link listed twice, a task linked to itself, links to
// and from tasks the plan lacks and to id 0, an item whose data lies past
// the stream, and a stored count above the items.
planfixtures::LinkTableSpec DamagedLinks() {
  planfixtures::LinkTableSpec links{.links = {{1, 2}, {1, 2}, {4, 4}, {90, 7}, {7, 91}, {0, 1}, {2, 0}}};
  for (uint32_t k = 0; k < 40; ++k) links.links.push_back({200 + k * 13 % 40, 7});
  links.dataOffsets = {{3, 0xFFFFFFF0u}, {20, 100000}};
  links.storedCount = 5000;
  return links;
}

std::string OfBytes(std::initializer_list<uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// The view storage's embedded documents in the generation's item form: an
// item of another type, a value with RTF and other documents in each of the
// three groups, and a second value of one document.
planfixtures::ViewObjectsPlan SoundViewObjects(uint16_t fileId) {
  using planfixtures::ViewItem;
  using planfixtures::ViewObjectValue;
  planfixtures::ViewObjectsPlan view{.fileId = fileId};
  view.items.push_back(ViewItem{.type = 14, .value = ViewObjectValue::With({{0, "not a view object"}})});
  const std::string compound = OfBytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0});
  view.items.push_back(ViewItem{.value = ViewObjectValue::With(
                                    {{0, std::string(kNotes[0])}, {1, compound}, {4, std::string(kNotes[1])},
                                     {7, std::string(kNotes[2])}, {8, "a picture"}})});
  view.items.push_back(ViewItem{.value = ViewObjectValue::With({{3, std::string(kNotes[3])}})});
  return view;
}

// View objects cut short or lying about their sizes: lengths above what
// follows, an item naming an offset past "Var2Data", a count above the
// items "VarMeta" holds.
planfixtures::ViewObjectsPlan DamagedViewObjects(uint16_t fileId) {
  using planfixtures::ViewItem;
  using planfixtures::ViewObjectValue;
  planfixtures::ViewObjectsPlan view = SoundViewObjects(fileId);
  ViewObjectValue overlong = ViewObjectValue::With({{0, "short"}, {5, std::string(kNotes[0])}});
  overlong.lengths = {{0xFFFFFFFFu, 0, 0, 0, 0, 70000, 0, 0, 1}};
  view.items.push_back(ViewItem{.value = overlong});
  view.items.push_back(ViewItem{.offset = 0xFFFFFFF8u});
  view.itemCount = 1000;
  return view;
}

// The edge-case tasks with notes, links and view objects.
planfixtures::PlanFixture LinkedPlan(uint16_t fileId, const planfixtures::LinkTableSpec& links,
                                     const planfixtures::ViewObjectsPlan& view) {
  planfixtures::PlanFixture fixture = planfixtures::PlanFixture::WithTasks(TasksWithNotes(fileId));
  planfixtures::AddLinkTable(fixture, links);
  fixture.viewStreams = view.Streams();
  return fixture;
}

// Resources and assignments among the edge-case tasks (unique ids 1, 2, 4,
// 5, 7): base calendars found, missing and naming themselves; items of every
// group, hyperlinks, notes and unit labels where the generation keeps them;
// the second fixed data of a non-work resource; gaps in the numbering, a
// unique id used twice, a row that is no live row, and (in the 2000
// generation) rows whose unique ids share their low half. The assignments
// join tasks and resources found and missing, and one has no resource.
planfixtures::TaskTablePlan WithResourcesAndAssignments(uint16_t fileId) {
  using planfixtures::AssignmentSpec;
  using planfixtures::ResourceSpec;
  using planfixtures::VarItem;
  planfixtures::TaskTablePlan plan = TasksWithNotes(fileId);
  const VarMetaForm form = GenerationTraitsOf(fileId).varMeta;
  const bool keyed = form == VarMetaForm::kKeyedItems;
  const auto type = [&](ResourceItem item, unsigned index = 0) { return ResourceItemType(form, item, index); };
  const auto rtf = [](size_t k) {
    const std::string_view note = kNotes[k % std::size(kNotes)];
    return std::vector<uint8_t>(note.begin(), note.end());
  };
  plan.calendars = {{.uniqueId = 1, .name = u"Standard"},
                    {.uniqueId = 2, .name = u"Night"},
                    {.uniqueId = 7, .name = u"Ann", .baseCalendarId = 1},
                    {.uniqueId = 8, .name = u"Crane", .baseCalendarId = 2},
                    {.uniqueId = 9, .name = u"Lost", .baseCalendarId = 60},
                    {.uniqueId = 10, .name = u"Self", .baseCalendarId = 10}};

  ResourceSpec ann{.uniqueId = 1, .name = u"Ann"};
  ann.fixed = {.kindCode = 1, .calendarId = 7, .stamp32 = planfixtures::StampAt(2024, 3, 4, 8),
               .rateA = 25, .rateB = 37.5, .field13Value = 3.0 * 600 * 8, .field14Value = 1000,
               .field16Value = 250, .field24Value = 600, .field25Value = 2.5 * 600 * 8};
  ann.texts = {{1, u"First"}, {30, u"Last"}};
  ann.guid = planfixtures::Guid::Parse("{3B94BA7C-903A-4D5B-BC80-CB9C13792B75}");
  ann.extraItems = {VarItem::Text(type(ResourceItem::kText2), u"AN"),
                    VarItem::F64(type(ResourceItem::kNumbers, 4), 12.5),
                    VarItem::U32(type(ResourceItem::kDurations, 3), 4800),
                    VarItem::StampValue(type(ResourceItem::kStampsC, 9), planfixtures::StampAt(2024, 5, 6, 9)),
                    VarItem::SecondU16(type(ResourceItem::kDaysA, 0), planfixtures::DayOf(2024, 7, 8)),
                    VarItem::SecondU16(type(ResourceItem::kDaysB, 1), planfixtures::DayOf(2024, 8, 9)),
                    VarItem::Hyperlink(type(ResourceItem::kLink), u"Site", u"http://example.org", u"part"),
                    VarItem::U32(type(ResourceItem::kEntryCount87), 0)};
  if (!keyed) {
    ann.extraItems.push_back(VarItem::F64(type(ResourceItem::kField24), 900));
    ann.extraItems.push_back(VarItem::Text(type(ResourceItem::kUnitLabel), u"kg"));
    ann.extraItems.push_back(VarItem::OutlineCodeKey(type(ResourceItem::kKeyedValues, 2), 12));
    ann.extraItems.push_back(VarItem{type(ResourceItem::kNotes), rtf(0)});
  }
  ResourceSpec crane{.uniqueId = 2, .rowNumber = 3, .name = u"Crane"};
  crane.fixed = {.kindCode = 2, .nonWorkKind = 1, .calendarId = 8};
  crane.kindFlags = 0x10;
  crane.kindFlags2 = 0x04;
  crane.guid = planfixtures::Guid::Parse("{00000000-0000-0000-0000-000000000002}");
  if (!keyed) crane.extraItems = {VarItem{type(ResourceItem::kNotes), rtf(2)}, VarItem::Text(type(ResourceItem::kUnitLabel), u"t")};
  ResourceSpec cash{.uniqueId = 3, .name = u"Cash"};
  cash.fixed = {.kindCode = 3, .nonWorkKind = 2, .calendarId = 99};  // no calendar carries it
  ResourceSpec lost{.uniqueId = 6, .rowNumber = 7, .name = u"Lost"};
  lost.fixed.calendarId = 9;
  ResourceSpec self{.uniqueId = 3, .name = u"Twice"};  // Cash's unique id again
  self.fixed.calendarId = 10;
  ResourceSpec dead{.uniqueId = 12, .itemFlags = 0, .name = u"Dead"};
  plan.resources = {ann, crane, cash, lost, self, dead, ResourceSpec{.uniqueId = 14}};
  if (keyed) {
    plan.resources.push_back(ResourceSpec{.uniqueId = 0x10001, .name = u"High"});  // shares Ann's low half
    plan.resources.push_back(ResourceSpec{.uniqueId = 5, .name = u"Late"});
  }

  const uint16_t linkType = keyed ? 0x7F00 : 150;
  auto assignment = [&](uint32_t uniqueId, uint32_t task, uint32_t resource, double units) {
    AssignmentSpec spec{.uniqueId = uniqueId, .taskUniqueId = task, .resourceUniqueId = resource};
    spec.fixed.units = units;
    spec.fixed.stamp6 = planfixtures::StampAt(2024, 3, 4, 8);
    spec.fixed.stamp7 = planfixtures::StampAt(2024, 3, 8, 17);
    spec.fixed.duration39 = 4800;
    spec.fixed.field8Value = 4800;
    return spec;
  };
  AssignmentSpec first = assignment(1, 1, 1, 1.0);
  first.items = {VarItem::Hyperlink(linkType, u"Spec", u"http://example.org/a", u"")};
  if (!keyed) {
    first.items.push_back(VarItem::Text(16484, u"first text"));
    first.items.push_back(VarItem::F64(16444, 2.5));
    first.items.push_back(VarItem::U32(16424, 600));
    first.items.push_back(VarItem::StampValue(16474, planfixtures::StampAt(2024, 4, 1, 8)));
    first.items.push_back(VarItem::OutlineCodeKey(16464, 7));
    first.items.push_back(VarItem{71, rtf(1)});
  }
  AssignmentSpec unassigned = assignment(3, 4, planfixtures::kUnassignedResourceId, 0);
  if (!keyed) unassigned.items = {VarItem{71, rtf(3)}};
  AssignmentSpec hidden = assignment(9, 2, 1, 1.0);
  hidden.itemFlags = kAssignmentFixedMeta.skipMask;  // no live row
  plan.assignments = {first,
                      assignment(2, 2, 2, 0.5),
                      unassigned,
                      assignment(4, 90, 1, 1.0),   // no such task
                      assignment(5, 5, 77, 1.0),   // no such resource
                      assignment(2, 7, 3, 2.0),    // the second's unique id again
                      assignment(8, 7, 6, 1.0),    // a gap before it
                      hidden};
  if (keyed) plan.assignments.push_back(assignment(0x10001, 1, 0x10001, 1.0));
  return plan;
}

// Those tables damaged: item counts above what the meta streams hold, a
// "FixedData" cut inside its last record, an item pointing past
// "Var2Data", and a "Var2Data" cut short.
planfixtures::PlanFixture DamagedResourcesAndAssignments(uint16_t fileId) {
  const planfixtures::TaskTablePlan plan = WithResourcesAndAssignments(fileId);
  planfixtures::PlanFixture fixture = planfixtures::PlanFixture::WithTasks(plan);
  std::map<std::string, std::vector<uint8_t>> streams = plan.Streams();
  const bool keyed = GenerationTraitsOf(fileId).varMeta == VarMetaForm::kKeyedItems;
  const uint32_t varItemBytes = keyed ? kKeyedVarItem.bytes : kIndexedVarItem.bytes;
  const uint32_t offsetInItem = keyed ? kKeyedVarItem.dataOffset : kIndexedVarItem.dataOffset;
  for (const char* table : {"TBkndRsc/", "TBkndAssn/"}) {
    const std::string prefix = table;
    std::vector<uint8_t>& fixedMeta = streams[prefix + "FixedMeta"];
    std::vector<uint8_t>& fixedData = streams[prefix + "FixedData"];
    std::vector<uint8_t>& varMeta = streams[prefix + "VarMeta"];
    std::vector<uint8_t>& var2Data = streams[prefix + "Var2Data"];
    if (fixedMeta.size() >= kFixedMetaHeader.firstItem) planfixtures::PutU32(fixedMeta, kFixedMetaHeader.itemCount, 0xFFFFFFFFu);
    if (fixedData.size() > 10) fixedData.resize(fixedData.size() - 10);
    if (varMeta.size() >= kVarMetaHeader.firstItem + 2 * varItemBytes) {
      planfixtures::PutU32(varMeta, kVarMetaHeader.itemCount, 0x7FFFFFFFu);
      planfixtures::PutU32(varMeta, kVarMetaHeader.firstItem + varItemBytes + offsetInItem, 0xFFFFFFFCu);
    }
    var2Data.resize(var2Data.size() / 2);
    if (auto meta = streams.find(prefix + "Fixed2Meta"); meta != streams.end() && meta->second.size() >= kFixed2Meta.firstEntry)
      planfixtures::PutU32(meta->second, kFixed2Meta.entryCount, 0xFFFFFFFFu);
    for (const char* name : {"FixedMeta", "FixedData", "VarMeta", "Var2Data", "Fixed2Meta", "Fixed2Data"})
      if (auto stream = streams.find(prefix + name); stream != streams.end()) fixture.planStreams[stream->first] = stream->second;
  }
  return fixture;
}

// Many resources and many more assignments, for the fuzzer to find the
// counts and offsets that make a reader work per row.
planfixtures::TaskTablePlan ManyResourcesAndAssignments(uint16_t fileId) {
  planfixtures::TaskTablePlan plan = planfixtures::TaskTablesWithEdgeCases(fileId);
  const VarMetaForm form = GenerationTraitsOf(fileId).varMeta;
  for (uint32_t k = 1; k <= 40; ++k) {
    planfixtures::ResourceSpec resource{.uniqueId = k, .name = u"R"};
    resource.extraItems = {planfixtures::VarItem::Text(ResourceItemType(form, ResourceItem::kText2), u"x")};
    plan.resources.push_back(resource);
  }
  const uint32_t tasks[] = {1, 2, 4, 5, 7};
  for (uint32_t k = 1; k <= 120; ++k)
    plan.assignments.push_back({.uniqueId = k, .taskUniqueId = tasks[k % std::size(tasks)], .resourceUniqueId = 1 + k % 40});
  return plan;
}

bool WriteSeed(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The streams of a plan file that the reader targets take, by the paths
// they name them with.
planfuzz::PlanStreams ReaderStreamsOf(HostStream* document, uint16_t fileId) {
  planfuzz::PlanStreams streams;
  const std::string plan = planfuzz::PlanStorageName(fileId) + "/";
  for (const std::string& path : planfuzz::ReaderStreamPaths(fileId)) {
    const std::string full = path.starts_with('\x05') ? path : plan + path;
    std::vector<HostStream*> opened;
    HostStream* parent = document;
    size_t start = 0;
    bool found = true;
    while (found) {
      const size_t slash = full.find('/', start);
      const bool last = slash == std::string::npos;
      const std::string name = full.substr(start, last ? std::string::npos : slash - start);
      HostStream* child = nullptr;
      found = planhost::OpenChild(parent, last ? kHostOpenStream : kHostOpenStorage, name.c_str(), &child) == 0 &&
              child != nullptr;
      if (found) opened.push_back(child);
      if (!found || last) break;
      parent = child;
      start = slash + 1;
    }
    if (found) {
      std::vector<uint8_t>& bytes = streams[path];
      std::array<uint8_t, 4096> chunk;
      uint32_t count = 0;
      while (opened.back()->read(opened.back(), chunk.data(), chunk.size(), &count) == 0 && count != 0)
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + std::min<size_t>(count, chunk.size()));
    }
    for (auto it = opened.rbegin(); it != opened.rend(); ++it) planhost::CloseStream(*it);
  }
  return streams;
}

// The reader targets' seeds, each target's in a folder of its own.
int WriteReaderSeeds(const fs::path& output, const char* plansFolder) {
  int written = 0;
  bool ok = true;
  auto writeAll = [&](const std::string& prefix, uint16_t fileId, const planfuzz::PlanStreams& streams) {
    for (const planfuzz::ReaderTarget& target : planfuzz::kReaderTargets) {
      const fs::path folder = output / target.name;
      std::error_code error;
      fs::create_directories(folder, error);
      for (const auto& [name, input] : target.inputsFrom(fileId, streams)) {
        ok = WriteSeed(folder, prefix + "-" + std::to_string(fileId) + "-" + name, input) && ok;
        ++written;
      }
    }
  };
  for (uint16_t fileId : planfuzz::kGenerationFileIds) writeAll("fixture", fileId, planfuzz::FixtureStreams(fileId));
  std::error_code error;
  if (plansFolder != nullptr && fs::is_directory(plansFolder)) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(plansFolder, error)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".mpp") continue;
      std::string message;
      HostStream* document = planhost::OpenDocumentFile(entry.path().string(), &message);
      if (document == nullptr) continue;
      const planhost::Identification identification = planhost::IdentifyPlanFile(document);
      if (identification.fileId &&
          std::find(planfuzz::kGenerationFileIds.begin(), planfuzz::kGenerationFileIds.end(), *identification.fileId) !=
              planfuzz::kGenerationFileIds.end())
        writeAll("plan-" + entry.path().stem().string(), *identification.fileId,
                 ReaderStreamsOf(document, *identification.fileId));
      planhost::CloseStream(document);
    }
  }
  std::printf("%d reader seeds in %s\n", written, output.string().c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && argc <= 4 && std::string_view(argv[1]) == "--readers")
    return WriteReaderSeeds(argv[2], argc == 4 ? argv[3] : nullptr);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s [--readers] OUTPUT_DIR [PLANS_DIR]\n", argv[0]);
    return 2;
  }
  const fs::path output = argv[1];
  std::error_code error;
  fs::create_directories(output, error);
  int written = 0;
  bool ok = true;
  auto write = [&](const std::string& name, const planfuzz::InputWriter& input) {
    ok = WriteSeed(output, name, input.Bytes()) && ok;
    ++written;
  };

  const std::vector<uint8_t> example = planfixtures::ExamplePlan().Bytes();
  write("example", InputFromFile(example, planfixtures::kExamplePlanFileId));
  // The same plan with the host's other answers: stop after every record and
  // save and restore; 32-bit positions with a 1 KiB reader buffer and no
  // display path; text buffers refused with a call trace.
  write("example-stop-every-record", InputFromFile(example, planfixtures::kExamplePlanFileId).Options(1 | planfuzz::kSaveAndRestore));
  write("example-32-bit-small-buffer",
        InputFromFile(example, planfixtures::kExamplePlanFileId).Options(planfuzz::k32BitPositions, 2 | planfuzz::kNoDisplayPath));
  write("example-no-text-buffers",
        InputFromFile(example, planfixtures::kExamplePlanFileId).Options(planfuzz::kRefuseTextBuffers, planfuzz::kKeepTrace));
  write("example-fail-first-allocation", InputFromFile(example, planfixtures::kExamplePlanFileId).Options(0, 0, 1));
  for (uint16_t fileId : planfuzz::kGenerationFileIds) {
    write("empty-tables-" + std::to_string(fileId), EmptyTablesPlan(fileId));
    write("empty-tables-" + std::to_string(fileId) + "-stop-every-2",
          EmptyTablesPlan(fileId).Options(2 | planfuzz::kSaveAndRestore));
    if (!GenerationTraitsOf(fileId).BlockTableFormat()) {
      // The legacy links stream: sound links with types, lags and a hidden
      // one, then one cut short inside a record with no end marker.
      const std::string links = planfuzz::PlanStorageName(fileId) + "/TBkndCons/FixFix   0";
      planfixtures::LegacyLinkStreamSpec sound{.links = {{.predecessor = 1, .successor = 2, .lag = 4800},
                                                         {.predecessor = 1, .successor = 2, .type = 3, .lagUnit = 5, .lag = -600},
                                                         {.predecessor = 2, .successor = 4, .type = 0, .hidden = true},
                                                         {.predecessor = 4, .successor = 4, .type = 2, .lagUnit = 9, .lag = 2400}}};
      planfixtures::LegacyLinkStreamSpec cut = sound;
      cut.endMarker = false;
      cut.length = 2 * planfixtures::kLegacyLinkRecordBytes + 21;
      const std::string id = std::to_string(fileId);
      write("legacy-links-" + id, EmptyTablesPlan(fileId, {{links, sound.Stream()}}));
      write("legacy-links-" + id + "-cut", EmptyTablesPlan(fileId, {{links, cut.Stream()}}));
      write("legacy-links-" + id + "-fail-allocation-30", EmptyTablesPlan(fileId, {{links, sound.Stream()}}).Options(0, 0, 30));
      // A whole legacy plan: straight, stopping after every record, and
      // failing an allocation while its tables load.
      planfixtures::PlanFixture whole = planfixtures::LegacyTablesWithEdgeCases().Fixture();
      whole.fileId = fileId;
      const std::vector<uint8_t> legacy = whole.Bytes();
      write("legacy-tables-" + id, InputFromFile(legacy, fileId));
      write("legacy-tables-" + id + "-stop-every-record", InputFromFile(legacy, fileId).Options(1 | planfuzz::kSaveAndRestore));
      write("legacy-tables-" + id + "-fail-allocation-40", InputFromFile(legacy, fileId).Options(0, 0, 40));
      continue;
    }
    const std::vector<uint8_t> tasks =
        planfixtures::PlanFixture::WithTasks(planfixtures::TaskTablesWithEdgeCases(fileId)).Bytes();
    write("tasks-" + std::to_string(fileId), InputFromFile(tasks, fileId));
    write("tasks-" + std::to_string(fileId) + "-stop-every-record",
          InputFromFile(tasks, fileId).Options(1 | planfuzz::kSaveAndRestore));
    // Resources and assignments joined to those tasks: straight, stopping
    // after every record, and failing an allocation.
    const std::vector<uint8_t> tables =
        planfixtures::PlanFixture::WithTasks(planfixtures::TablesWithEdgeCases(fileId)).Bytes();
    write("tables-" + std::to_string(fileId), InputFromFile(tables, fileId));
    write("tables-" + std::to_string(fileId) + "-stop-every-record",
          InputFromFile(tables, fileId).Options(1 | planfuzz::kSaveAndRestore));
    write("tables-" + std::to_string(fileId) + "-fail-allocation-40", InputFromFile(tables, fileId).Options(0, 0, 40));

    // Links, notes and view objects: sound, then with the host stopping after
    // every record, refusing text buffers, lacking the support filter, or
    // failing an allocation; then damaged.
    const std::string id = std::to_string(fileId);
    const std::vector<uint8_t> linked = LinkedPlan(fileId, SoundLinks(), SoundViewObjects(fileId)).Bytes();
    write("linked-" + id, InputFromFile(linked, fileId));
    write("linked-" + id + "-stop-every-record", InputFromFile(linked, fileId).Options(1 | planfuzz::kSaveAndRestore));
    write("linked-" + id + "-no-text-buffers",
          InputFromFile(linked, fileId).Options(planfuzz::kRefuseTextBuffers, planfuzz::kKeepTrace));
    write("linked-" + id + "-no-support-filter", InputFromFile(linked, fileId).Options(0, planfuzz::kNoSupportFilter));
    write("linked-" + id + "-fail-allocation-30", InputFromFile(linked, fileId).Options(0, 0, 30));
    write("linked-" + id + "-damaged",
          InputFromFile(LinkedPlan(fileId, DamagedLinks(), SoundViewObjects(fileId)).Bytes(), fileId));
    write("linked-" + id + "-damaged-views",
          InputFromFile(LinkedPlan(fileId, SoundLinks(), DamagedViewObjects(fileId)).Bytes(), fileId));

    // Resources and assignments: sound, stopping after every record, failing
    // allocations while they load, and damaged; and many of them.
    const std::vector<uint8_t> staffed =
        planfixtures::PlanFixture::WithTasks(WithResourcesAndAssignments(fileId)).Bytes();
    write("staffed-" + id, InputFromFile(staffed, fileId));
    write("staffed-" + id + "-stop-every-record", InputFromFile(staffed, fileId).Options(1 | planfuzz::kSaveAndRestore));
    write("staffed-" + id + "-no-text-buffers",
          InputFromFile(staffed, fileId).Options(planfuzz::kRefuseTextBuffers, planfuzz::kKeepTrace | planfuzz::kNoSupportFilter));
    for (const uint32_t failure : {40, 100, 160})
      write("staffed-" + id + "-fail-allocation-" + std::to_string(failure),
            InputFromFile(staffed, fileId).Options(0, 0, planfuzz::FailAllocationByte(failure)));
    write("staffed-" + id + "-damaged", InputFromFile(DamagedResourcesAndAssignments(fileId).Bytes(), fileId));
    write("staffed-" + id + "-many",
          InputFromFile(planfixtures::PlanFixture::WithTasks(ManyResourcesAndAssignments(fileId)).Bytes(), fileId));
  }

  // Counts, sizes, offsets and chains set to hostile values, one field at a
  // time, and plans of one-byte streams.
  for (const planfixtures::HostilePlan& plan : planfixtures::HostilePlans())
    write("hostile-" + plan.name, InputFromFile(plan.bytes, plan.fileId));

  if (argc == 3 && fs::is_directory(argv[2])) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(argv[2], error)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".mpp") continue;
      std::string message;
      HostStream* document = planhost::OpenDocumentFile(entry.path().string(), &message);
      if (document == nullptr) continue;
      const planhost::Identification identification = planhost::IdentifyPlanFile(document);
      if (identification.fileId) {
        const std::vector<uint16_t> ids(std::begin(planfuzz::kGenerationFileIds),
                                        std::end(planfuzz::kGenerationFileIds));
        if (std::find(ids.begin(), ids.end(), *identification.fileId) != ids.end())
          write("plan-" + entry.path().stem().string(), InputFromDocument(document, *identification.fileId));
      }
      planhost::CloseStream(document);
    }
  }
  std::printf("%d seeds in %s\n", written, output.string().c_str());
  return ok ? 0 : 1;
}
