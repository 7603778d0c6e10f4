// The embedded documents of the real plans' view storages. Every plan of a
// block-table generation keeps some (its page headers, footers and legends,
// stored as RTF): each must reach the support filter, before any row's
// notes do, as a whole RTF document, framed as an object whose id grows by
// its object number. The legacy plans keep none, and hand over only their
// task notes. The support filter is a fake that echoes the range it was
// given.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/compound/host_stream.h"
#include "planfilter/generation_traits.h"
#include "tests/support/fake_support_filter.h"
#include "tests/support/recording_host.h"

namespace planfilter_test {
namespace {

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(RealPlanViewObjects, EveryBlockTablePlanHandsOverItsEmbeddedRtfDocuments) {
  const auto folder = SharedPlansFolder();
  if (!folder) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const auto files = SharedPlanFiles(*folder);
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    if (file.find("readpassword") != std::string::npos) continue;  // refused before any section
    SCOPED_TRACE(file);
    uint16_t fileId = 0;
    HostStream* document = OpenSharedPlan(file, &fileId);
    if (document == nullptr) continue;
    FakeSupportFilter nested;
    const Recording recording = ReadStream(document, fileId);
    planhost::CloseStream(document);

    std::vector<std::string> blocks;
    for (const std::string& line : recording.Routines()) {
      EXPECT_FALSE(StartsWith(line, "SOAbort(")) << line;
      if (StartsWith(line, "SOOpenBlock(0xa00a0000, ")) blocks.push_back(line);
    }
    if (!GenerationTraitsOf(fileId).BlockTableFormat()) {
      // No view objects: what reaches the support filter is the task notes,
      // which these plans keep as RTF too.
      EXPECT_TRUE(blocks.empty());
      for (const FakeSupportFilter::Run& run : nested.runs())
        EXPECT_TRUE(StartsWith(run.content, "{\\rtf1")) << "a legacy note: " << run.content.substr(0, 16);
      continue;
    }
    // The view objects come before the task section, so the first runs are
    // theirs; the runs after them are the rows' notes.
    EXPECT_FALSE(blocks.empty());
    ASSERT_LE(blocks.size(), nested.runs().size());
    // Every document opens, so the k-th has number k and the id
    // 0x30000000 + 1 + 2 + ... + k.
    uint32_t id = 0x30000000;
    for (size_t k = 0; k < blocks.size(); ++k) {
      id += static_cast<uint32_t>(k + 1);
      char expected[64];
      std::snprintf(expected, sizeof expected, "SOOpenBlock(0xa00a0000, 0x%x, null)", id);
      EXPECT_EQ(blocks[k], expected);
      const std::string& content = nested.runs()[k].content;
      EXPECT_TRUE(StartsWith(content, "{\\rtf1")) << "document " << k + 1 << ": " << content.substr(0, 16);
    }
  }
}

}  // namespace
}  // namespace planfilter_test
