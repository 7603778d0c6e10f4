// The reading API over every real plan: the records StreamPlan hands over
// are those of the document ReadPlan builds, in order, in both readings,
// and both calls end alike.
#include "planfilter/read_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/recording_host.h"

namespace {

TEST(RealPlansThroughTheReadingApi, StreamedRecordsAreTheDocuments) {
  const auto folder = planfilter_test::SharedPlansFolder();
  if (!folder) GTEST_SKIP() << "no real plan files in this checkout (the shared plans folder is absent)";
  const std::vector<std::string> files = planfilter_test::SharedPlanFiles(*folder);
  ASSERT_FALSE(files.empty());
  size_t read = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const planfilter::ReadResult whole = planfilter::ReadPlan(file);
    for (const planhost::ValueMode mode : {planhost::ValueMode::kTyped, planhost::ValueMode::kDisplay}) {
      planfilter::ReadOptions options;
      options.values = mode;
      // The document's records in order, met one by one as the stream goes.
      size_t section = 0, record = 0, mismatches = 0;
      planfilter::RecordValues reader;
      const planfilter::StreamResult streamed = planfilter::StreamPlan(
          file,
          [&](const planhost::Section& streamedSection, std::span<const planhost::TypedValue> values) {
            const std::vector<planhost::Section>& sections = whole.document.sections;
            while (section < sections.size() && record == sections[section].records.size()) {
              ++section;
              record = 0;
            }
            if (section == sections.size()) {
              ++mismatches;  // more records than the document has
              return false;
            }
            const planhost::Section& kept = sections[section];
            const std::span<const planhost::TypedValue> expected = reader.Read(kept, kept.records[record++], mode);
            if (streamedSection.name != kept.name || !std::equal(values.begin(), values.end(), expected.begin(),
                                                                 expected.end()))
              ++mismatches;
            return true;
          },
          options);
      EXPECT_EQ(streamed.exitCode, whole.exitCode) << streamed.reason;
      if (!whole.ok()) continue;
      size_t total = 0;
      for (const planhost::Section& kept : whole.document.sections) total += kept.records.size();
      EXPECT_EQ(mismatches, 0u);
      EXPECT_EQ(streamed.records, total);
      EXPECT_EQ(streamed.warnings.size(), whole.warnings.size());
    }
    if (whole.ok()) ++read;
  }
  EXPECT_GT(read, files.size() / 2) << "most real plans are read";
}

}  // namespace
