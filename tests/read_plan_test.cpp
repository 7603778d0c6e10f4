// The reading API (libplanreader) as a program uses it: plans written by the
// fixtures read whole and streamed, with the tool's options and exit codes.
#include "planfilter/read_plan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/edge_case_plans.h"
#include "fixtures/example_plan.h"
#include "fixtures/hostile_plans.h"
#include "fixtures/plan_fixture.h"
#include "planfilter/generation_traits.h"

namespace {

using planhost::TypedValue;
using planhost::ValueMode;

// A value kept beyond the callback that handed it over.
struct Value {
  TypedValue::Kind kind;
  std::string text;
  double number;
  bool operator==(const Value&) const = default;
};

// A record as the API handed it over, with its section's name and fields.
struct Seen {
  std::string section;
  std::vector<std::string> fields;
  std::vector<Value> values;
  bool operator==(const Seen&) const = default;
};

Seen Keep(const planhost::Section& section, std::span<const TypedValue> values) {
  Seen seen{section.name, {}, {}};
  for (const planhost::FieldDefinition& field : section.fields) seen.fields.push_back(field.name);
  for (const TypedValue& value : values) seen.values.push_back({value.kind, std::string(value.text), value.number});
  return seen;
}

// Every record StreamPlan hands over, and how it ended.
struct Streamed {
  planfilter::StreamResult result;
  std::vector<Seen> records;
};
Streamed StreamAll(const std::string& path, const planfilter::ReadOptions& options = {}) {
  Streamed streamed;
  streamed.result = planfilter::StreamPlan(
      path,
      [&](const planhost::Section& section, std::span<const TypedValue> values) {
        streamed.records.push_back(Keep(section, values));
        return true;
      },
      options);
  return streamed;
}

// The records of a document ReadPlan built, read as StreamPlan reads them.
std::vector<Seen> RecordsOf(const planhost::Document& document, ValueMode mode) {
  std::vector<Seen> records;
  planfilter::RecordValues reader;
  for (const planhost::Section& section : document.sections)
    for (const std::vector<planhost::FieldValue>& record : section.records)
      records.push_back(Keep(section, reader.Read(section, record, mode)));
  return records;
}

std::vector<std::string> MessagesOf(const std::vector<planhost::Warning>& warnings) {
  std::vector<std::string> messages;
  for (const planhost::Warning& warning : warnings) messages.push_back(warning.message);
  return messages;
}

const planhost::Section* SectionNamed(const planhost::Document& document, const std::string& name) {
  for (const planhost::Section& section : document.sections)
    if (section.name == name) return &section;
  return nullptr;
}

class ReadPlanApi : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("planfilter-read-plan-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    example_ = Write("example.mpp", planfixtures::ExamplePlan().Bytes());
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string path = (folder_ / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::filesystem::path folder_;
  std::string example_;
};

// A whole reading: the document named as the tool names it, its sections
// with their records, and values typed by their fields' types.
TEST_F(ReadPlanApi, ReadsTheWholePlanIntoADocument) {
  const planfilter::ReadResult plan = planfilter::ReadPlan(example_);
  ASSERT_TRUE(plan.ok()) << plan.exitCode << " " << plan.reason;
  EXPECT_EQ(plan.document.file, "example.mpp");
  EXPECT_EQ(plan.document.formatId, planfixtures::kExamplePlanFileId);
  EXPECT_FALSE(plan.document.formatName.empty());
  EXPECT_FALSE(plan.document.properties.empty());
  std::vector<std::string> names;
  for (const planhost::Section& section : plan.document.sections) names.push_back(section.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Summary", "Tasks", "Resources", "Assignments"}));
  EXPECT_EQ(MessagesOf(plan.warnings), MessagesOf(plan.document.warnings));
}

// Sections and fields chosen by name, in the order named, and each value
// read as asked: typed (a name without its outline indent, a day, hours, a
// flag, a null) or as the display text the tool writes with --values display.
TEST_F(ReadPlanApi, ChoosesSectionsAndFieldsAndReadsValuesTypedOrAsDisplayed) {
  planfilter::ReadOptions options;
  options.sections = {"tasks"};
  options.fields = {"Task Name", "Start", "Duration", "Milestone", "Deadline"};
  const std::vector<std::string> keys(options.fields.begin(), options.fields.end());
  struct Case {
    ValueMode mode;
    std::vector<Value> second;  // the second task, Design
  };
  const Case cases[] = {
      {ValueMode::kTyped,
       {{TypedValue::Kind::Text, "Design", 0},
        {TypedValue::Kind::Day, "2024-01-15", 0},
        {TypedValue::Kind::Number, "", 40},
        {TypedValue::Kind::Boolean, "", 0},
        {TypedValue::Kind::Null, "", 0}}},
      {ValueMode::kDisplay,
       {{TypedValue::Kind::Text, "    Design", 0},
        {TypedValue::Kind::Text, "2024-01-15T00:00:00", 0},
        {TypedValue::Kind::Text, "40 hrs", 0},
        {TypedValue::Kind::Text, "No", 0},
        {TypedValue::Kind::Text, "NA", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode == ValueMode::kTyped ? "typed" : "display");
    options.values = c.mode;
    const Streamed streamed = StreamAll(example_, options);
    ASSERT_TRUE(streamed.result.ok()) << streamed.result.reason;
    ASSERT_EQ(streamed.records.size(), 6u);
    EXPECT_EQ(streamed.result.records, 6u);
    EXPECT_FALSE(streamed.result.stopped);
    for (const Seen& record : streamed.records) {
      EXPECT_EQ(record.section, "Tasks");
      EXPECT_EQ(record.fields, keys);
    }
    EXPECT_EQ(streamed.records[1].values, c.second);

    const planfilter::ReadResult plan = planfilter::ReadPlan(example_, options);
    ASSERT_TRUE(plan.ok()) << plan.reason;
    ASSERT_EQ(plan.document.sections.size(), 1u);
    EXPECT_EQ(RecordsOf(plan.document, c.mode), streamed.records);
  }
}

// Only the fields that hold a value somewhere in their section: fewer than
// the whole catalogue, each of them with a value in some record.
TEST_F(ReadPlanApi, PopulatedKeepsTheFieldsThatHoldAValue) {
  const planfilter::ReadResult whole = planfilter::ReadPlan(example_);
  planfilter::ReadOptions options;
  options.populated = true;
  const planfilter::ReadResult populated = planfilter::ReadPlan(example_, options);
  ASSERT_TRUE(whole.ok() && populated.ok()) << populated.reason;
  ASSERT_EQ(populated.document.sections.size(), whole.document.sections.size());
  planfilter::RecordValues reader;
  size_t kept = 0, catalogued = 0;
  for (const planhost::Section& section : populated.document.sections) {
    SCOPED_TRACE(section.name);
    const planhost::Section* all = SectionNamed(whole.document, section.name);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(section.records.size(), all->records.size());
    if (section.records.empty()) continue;
    EXPECT_LE(section.fields.size(), all->fields.size());
    kept += section.fields.size();
    catalogued += all->fields.size();
    std::vector<bool> held(section.fields.size(), false);
    for (const std::vector<planhost::FieldValue>& record : section.records) {
      const std::span<const TypedValue> values = reader.Read(section, record);
      for (size_t f = 0; f < values.size(); ++f) held[f] = held[f] || values[f].kind != TypedValue::Kind::Null;
    }
    for (size_t f = 0; f < held.size(); ++f) EXPECT_TRUE(held[f]) << section.fields[f].name;
  }
  EXPECT_LT(kept, catalogued);
  // Streamed alike.
  EXPECT_EQ(StreamAll(example_, options).records, RecordsOf(populated.document, ValueMode::kTyped));
}

// What the tool refuses, the API refuses with the same exit code and a
// reason, reading whole or streaming, and hands over no record.
TEST_F(ReadPlanApi, RefusesWhatTheToolRefusesWithItsExitCodes) {
  planfixtures::PlanFixture locked;
  locked.compObj = true;
  locked.summaryInformation = planfixtures::SummaryInformationWithSecurity(1);
  planfilter::ReadOptions noSuchSection;
  noSuchSection.sections = {"Tasks", "Calendars"};
  planfilter::ReadOptions noSuchField;
  noSuchField.fields = {"Task Name", "Colour"};
  planfilter::ReadOptions noSuchFilter;
  noSuchFilter.filterPath = (folder_ / "no-filter.so").string();
  struct Case {
    const char* what;
    std::string path;
    planfilter::ReadOptions options;
    int exitCode;
    const char* reason;  // a part of it
  };
  const Case cases[] = {
      {"missing", (folder_ / "missing.mpp").string(), {}, kExitCannotRead, "No such file"},
      {"not compound", Write("notes.mpp", std::vector<uint8_t>(2000, 'a')), {}, kExitNotAPlan, "not a plan file"},
      {"locked", Write("locked.mpp", locked.Bytes()), {}, kExitPasswordProtected, "password"},
      {"section", example_, noSuchSection, kExitUsage, "no section named 'Calendars'"},
      {"field", example_, noSuchField, kExitUsage, "no field named 'Colour'"},
      {"filter", example_, noSuchFilter, kExitFilterFailure, "cannot load the filter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const planfilter::ReadResult plan = planfilter::ReadPlan(c.path, c.options);
    EXPECT_EQ(plan.exitCode, c.exitCode);
    EXPECT_FALSE(plan.ok());
    EXPECT_NE(plan.reason.find(c.reason), std::string::npos) << plan.reason;
    EXPECT_TRUE(plan.document.sections.empty());
    const Streamed streamed = StreamAll(c.path, c.options);
    EXPECT_EQ(streamed.result.exitCode, c.exitCode);
    EXPECT_EQ(streamed.result.reason, plan.reason);
  }
  // The reason lists the names there are; a name that matched nothing is
  // named on its own too.
  EXPECT_NE(planfilter::ReadPlan(example_, noSuchSection).reason.find("Resources"), std::string::npos);
  EXPECT_NE(planfilter::ReadPlan(example_, noSuchField).reason.find("Unique ID"), std::string::npos);
  EXPECT_EQ(planfilter::ReadPlan(example_, noSuchSection).unmatchedSections, std::vector<std::string>{"Calendars"});
  EXPECT_EQ(planfilter::ReadPlan(example_, noSuchField).unmatchedFields, std::vector<std::string>{"Colour"});
}

// A plan that needs more than the ceiling fails as the tool's does and
// leaves no document; a roomy ceiling changes nothing; the ceiling ends
// with the reading.
TEST_F(ReadPlanApi, TheMemoryCeilingFailsAPlanThatNeedsMore) {
  planfilter::ReadOptions tight;
  tight.maxMemoryBytes = 64 << 10;
  const planfilter::ReadResult over = planfilter::ReadPlan(example_, tight);
  EXPECT_EQ(over.exitCode, kExitFilterFailure);
  EXPECT_EQ(over.reason, "needed more memory than maxMemoryBytes allows");
  EXPECT_TRUE(over.document.sections.empty());
  EXPECT_EQ(StreamAll(example_, tight).result.exitCode, kExitFilterFailure);

  planfilter::ReadOptions roomy;
  roomy.maxMemoryBytes = uint64_t{1} << 30;
  const planfilter::ReadResult within = planfilter::ReadPlan(example_, roomy);
  ASSERT_TRUE(within.ok()) << within.reason;
  const planfilter::ReadResult unbounded = planfilter::ReadPlan(example_);
  EXPECT_EQ(RecordsOf(within.document, ValueMode::kTyped), RecordsOf(unbounded.document, ValueMode::kTyped));
}

// The ceiling bounds the document ReadPlan keeps, not only the filter: a
// plan of many tasks streams within a ceiling that its whole document does
// not fit in.
TEST_F(ReadPlanApi, TheMemoryCeilingBoundsTheDocumentKept) {
  planfixtures::TaskTablePlan tasks = planfixtures::ExampleTasks();
  const std::vector<planfixtures::TaskSpec> five = tasks.tasks;
  tasks.tasks.clear();
  for (uint32_t k = 0; k < 400; ++k) {
    tasks.tasks.push_back(five[k % five.size()]);
    tasks.tasks.back().uniqueId = k + 1;
    tasks.tasks.back().rowNumber.reset();
  }
  const std::string plan = Write("many.mpp", planfixtures::ExamplePlan(tasks, planfixtures::ExampleLinks()).Bytes());
  planfilter::ReadOptions options;
  for (options.maxMemoryBytes = 64 << 10; options.maxMemoryBytes < (uint64_t{64} << 20); options.maxMemoryBytes *= 2)
    if (StreamAll(plan, options).result.ok()) break;
  ASSERT_LT(options.maxMemoryBytes, uint64_t{64} << 20) << "the plan does not stream within 64 MiB";
  const planfilter::ReadResult whole = planfilter::ReadPlan(plan);
  ASSERT_TRUE(whole.ok()) << whole.reason;
  const planhost::Section* read = SectionNamed(whole.document, "Tasks");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->records.size(), 401u) << "the project's own task and the 400";
  EXPECT_EQ(StreamAll(plan, options).records, RecordsOf(whole.document, ValueMode::kTyped));
  const planfilter::ReadResult kept = planfilter::ReadPlan(plan, options);
  EXPECT_EQ(kept.exitCode, kExitFilterFailure);
  EXPECT_EQ(kept.reason, "needed more memory than maxMemoryBytes allows");
}

// The callback stops the reading: no record after the one it declined to
// go on from, and an outcome that is no failure, wherever it stops.
TEST_F(ReadPlanApi, StoppingEarlyIsNoFailure) {
  const size_t total = StreamAll(example_).records.size();
  ASSERT_GT(total, 3u);
  for (const size_t stopAt : {size_t{1}, size_t{3}, total}) {
    SCOPED_TRACE(stopAt);
    size_t calls = 0;
    const planfilter::StreamResult result = planfilter::StreamPlan(
        example_, [&](const planhost::Section&, std::span<const TypedValue>) { return ++calls < stopAt; });
    EXPECT_TRUE(result.ok()) << result.exitCode << " " << result.reason;
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(calls, stopAt);
    EXPECT_EQ(result.records, stopAt);
  }
}

// An exception of the callback ends the reading and comes out of
// StreamPlan, after which the API reads on as before.
TEST_F(ReadPlanApi, TheCallbacksExceptionComesOutOfStreamPlan) {
  size_t calls = 0;
  EXPECT_THROW(planfilter::StreamPlan(example_,
                                      [&](const planhost::Section&, std::span<const TypedValue>) -> bool {
                                        if (++calls == 2) throw std::runtime_error("enough");
                                        return true;
                                      }),
               std::runtime_error);
  EXPECT_EQ(calls, 2u);
  EXPECT_TRUE(planfilter::ReadPlan(example_).ok());
}

// Readings on several threads at once, each with its own memory ceiling,
// read what one reading alone does.
TEST_F(ReadPlanApi, ThreadsReadAlike) {
  const std::vector<Seen> alone = StreamAll(example_).records;
  planfilter::ReadOptions roomy;
  roomy.maxMemoryBytes = uint64_t{1} << 30;
  std::vector<Streamed> streamed(4);
  std::vector<planfilter::ReadResult> read(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < streamed.size(); ++t)
    threads.emplace_back([&, t] {
      streamed[t] = StreamAll(example_, roomy);
      read[t] = planfilter::ReadPlan(example_, roomy);
    });
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < streamed.size(); ++t) {
    EXPECT_EQ(streamed[t].records, alone) << t;
    EXPECT_EQ(RecordsOf(read[t].document, ValueMode::kTyped), alone) << t;
  }
}

// The records streamed are the document's, in both readings, with the
// same outcome and warnings: over the edge-case plans of every generation
// and over hostile plans, which are read with warnings (which fail a strict
// reading) or refused.
TEST_F(ReadPlanApi, StreamedRecordsAreTheDocuments) {
  struct Plan {
    std::string what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Plan> plans;
  for (planfixtures::NamedPlanFile& plan : planfixtures::EdgeCasePlansOfEveryGeneration())
    plans.push_back({plan.what, std::move(plan.bytes)});
  size_t withWarnings = 0;
  for (planfixtures::HostilePlan& plan : planfixtures::HostilePlansOf(kFileIdProject2010))
    plans.push_back({plan.name, std::move(plan.bytes)});
  for (const Plan& plan : plans) {
    SCOPED_TRACE(plan.what);
    const std::string path = Write("plan.mpp", plan.bytes);
    const planfilter::ReadResult whole = planfilter::ReadPlan(path);
    for (const ValueMode mode : {ValueMode::kTyped, ValueMode::kDisplay}) {
      planfilter::ReadOptions options;
      options.values = mode;
      const Streamed streamed = StreamAll(path, options);
      EXPECT_EQ(streamed.result.exitCode, whole.exitCode);
      EXPECT_EQ(MessagesOf(streamed.result.warnings), MessagesOf(whole.warnings));
      if (whole.ok()) {
        EXPECT_EQ(streamed.records, RecordsOf(whole.document, mode));
      }
    }
    if (!whole.ok() || whole.warnings.empty()) continue;
    ++withWarnings;
    // Strict, any warning fails the plan, as the tool's --strict does.
    planfilter::ReadOptions strict;
    strict.strict = true;
    const planfilter::ReadResult refused = planfilter::ReadPlan(path, strict);
    EXPECT_EQ(refused.exitCode, kExitWarnings);
    EXPECT_TRUE(refused.document.sections.empty());
    EXPECT_EQ(MessagesOf(refused.warnings), MessagesOf(whole.warnings));
    EXPECT_EQ(StreamAll(path, strict).result.exitCode, kExitWarnings);
  }
  EXPECT_GT(withWarnings, 0u) << "no plan was read with warnings";
}

}  // namespace
