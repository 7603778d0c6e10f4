// Every real plan file of the shared folder, driven through the filter.
#include <gtest/gtest.h>

#include <string>

#include "host/file_identification.h"
#include "host/host_stream.h"
#include "tests/support/recording_host.h"

namespace {

TEST(RealPlans, EveryPlanOpensAndReadsToItsEnd) {
  const auto folder = planfilter_test::SharedPlansFolder();
  if (!folder) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const auto files = planfilter_test::SharedPlanFiles(*folder);
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::string error;
    HostStream* document = planhost::OpenDocumentFile(file, &error);
    ASSERT_NE(document, nullptr) << error;
    const planhost::Identification identification = planhost::IdentifyPlanFile(document);
    ASSERT_TRUE(identification.fileId.has_value()) << identification.reason;
    const auto recording = planfilter_test::ReadStream(document, *identification.fileId);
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
