// Memory running out at every allocation of whole documents, in every
// section and every generation: each reading ends without a leak, reports
// 30, and keeps what it had made before the failure as the full reading
// made it.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <cctype>
#include <string>
#include <vector>

#include "fixtures/example_plan.h"
#include "fixtures/hostile_plans.h"
#include "fixtures/legacy_example_plan.h"
#include "fixtures/plan_fixture.h"
#include "fixtures/task_table_writer.h"
#include "host/compound/host_stream.h"
#include "host/document/document_builder.h"
#include "host/document/read_document.h"
#include "platform/heap_test_controls.h"
#include "planfilter/generation_traits.h"
#include "planfilter/host_interface.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/recording_host.h"
#include "tests/support/shown_value.h"

namespace {

// A record as it reads: its section's name, then each value as shown.
using ShownRecord = std::vector<std::string>;

std::string ShownProperty(const planhost::Property& property) {
  std::string shown = property.name + "=" + property.value.text + "/" + std::to_string(property.value.number);
  for (const std::string& item : property.value.items) shown += "|" + item;
  return shown;
}

// Keeps the document, and notes how much of it came before the armed
// allocation failed: the records ended before it, and whether the
// properties were handed on before it.
class FailureWatch : public planhost::DocumentCollector {
 public:
  void Properties(std::vector<planhost::Property> properties) override {
    propertiesBeforeFailure = PlatformAllocationFailed() == 0;
    DocumentCollector::Properties(std::move(properties));
  }
  void Record(const planhost::Section& section, std::vector<planhost::FieldValue>& values) override {
    if (PlatformAllocationFailed() == 0) ++recordsBeforeFailure;
    ShownRecord shown{section.name};
    for (size_t i = 0; i < section.fields.size() && i < values.size(); ++i)
      shown.push_back(planfilter_test::Shown(values[i]));
    records.push_back(std::move(shown));
    DocumentCollector::Record(section, values);
  }

  bool propertiesBeforeFailure = false;
  size_t recordsBeforeFailure = 0;
  std::vector<ShownRecord> records;
};

struct Reading {
  planhost::DocumentRun run;
  FailureWatch watch;
};

// The document has no path: the host's copy of one would be an allocation
// of the host's own, whose failure the filter sees only as a document
// without a file name.
void Read(const std::vector<uint8_t>& plan, uint16_t fileId, Reading& reading) {
  HostStream* document = planhost::OpenDocumentMemory(plan, "");
  reading.run = planhost::StreamDocument(planfilter_test::Filter(), document, fileId, reading.watch);
  planhost::CloseStream(document);
}

bool HasWarning(const planhost::Document& document, uint32_t code) {
  return std::any_of(document.warnings.begin(), document.warnings.end(),
                     [&](const planhost::Warning& warning) { return warning.code == code; });
}

// Tasks, resources and assignments that join them, with texts, a link and
// notes, an assignment without a resource and one of the project's own
// summary task: every table and lookup of the three sections takes memory.
std::vector<uint8_t> JoinedPlan(uint16_t fileId) {
  using planfixtures::AssignmentSpec;
  using planfixtures::VarItem;
  const bool keyed = GenerationTraitsOf(fileId).varMeta == VarMetaForm::kKeyedItems;
  planfixtures::TaskTablePlan plan{.fileId = fileId};
  plan.projectSummary = planfixtures::TaskSpec{.name = u"Project"};
  plan.tasks = {{.uniqueId = 1, .name = u"Dig"}, {.uniqueId = 2, .name = u"Pour"}};
  plan.resources = {{.uniqueId = 1, .name = u"Ann"}, {.uniqueId = 2, .name = u"Crane"}};
  const VarItem link = VarItem::Hyperlink(keyed ? 0x7F00 : 150, u"Site", u"http://a", u"b");
  std::vector<VarItem> items{link};
  if (!keyed) {
    const std::string notes = "{\\rtf1 notes}";
    items.push_back(VarItem::Text(16484, u"first"));
    items.push_back(VarItem{71, std::vector<uint8_t>(notes.begin(), notes.end())});
  }
  plan.assignments = {
      AssignmentSpec{.uniqueId = 3, .taskUniqueId = 1, .resourceUniqueId = 1, .items = items},
      AssignmentSpec{.uniqueId = 4, .taskUniqueId = 2, .resourceUniqueId = 2, .items = {link}},
      AssignmentSpec{.uniqueId = 5, .taskUniqueId = 2, .resourceUniqueId = planfixtures::kUnassignedResourceId},
      AssignmentSpec{.uniqueId = 6, .taskUniqueId = 0, .resourceUniqueId = 1},
  };
  return planfixtures::PlanFixture::WithTasks(plan).Bytes();
}

struct SweptPlan {
  std::string name;
  uint16_t fileId;
  std::vector<uint8_t> bytes;
  // The records of the full reading, when the plan's writer fixes them.
  size_t records = 0;
};

std::vector<SweptPlan> SweptPlans() {
  std::vector<SweptPlan> plans;
  plans.push_back({"properties only", kFileIdProject2000, planfixtures::PropertiesOnlyPlan().Bytes()});
  plans.push_back({"example", planfixtures::kExamplePlanFileId, planfixtures::ExamplePlan().Bytes()});
  for (const uint16_t fileId : {kFileIdProject98, kFileIdProject2000, kFileIdProject2002, kFileIdProject2007,
                                kFileIdProject2010, kFileIdProject2013}) {
    plans.push_back({"every section " + std::to_string(fileId), fileId, planfixtures::EverySectionPlan(fileId).Bytes()});
    if (GenerationTraitsOf(fileId).BlockTableFormat()) {
      // The summary, the project's summary task where the generation shows
      // it, two tasks, two resources and four assignments.
      const size_t records = 1 + (GenerationTraitsOf(fileId).projectSummaryTask ? 1 : 0) + 2 + 2 + 4;
      plans.push_back({"joined " + std::to_string(fileId), fileId, JoinedPlan(fileId), records});
    }
  }
  // The summary, six tasks, three resources and five assignments.
  plans.push_back({"legacy tables", kFileIdProject98,
                   planfixtures::LegacyTablesWithEdgeCases().Fixture().Bytes(), 1 + 6 + 3 + 5});
  return plans;
}

void PrintTo(const SweptPlan& plan, std::ostream* out) { *out << plan.name; }

class OutOfMemory : public testing::TestWithParam<SweptPlan> {};

// Every run ends (a refusal at open only when the failure took the summary
// information), reports 30 whenever the failure fired inside the filter,
// gives back every block, and the records ended before the failure, and the
// properties handed on before it, are the full reading's.
TEST_P(OutOfMemory, EveryAllocationFailureIsReportedAndKeepsWhatCameBefore) {
  const SweptPlan& plan = GetParam();
  Reading reference;
  Read(plan.bytes, plan.fileId, reference);
  const planhost::Document& full = reference.watch.document;
  ASSERT_TRUE(reference.run.reachedDocumentEnd);
  ASSERT_FALSE(HasWarning(full, kAbortOutOfMemory));
  if (plan.records != 0) {
    ASSERT_EQ(reference.watch.records.size(), plan.records);
  }
  const int64_t streams = planhost::LiveHostStreams();
  bool differed = false;
  const uint64_t runs = planfilter_test::ForEachAllocationFailure([&](uint64_t n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    Reading reading;
    Read(plan.bytes, plan.fileId, reading);
    EXPECT_EQ(planhost::LiveHostStreams(), streams) << "a stream the filter opened was left open";
    const bool failed = PlatformAllocationFailed() != 0;
    const planhost::Document& document = reading.watch.document;
    // Without an instance there is no document.
    if (!reading.run.allocated) {
      EXPECT_TRUE(reading.watch.records.empty());
      return;
    }
    if (failed) {
      EXPECT_TRUE(HasWarning(document, kAbortOutOfMemory)) << "a failed allocation is reported with 30";
    } else {
      EXPECT_FALSE(HasWarning(document, kAbortOutOfMemory));
    }
    // The first report of a reading the reference has none in is the 30.
    if (failed && full.warnings.empty() && !document.warnings.empty()) {
      EXPECT_EQ(document.warnings.front().code, kAbortOutOfMemory) << document.warnings.front().message;
    }
    if (reading.run.openStatus != 0) {
      EXPECT_EQ(reading.run.openStatus, 9);
      return;
    }
    EXPECT_TRUE(reading.run.reachedDocumentEnd);
    EXPECT_FALSE(reading.run.stalled);

    const std::vector<ShownRecord>& records = reading.watch.records;
    const size_t before = failed ? reading.watch.recordsBeforeFailure : records.size();
    ASSERT_LE(before, reference.watch.records.size()) << "records the full reading lacks";
    for (size_t i = 0; i < before; ++i)
      EXPECT_EQ(records[i], reference.watch.records[i]) << "record " << i << " ended before the failure";
    if (!failed || reading.watch.propertiesBeforeFailure) {
      std::vector<std::string> shown, expected;
      for (const planhost::Property& property : document.properties) shown.push_back(ShownProperty(property));
      for (const planhost::Property& property : full.properties) expected.push_back(ShownProperty(property));
      EXPECT_EQ(shown, expected) << "properties handed on before the failure";
    }
    if (records != reference.watch.records) differed = true;
  });
  EXPECT_GT(runs, 1u);
  // A document of tables loses records to one failure or another.
  if (reference.watch.records.size() > 1) {
    EXPECT_TRUE(differed);
  }
}

INSTANTIATE_TEST_SUITE_P(Plans, OutOfMemory, testing::ValuesIn(SweptPlans()),
                         [](const testing::TestParamInfo<SweptPlan>& swept) {
                           std::string name;
                           for (char c : swept.param.name) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
                           return name;
                         });

}  // namespace
