// Every real plan file of the shared folder, driven through the filter.
#include <gtest/gtest.h>

#include <string>

#include "host/compound/host_stream.h"
#include "tests/support/recording_host.h"

namespace {

TEST(RealPlans, EveryPlanOpensAndReadsToItsEnd) {
  const auto folder = planfilter_test::SharedPlansFolder();
  if (!folder) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const auto files = planfilter_test::SharedPlanFiles(*folder);
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    uint16_t fileId = 0;
    HostStream* document = planfilter_test::OpenSharedPlan(file, &fileId);
    if (document == nullptr) continue;
    const auto recording = planfilter_test::ReadStream(document, fileId);
    planhost::CloseStream(document);
    // The one plan saved with a password to open it is refused; one with a
    // password to write it opens.
    if (file.find("readpassword") != std::string::npos) {
      EXPECT_EQ(recording.run.openStatus, 11);
      continue;
    }
    EXPECT_EQ(recording.run.openStatus, 0);
    EXPECT_TRUE(recording.run.reachedDocumentEnd);
    EXPECT_FALSE(recording.run.stalled);
  }
}

}  // namespace
