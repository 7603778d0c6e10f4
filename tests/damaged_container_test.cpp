// Plans whose compound-document directory is damaged: what the damage cost
// is a warning that names the entry, never a silent loss.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/damaged_containers.h"
#include "fixtures/example_plan.h"
#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "tests/support/recording_host.h"

namespace {

using namespace planhost;

size_t RecordsOf(const Document& document) {
  size_t records = 0;
  for (const Section& section : document.sections) records += section.records.size();
  return records;
}

DocumentReading Read(const std::vector<uint8_t>& bytes, Identification* identification) {
  HostStream* document = OpenDocumentMemory(bytes, "/plans/damaged.mpp");
  *identification = IdentifyPlanFile(document);
  DocumentReading reading;
  if (identification->fileId)
    reading = ReadDocument(planfilter_test::Filter(), document, *identification->fileId, "damaged.mpp");
  CloseStream(document);
  return reading;
}

// Each damaged copy of the example plan keeps every record, or says what
// it lost, naming the entry; one whose damage leaves nothing readable is
// refused as damaged, not as another kind of file.
TEST(DamagedContainer, AnEntryThatCannotBeOpenedIsAWarningNamingIt) {
  const std::vector<uint8_t> sound = planfixtures::ExamplePlan().Bytes();
  Identification identification;
  const DocumentReading whole = Read(sound, &identification);
  ASSERT_TRUE(whole.document.warnings.empty());
  const size_t records = RecordsOf(whole.document);
  struct Expected {
    std::string name;
    bool refused;  // as a damaged compound document
    std::string said;
  };
  const Expected expected[] = {
      {"task-storage-size-ffffffff", false, ""},
      {"task-storage-marked-as-stream", false, "\"   114/TBkndTask\": a stream where a storage belongs"},
      {"task-storage-child-is-itself", false,
       "\"TBkndTask\": the directory leads from it back to \"TBkndTask\"; what lies below is lost"},
      {"task-data-size-ffffffff", true, ""},
      {"cut-to-half", true, ""},
  };
  const std::vector<planfixtures::DamagedContainer> damaged = planfixtures::DamagedContainersOf(sound);
  ASSERT_EQ(damaged.size(), std::size(expected));
  for (size_t i = 0; i < damaged.size(); ++i) {
    const planfixtures::DamagedContainer& plan = damaged[i];
    SCOPED_TRACE(plan.name);
    ASSERT_EQ(plan.name, expected[i].name);
    const DocumentReading reading = Read(plan.bytes, &identification);
    if (expected[i].refused) {
      EXPECT_FALSE(identification.fileId);
      EXPECT_TRUE(identification.damaged);
      EXPECT_EQ(identification.reason, "a damaged or truncated compound document");
      continue;
    }
    ASSERT_TRUE(identification.fileId) << identification.reason;
    std::string said;
    for (const Warning& warning : reading.document.warnings) {
      if (warning.code == kWarningDamagedContainer) said += warning.message + "\n";
    }
    if (expected[i].said.empty()) {
      EXPECT_EQ(RecordsOf(reading.document), records);
      EXPECT_EQ(said, "");
    } else {
      EXPECT_LT(RecordsOf(reading.document), records);
      EXPECT_NE(said.find(expected[i].said + "\n"), std::string::npos) << said;
    }
  }
}

// A file that is not a compound document at all is still "not a compound
// document".
TEST(DamagedContainer, OtherFilesAreNotCalledDamaged) {
  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>(2000, 'a'), std::vector<uint8_t>{0xD0, 0xCF}, std::vector<uint8_t>{}}) {
    Identification identification;
    Read(bytes, &identification);
    EXPECT_FALSE(identification.damaged);
    EXPECT_EQ(identification.reason, "not a compound document");
  }
}

}  // namespace
