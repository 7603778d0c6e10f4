// The task "Fixed2Meta" of every real plan of the generations that have one:
// the size its stream gives for its entry count is one that its generation
// writes, so the entry size chosen is the one the plan was saved with, and
// every entry's GUID block lies inside "Fixed2Data".
#include <gtest/gtest.h>

#include <string>

#include "host/compound/host_stream.h"
#include "planfilter/generation_traits.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"
#include "tests/support/recording_host.h"

namespace planfilter_test {
namespace {

// The reader over a stream below the document, with its host handles; empty
// when a part of the path is missing.
struct OpenedStream {
  HostStream* storages[2] = {};
  HostStream* stream = nullptr;
  BufferedStream* reader = nullptr;

  OpenedStream(HostStream* document, const char* plan, const char* table, const char* name) {
    if (planhost::OpenChild(document, kHostOpenStorage, plan, &storages[0]) != 0) return;
    if (planhost::OpenChild(storages[0], kHostOpenStorage, table, &storages[1]) != 0) return;
    if (planhost::OpenChild(storages[1], kHostOpenStream, name, &stream) != 0) return;
    reader = BufferedStream::Create(stream);
  }
  ~OpenedStream() {
    if (reader != nullptr) BufferedStream::Release(reader);
    planhost::CloseStream(stream);
    planhost::CloseStream(storages[1]);
    planhost::CloseStream(storages[0]);
  }
  uint32_t U32At(uint32_t offset) {
    BufferedStream::Seek(reader, offset, kHostSeekStart);
    return BufferedStream::ReadU32(reader);
  }
};

TEST(RealPlanSideTables, TaskFixed2EntriesHaveASizeTheirGenerationWrites) {
  const auto folder = SharedPlansFolder();
  if (!folder) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  unsigned checked = 0;
  for (const std::string& file : SharedPlanFiles(*folder)) {
    SCOPED_TRACE(file);
    uint16_t fileId = 0;
    HostStream* document = OpenSharedPlan(file, &fileId);
    if (document == nullptr) continue;
    const GenerationTraits& generation = GenerationTraitsOf(fileId);
    if (generation.taskSideTables.Present()) {
      OpenedStream meta(document, generation.planStorage, "TBkndTask", "Fixed2Meta");
      OpenedStream data(document, generation.planStorage, "TBkndTask", "Fixed2Data");
      ASSERT_NE(meta.reader, nullptr);
      ASSERT_NE(data.reader, nullptr);
      const uint32_t metaBytes = StreamLength(meta.reader), dataBytes = StreamLength(data.reader);
      const uint32_t count = meta.U32At(8);
      ASSERT_GT(count, 0u);
      const uint32_t entryBytes = generation.taskSideTables.Fixed2EntryBytes(metaBytes, 16, count);
      EXPECT_EQ(entryBytes, (metaBytes - 16) / count) << "entries of " << (metaBytes - 16.0) / count << " bytes";
      for (uint32_t k = 0; k < count; ++k) EXPECT_LE(meta.U32At(16 + entryBytes * k + 4) + 16, dataBytes) << k;
      ++checked;
    }
    planhost::CloseStream(document);
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace planfilter_test
