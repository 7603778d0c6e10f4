// Opening, sectioning and closing whole documents built by the tests: the
// open statuses, which sections are declared with which catalogues, the
// order of breaks under every break policy, and that closing gives back
// every stream and every block.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/document/document_builder.h"
#include "host/document/read_document.h"
#include "host/compound/host_stream.h"
#include "platform/heap_test_controls.h"
#include "fixtures/plan_fixture.h"
#include "tests/support/recording_host.h"
#include "planfilter/generation_traits.h"

namespace planfilter_test {
using planfixtures::PlanFixture;
using planfixtures::SummaryInformationWithSecurity;
namespace {

// Reads the plan through the host's own reader and gives back the built document, where the
// unqualified ReadDocument used elsewhere in these tests gives a Recording with a call trace. The
// stream opened here is closed here, after the reading is complete, so callers work on the
// returned reading alone. The policy defaults to a value-initialised BreakPolicy.
planhost::DocumentReading Read(const PlanFixture& plan, planhost::BreakPolicy policy = {}) {
  HostStream* document = planhost::OpenDocumentMemory(plan.Bytes(), "/plans/fixture.mpp");
  planhost::DocumentReading reading = planhost::ReadDocument(Filter(), document, plan.fileId, "fixture.mpp", policy);
  planhost::CloseStream(document);
  return reading;
}

// Names keep the document's order, so comparing the result checks the sequence of sections as well
// as which ones exist.
std::vector<std::string> SectionNames(const planhost::Document& document) {
  std::vector<std::string> names;
  for (const auto& section : document.sections) names.push_back(section.name);
  return names;
}

// The lines of a trace that show the document's shape.
std::vector<std::string> Shape(const Recording& recording) {
  // Lines are picked by substring and kept whole, with their indentation and the answer after the
  // arrow. Comparing two shapes therefore compares the hosts' answers too, unless the caller evens
  // them out first.
  std::vector<std::string> shape;
  for (const std::string& line : recording.trace.Lines()) {
    if (line.find("SOSignalEnd") != std::string::npos || line.find("SONameSection") != std::string::npos ||
        line.find("SOOpenCatalogue") != std::string::npos || line.find("SOAbort") != std::string::npos)
      shape.push_back(line);
  }
  return shape;
}

struct OpenCase {
  const char* name;
  PlanFixture plan;
  uint16_t status;
};

// The tweak runs after fileId is set, so it sees the chosen id and may change anything in the
// plan. It is a plain function pointer, so only lambdas without captures can be passed.
PlanFixture With(uint16_t fileId, void (*tweak)(PlanFixture&) = nullptr) {
  PlanFixture plan;
  plan.fileId = fileId;
  if (tweak != nullptr) tweak(plan);
  return plan;
}

TEST(DocumentOpen, StatusesByLayoutAndProperties) {
  const std::vector<OpenCase> cases = {
      {"block-table 2007", With(kFileIdProject2007), 0},
      {"2010", With(kFileIdProject2010), 0},
      {"2013", With(kFileIdProject2013), 0},
      {"2000 with its own plan storage", With(kFileIdProject2000), 0},
      {"legacy 98", With(kFileIdProject98), 0},
      {"legacy 2002", With(kFileIdProject2002), 0},
      {"2000 holding the 2007 plan storage", With(kFileIdProject2000, [](PlanFixture& p) { p.planStorage = "   112"; }), 14},
      {"2000 with no plan storage", With(kFileIdProject2000, [](PlanFixture& p) { p.planStorage = "   7"; }), 12},
      {"2007 with the 2000 plan storage", With(kFileIdProject2007, [](PlanFixture& p) { p.planStorage = "   19"; }), 12},
      {"2010 with the 2007 plan storage", With(kFileIdProject2010, [](PlanFixture& p) { p.planStorage = "   112"; }), 12},
      {"no summary information, tables present",
       With(kFileIdProject2007, [](PlanFixture& p) {
         // Rows are added so that the case shows tables do not make up for the missing stream: the
         // open still answers 9.
         p.summaryInformation.reset();
         p.taskRows = 2;
       }),
       9},
      {"summary section with no properties",
       With(kFileIdProject2007, [](PlanFixture& p) {
         // A section that is present but holds no properties opens with 0, unlike a missing stream
         // or one cut before its property count.
         p.summaryInformation = planfixtures::PropertySetStream({planfixtures::PropertySection(planfixtures::kSummaryInformationFormatId)});
       }),
       0},
      {"property table cut short",
       With(kFileIdProject2007, [](PlanFixture& p) {
         p.summaryInformation = PlanFixture::DefaultSummaryInformation();
         // The section starts at byte 48, so 52 bytes keep its four-byte size (48 to 51) and end
         // just where the count would begin.
         p.summaryInformation->resize(52);  // the first section's size, and no count
       }),
       9},
      {"section offset past the stream",
       With(kFileIdProject2007, [](PlanFixture& p) {
         p.summaryInformation = PlanFixture::DefaultSummaryInformation();
         // Bytes 44 to 47 hold the offset of the first section; filled with 0xFF they read as
         // 0xFFFFFFFF, far beyond the stream.
         for (size_t i = 44; i < 48; ++i) (*p.summaryInformation)[i] = 0xFF;
       }),
       9},
      {"security 1", With(kFileIdProject2007, [](PlanFixture& p) { p.summaryInformation = SummaryInformationWithSecurity(1); }), 11},
      {"security 3", With(kFileIdProject2007, [](PlanFixture& p) { p.summaryInformation = SummaryInformationWithSecurity(3); }), 11},
      {"security 0", With(kFileIdProject2007, [](PlanFixture& p) { p.summaryInformation = SummaryInformationWithSecurity(0); }), 0},
      {"security 2", With(kFileIdProject2007, [](PlanFixture& p) { p.summaryInformation = SummaryInformationWithSecurity(2); }), 0},
      {"no view storage", With(kFileIdProject2007, [](PlanFixture& p) { p.viewStorage = false; }), 0},
  };
  for (const OpenCase& c : cases) {
    // Each case builds its bytes afresh and reads them under the plan's own fileId, so layout and
    // id agree except where a tweak sets them apart.
    const Recording recording = ReadDocument(c.plan.Bytes(), c.plan.fileId);
    EXPECT_EQ(recording.run.openStatus, c.status) << c.name;
    if (c.status == 0) {
      EXPECT_TRUE(recording.run.reachedDocumentEnd) << c.name;
    } else {
      // A refused document is closed by the filter itself.
      const auto lines = recording.trace.Lines();
      // rfind with position 0 is a prefix test: it counts only trace lines that start with
      // VwStreamClose in the first column, and an indented line would not match.
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.rfind("VwStreamClose", 0) == 0; }),
                0)
          << c.name;
    }
  }
}

TEST(DocumentOpen, NotACompoundDocumentIsTwelve) {
  const std::vector<uint8_t> text(4096, 'x');
  // Bytes that are no compound document get the same status as a compound document without a
  // fitting plan storage.
  EXPECT_EQ(ReadDocument(text, kFileIdProject2007).run.openStatus, 12);
}

TEST(DocumentOpen, ASecurityPropertyPastTheEndRefusesTheDocument) {
  // The value's offset points past the end: its byte reads as the end of
  // data, whose bit 0 is set.
  std::vector<uint8_t> summary = SummaryInformationWithSecurity(0);
  // Section at 48: size, count, then (id, offset) pairs; rewrite the
  // offset of property 19 to lie far beyond the stream.
  for (size_t at = 56; at + 8 <= summary.size(); at += 8) {
    // The pairs start at 56: the section at 48, plus four bytes of size and four of count. All
    // four id bytes are compared, low byte first, so an id such as 0x0113 is not taken for 19.
    if (summary[at] == 19 && summary[at + 1] == 0 && summary[at + 2] == 0 && summary[at + 3] == 0) {
      // Stored low byte first, 00 00 01 00 is offset 0x10000, or 65536.
      summary[at + 4] = 0;
      summary[at + 5] = 0;
      summary[at + 6] = 1;
      summary[at + 7] = 0;
      break;
    }
  }
  PlanFixture plan;
  plan.summaryInformation = summary;
  // With its value in place, security 0 opens with 0, so the 11 can only come from the moved
  // offset. Had the loop found no property 19, the document would open and this check would fail.
  EXPECT_EQ(ReadDocument(plan.Bytes(), plan.fileId).run.openStatus, 11);
}

TEST(DocumentOpen, AHugePropertyCountEndsWithTheStream) {
  // A count of 0xFFFFFFFE entries in a stream of a few dozen bytes.
  std::vector<uint8_t> summary = PlanFixture::DefaultSummaryInformation();
  // The count sits at bytes 52 to 55, low byte first, so FE FF FF FF makes 0xFFFFFFFE. The stream
  // keeps its length and its real entries.
  summary[52] = 0xFE;
  summary[53] = 0xFF;
  summary[54] = 0xFF;
  summary[55] = 0xFF;
  PlanFixture plan;
  plan.summaryInformation = summary;
  const Recording recording = ReadDocument(plan.Bytes(), plan.fileId);
  // A count that can be read but is too large does not refuse the document, while a stream that
  // ends before the count gives 9.
  EXPECT_EQ(recording.run.openStatus, 0);
  EXPECT_TRUE(recording.run.reachedDocumentEnd);
}

// The sections and fieldCounts lists run in parallel: the entry at one index of each describes the
// same expected section, the summary first.
struct SectionCase {
  const char* name;
  uint16_t fileId;
  uint32_t tasks, resources, assignments;
  std::vector<std::string> sections;
  std::vector<size_t> fieldCounts;
};

// The field counts depend on the file's generation, not on the rows: Tasks has 342 fields for
// 2007, 381 for 2010 and 2013, and 199 for 2000. Assignments depend on tasks but not on resources:
// with rows 0, 2, 2 they are left out, with 2, 0, 2 they are declared.
TEST(DocumentSections, OnlyTablesWithRowsAreDeclaredWithTheirGenerationsFieldCounts) {
  const std::vector<SectionCase> cases = {
      {"2007, all tables", kFileIdProject2007, 2, 2, 2, {"Summary", "Tasks", "Resources", "Assignments"}, {7, 342, 239, 246}},
      {"2010, all tables", kFileIdProject2010, 1, 1, 1, {"Summary", "Tasks", "Resources", "Assignments"}, {7, 381, 239, 266}},
      {"2013, all tables", kFileIdProject2013, 3, 1, 1, {"Summary", "Tasks", "Resources", "Assignments"}, {7, 381, 239, 266}},
      {"2000, all tables", kFileIdProject2000, 1, 1, 1, {"Summary", "Tasks", "Resources", "Assignments"}, {7, 199, 171, 166}},
      {"all tables empty", kFileIdProject2007, 0, 0, 0, {"Summary"}, {7}},
      {"no tasks: resources at once, never assignments", kFileIdProject2007, 0, 2, 2, {"Summary", "Resources"}, {7, 239}},
      {"no resources: the assignments all the same", kFileIdProject2007, 2, 0, 2, {"Summary", "Tasks", "Assignments"},
       {7, 342, 246}},
      {"no assignments", kFileIdProject2007, 2, 2, 0, {"Summary", "Tasks", "Resources"}, {7, 342, 239}},
  };
  for (const SectionCase& c : cases) {
    PlanFixture plan;
    plan.fileId = c.fileId;
    plan.taskRows = c.tasks;
    plan.resourceRows = c.resources;
    plan.assignmentRows = c.assignments;
    const planhost::DocumentReading reading = Read(plan);
    // A refused open ends the whole test here, so later cases do not run; the checks below only
    // record a failure and go on.
    ASSERT_EQ(reading.run.openStatus, 0) << c.name;
    EXPECT_TRUE(reading.run.reachedDocumentEnd) << c.name;
    EXPECT_EQ(SectionNames(reading.document), c.sections) << c.name;
    std::vector<size_t> counts;
    for (const auto& section : reading.document.sections) counts.push_back(section.fields.size());
    EXPECT_EQ(counts, c.fieldCounts) << c.name;
    EXPECT_TRUE(reading.document.warnings.empty()) << c.name;
  }
}

// A legacy task stream of one live 316-byte record.
std::vector<uint8_t> LegacyTaskStream() {
  // The stream is 1554 bytes: 1238 before the record, then the record at 1238 to 1553. The offsets
  // below are relative to the record's start, so the unique id is at 1264 and the row id at 1268.
  std::vector<uint8_t> bytes(1238 + 316, 0);
  bytes[1236] = 7;
  bytes[1238 + 26] = 11;  // unique id
  bytes[1238 + 30] = 1;   // row id
  return bytes;
}

// A resource stream of no more than its header holds no resource; the
// assignments, unassigned ones, are declared all the same.
TEST(DocumentSections, LegacyResourcesNeedMoreThanTheirStreamHeader) {
  // The two sizes stand on either side of the limit: 784 bytes declare no Resources section, and a
  // single byte more does, even though that byte is zero.
  const std::pair<size_t, std::vector<std::string>> cases[] = {
      {784, {"Summary", "Tasks", "Assignments"}},
      {785, {"Summary", "Tasks", "Resources", "Assignments"}},
  };
  // The braces give both ids the type uint16_t, which the loop's initializer list needs to deduce
  // one element type.
  for (uint16_t fileId : {uint16_t{kFileIdProject98}, uint16_t{kFileIdProject2002}}) {
    for (const auto& [resourceBytes, sections] : cases) {
      PlanFixture plan;
      plan.fileId = fileId;
      plan.planStreams["TBkndTask/FixFix   0"] = LegacyTaskStream();
      plan.planStreams["TBkndRsc/FixFix   0"] = std::vector<uint8_t>(resourceBytes, 0);
      plan.planStreams["TBkndAssn/FixFix   0"] = std::vector<uint8_t>(400, 0);
      const planhost::DocumentReading reading = Read(plan);
      EXPECT_TRUE(reading.run.reachedDocumentEnd);
      EXPECT_EQ(SectionNames(reading.document), sections) << fileId << " " << resourceBytes;
      // Guards the index below: if only the summary was declared, the name check above has already
      // failed and nothing is read past the end.
      if (reading.document.sections.size() > 1) {
        // Section 1 is Tasks in both cases. The 98 layout has one task field more than the 2002
        // layout.
        EXPECT_EQ(reading.document.sections[1].fields.size(), fileId == kFileIdProject98 ? 200u : 199u);
      }
    }
  }
}

TEST(DocumentSections, TheSummaryFieldsAndRecordAreTextAndTableFieldsCarryTheirTypes) {
  PlanFixture plan;
  // One row is needed for the Tasks section to be declared at all, since a table without rows gets
  // none.
  plan.taskRows = 1;
  const planhost::Document document = Read(plan).document;
  // An assertion rather than an expectation, because the lines below index sections 0 and 1.
  ASSERT_GE(document.sections.size(), 2u);
  const auto& summary = document.sections[0];
  ASSERT_EQ(summary.records.size(), 1u);
  EXPECT_EQ(summary.records[0].size(), 7u);
  for (const auto& field : summary.fields) EXPECT_EQ(field.descriptor[2], 0x1000bu);
  const auto& tasks = document.sections[1];
  // Field 7 of a block-table file is type 4, which the host reads as text.
  EXPECT_EQ(tasks.fields[7].descriptor[2], 0x10000u);
  EXPECT_EQ(tasks.fields[1].typeCode, 8u);
  // Index 199 is the 200th field, so the fixture's default plan must be of a generation with more
  // than 199 task fields; the 2000 layout would be one short.
  EXPECT_EQ(tasks.fields[199].typeCode, 15u);
}

TEST(DocumentSections, AMissingDocumentSummaryIsReportedAndTheSummaryStillDeclared) {
  PlanFixture plan;
  // Only the second property set is removed. Losing it leaves a warning with code 9, while losing
  // the summary information itself refuses the open with status 9.
  plan.documentSummaryInformation.reset();
  const planhost::Document document = Read(plan).document;
  ASSERT_EQ(document.warnings.size(), 1u);
  EXPECT_EQ(document.warnings[0].code, 9u);
  ASSERT_EQ(document.sections.size(), 1u);
  EXPECT_EQ(document.sections[0].fields.size(), 7u);
  ASSERT_EQ(document.sections[0].records.size(), 1u);
  // The record is still emitted, but its values are of kind Empty, not text of length zero.
  for (const auto& value : document.sections[0].records[0]) EXPECT_EQ(value.kind, planhost::FieldValue::Kind::Empty);
}

TEST(DocumentSections, EveryBreakPolicyGivesTheSameSequence) {
  PlanFixture plan;
  plan.taskRows = 3;
  plan.resourceRows = 2;
  plan.assignmentRows = 2;
  // Built once, so that every policy reads the same bytes and a difference can only come from the
  // policy.
  const std::vector<uint8_t> bytes = plan.Bytes();
  const std::vector<std::string> expected = Shape(ReadDocument(bytes, plan.fileId));
  // Keeps back() below from being called on an empty vector.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected.back(), "  SOSignalEnd(2, 0) -> 0");
  for (const planhost::BreakPolicy policy :
       {planhost::BreakPolicy{1, false}, planhost::BreakPolicy{1, true}, planhost::BreakPolicy{2, true}}) {
    const Recording recording = ReadDocument(bytes, plan.fileId, policy);
    EXPECT_TRUE(recording.run.reachedDocumentEnd);
    // A copy that may be changed: the answer to each record break is rewritten to 0, as the host
    // may answer these differently when it stops. Answers to other breaks stay as recorded and
    // must match the baseline.
    std::vector<std::string> shape = Shape(recording);
    // Only the answers to record breaks differ.
    for (std::string& line : shape)
      if (line.rfind("  SOSignalEnd(5, 0) -> ", 0) == 0) line = "  SOSignalEnd(5, 0) -> 0";
    EXPECT_EQ(shape, expected) << policy.stopEveryRecords << " " << policy.saveAndRestore;
  }
}

TEST(DocumentClose, EveryStreamAndBlockIsGivenBack) {
  PlanFixture plan;
  plan.taskRows = 2;
  plan.resourceRows = 2;
  plan.assignmentRows = 2;
  plan.planStreams["TBkndCons/FixedMeta"] = std::vector<uint8_t>(40, 0);
  // The bytes are built once, under the plan's default id, then read under four ids. The open
  // status is not checked, so the counts must balance whether a reading runs to its end or is
  // refused.
  const std::vector<uint8_t> bytes = plan.Bytes();
  for (uint16_t fileId : {uint16_t{kFileIdProject98}, uint16_t{kFileIdProject2000}, uint16_t{kFileIdProject2007}, uint16_t{kFileIdProject2013}}) {
    // The counts are compared with a baseline taken just before the reading, not with zero, so
    // blocks and streams already live do not matter.
    const int64_t blocks = PlatformLiveBlocks();
    const int64_t handles = planhost::LiveHostStreams();
    // The returned recording is dropped at the end of this statement, so nothing it holds is still
    // counted below.
    ReadDocument(bytes, fileId);
    EXPECT_EQ(PlatformLiveBlocks(), blocks) << fileId;
    EXPECT_EQ(planhost::LiveHostStreams(), handles) << fileId;
  }
  // A refused document, closed by the filter itself after a partial open.
  PlanFixture locked;
  locked.summaryInformation = SummaryInformationWithSecurity(1);
  const int64_t blocks = PlatformLiveBlocks();
  const int64_t handles = planhost::LiveHostStreams();
  // The status check makes sure this reading really took the refused path; its temporary bytes and
  // recording are gone before the counts are compared.
  EXPECT_EQ(ReadDocument(locked.Bytes(), locked.fileId).run.openStatus, 11);
  EXPECT_EQ(PlatformLiveBlocks(), blocks);
  EXPECT_EQ(planhost::LiveHostStreams(), handles);
}

}  // namespace
}  // namespace planfilter_test
