// Plans whose counts, sizes, offsets and chains are hostile
// (fixtures/hostile_plans.h), read whole: each reading stays within a bound
// of memory and of bytes read, gives back what it took, and reports the
// damage it met whenever it made anything else of the plan than of the
// sound one.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fixtures/hostile_plans.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "platform/heap_test_controls.h"
#include "planfilter/generation_traits.h"
#include "planfilter/host_interface.h"
#include "tests/support/recording_host.h"

namespace {

// The most the filter's heap may hold at once while it reads one of these
// plans, and how many times its size it may read: none is larger than a
// few tens of kilobytes.
constexpr uint64_t kHeapBound = 64ull << 20;
constexpr uint64_t kReadsPerFileByte = 16;

struct Measured {
  planhost::DocumentReading reading;
  uint64_t peakBytes = 0;
  int64_t blocksLeft = 0;
  int64_t streamsLeft = 0;
  uint64_t bytesRead = 0;
};

Measured Read(const std::vector<uint8_t>& plan, uint16_t fileId) {
  Measured measured;
  const int64_t blocks = PlatformLiveBlocks();
  const int64_t streams = planhost::LiveHostStreams();
  HostStream* document = planhost::OpenDocumentMemory(plan, "/plans/hostile.mpp");
  PlatformResetPeakBytes();
  const uint64_t read = planhost::HostStreamBytesRead();
  measured.reading = planhost::ReadDocument(planfilter_test::Filter(), document, fileId, "/plans/hostile.mpp");
  measured.bytesRead = planhost::HostStreamBytesRead() - read;
  measured.peakBytes = PlatformPeakBytes();
  planhost::CloseStream(document);
  measured.blocksLeft = PlatformLiveBlocks() - blocks;
  measured.streamsLeft = planhost::LiveHostStreams() - streams;
  return measured;
}

bool Reported(const planhost::DocumentReading& reading) {
  if (reading.run.openStatus != 0) return true;
  return std::any_of(reading.document.warnings.begin(), reading.document.warnings.end(),
                     [](const planhost::Warning& warning) { return warning.code == kAbortDamagedData; });
}

size_t RecordsOf(const planhost::Document& document) {
  size_t records = 0;
  for (const planhost::Section& section : document.sections) records += section.records.size();
  return records;
}

// Damage that makes a task row unreadable where "VarMeta" holds 12-byte
// items: the name's byte count 0 or running past "Var2Data", an item offset
// past it, a count that leaves rows' items out.
constexpr const char* kIndexedItemsDamage[] = {
    "tbkndtask-var2data-first-value-length-0-",        "tbkndtask-var2data-first-value-length-7fffffff-",
    "tbkndtask-var2data-first-value-length-ffffffff-",
    "tbkndtask-varmeta-first-item-offset-1-",          "tbkndtask-varmeta-first-item-offset-7fffffff-",
    "tbkndtask-varmeta-item-count-0-",                 "tbkndtask-varmeta-item-count-1-",
};

// In the legacy format: a task's first deferred value (its name) whose byte
// count is 0, 0xFFFFFFFF or past the stream, a layout byte that selects
// records of the wrong size.
constexpr const char* kLegacyDamage[] = {
    "tbkndtask-fixdeferfix0-first-value-byte-count-0-",
    "tbkndtask-fixdeferfix0-first-value-byte-count-7fffffff-",
    "tbkndtask-fixdeferfix0-first-value-byte-count-ffffffff-",
    "tbkndtask-fixfix0-record-size-byte-0-",
    "tbkndtask-fixfix0-record-size-byte-1-",
};

template <size_t N>
bool StartsWithOneOf(const std::string& name, const char* const (&prefixes)[N]) {
  return std::any_of(std::begin(prefixes), std::end(prefixes),
                     [&](const char* prefix) { return name.starts_with(prefix); });
}

bool ReportedByTheFormat(const std::string& name, uint16_t fileId) {
  const GenerationTraits& generation = GenerationTraitsOf(fileId);
  if (generation.varMeta == VarMetaForm::kIndexedItems && StartsWithOneOf(name, kIndexedItemsDamage)) return true;
  if (!generation.BlockTableFormat() && StartsWithOneOf(name, kLegacyDamage)) return true;
  // A first assignment item whose record offset names no record.
  if (GenerationTraitsOf(fileId).BlockTableFormat() && name.starts_with("tbkndassn-fixedmeta-first-item-offset-"))
    return true;
  return name.starts_with("tbkndtask-fixed2meta-entry-count-0-") ||
         name.starts_with("tbkndrsc-fixed2meta-entry-count-0-") ||
         (fileId != kFileIdProject2000 && name.starts_with("tbkndcal-fixedmeta-item-count-0-"));
}

class HostileCounts : public testing::TestWithParam<uint16_t> {};

TEST_P(HostileCounts, EveryHostilePlanIsReadWithinBoundsAndItsDamageReported) {
  const uint16_t fileId = GetParam();
  const std::vector<uint8_t> sound = planfixtures::EverySectionPlan(fileId).Bytes();
  const Measured reference = Read(sound, fileId);
  ASSERT_EQ(reference.reading.run.openStatus, 0);
  ASSERT_FALSE(Reported(reference.reading)) << "the sound plan reads without damage";
  // The counters count: the filter reads the plan and takes memory for it.
  ASSERT_GT(reference.peakBytes, 0u);
  ASSERT_GT(reference.bytesRead, 0u);

  const std::vector<planfixtures::HostilePlan> plans = planfixtures::HostilePlansOf(fileId);
  ASSERT_FALSE(plans.empty());
  for (const planfixtures::HostilePlan& plan : plans) {
    SCOPED_TRACE(plan.name);
    ASSERT_FALSE(plan.bytes.empty());
    const Measured measured = Read(plan.bytes, plan.fileId);
    EXPECT_EQ(measured.blocksLeft, 0) << "blocks left behind";
    EXPECT_EQ(measured.streamsLeft, 0) << "streams left open";
    EXPECT_LE(measured.peakBytes, kHeapBound) << "heap bytes held at once";
    EXPECT_LE(measured.bytesRead, kReadsPerFileByte * plan.bytes.size()) << "bytes read from a file of "
                                                                          << plan.bytes.size();
    const planhost::DocumentRun& run = measured.reading.run;
    EXPECT_FALSE(run.stalled) << run.stallReason;
    if (run.openStatus == 0) {
      EXPECT_TRUE(run.reachedDocumentEnd);
      // A count or an offset names no row that the tables do not hold.
      EXPECT_LE(RecordsOf(measured.reading.document), RecordsOf(reference.reading.document));
    }
    // Where the format has the damage reported, it is: a task or resource
    // "Fixed2Meta", or a calendar "FixedMeta", without entries, and the
    // damage above. Elsewhere a count the stream cannot hold or a deferred
    // chain that comes back on itself is given up, or read as far as its
    // byte count, without a report.
    if (ReportedByTheFormat(plan.name, plan.fileId)) {
      EXPECT_TRUE(Reported(measured.reading)) << "damage the format reports";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Generations, HostileCounts,
                         testing::Values(kFileIdProject98, kFileIdProject2000, kFileIdProject2002,
                                         kFileIdProject2007, kFileIdProject2010, kFileIdProject2013),
                         [](const testing::TestParamInfo<uint16_t>& generation) { return std::to_string(generation.param); });

// Every case has a name of its own: the corpus and the seeds are written
// under them.
TEST(HostileCountsNames, AreDistinct) {
  std::map<std::string, int> seen;
  for (const planfixtures::HostilePlan& plan : planfixtures::HostilePlans())
    EXPECT_EQ(++seen[plan.name], 1) << plan.name;
}

}  // namespace
