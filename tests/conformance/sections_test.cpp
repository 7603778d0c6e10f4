// Every real plan of the shared folder read whole: it opens with the status
// it should, reads to its end without a warning, and declares the summary
// section and exactly the table sections that its XML export says have
// rows, each with its generation's catalogue.
#include <gtest/gtest.h>

#include <string>

#include "filter/field_catalogues.h"
#include "planfilter/generation_traits.h"
#include "host/document/document_builder.h"
#include "host/document/read_document.h"
#include "host/compound/host_stream.h"
#include "tests/conformance/xml_export.h"
#include "tests/support/recording_host.h"

namespace planfilter_test {
namespace {

TEST(RealPlanSections, EveryPlanDeclaresItsSectionsWithTheirCatalogues) {
  const auto folder = SharedPlansFolder();
  if (!folder) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const auto files = SharedPlanFiles(*folder);
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    uint16_t fileId = 0;
    HostStream* document = OpenSharedPlan(file, &fileId);
    if (document == nullptr) continue;
    const planhost::DocumentReading reading = planhost::ReadDocument(Filter(), document, fileId, file);
    planhost::CloseStream(document);

    if (file.find("readpassword") != std::string::npos) {
      EXPECT_EQ(reading.run.openStatus, 11);
      continue;
    }
    ASSERT_EQ(reading.run.openStatus, 0);
    EXPECT_TRUE(reading.run.reachedDocumentEnd);
    EXPECT_FALSE(reading.run.stalled);
    const planhost::Document& doc = reading.document;
    for (const auto& warning : doc.warnings) ADD_FAILURE() << "warning " << warning.code << ": " << warning.message;

    ASSERT_FALSE(doc.sections.empty());
    EXPECT_EQ(doc.sections[0].name, "Summary");
    EXPECT_EQ(doc.sections[0].fields.size(), 7u);
    EXPECT_EQ(doc.sections[0].records.size(), 1u);

    bool declared[3] = {false, false, false};
    const char* names[3] = {"Tasks", "Resources", "Assignments"};
    for (size_t s = 1; s < doc.sections.size(); ++s) {
      const auto& section = doc.sections[s];
      uint8_t table = 3;
      for (uint8_t t = 0; t < 3; ++t)
        if (section.name == names[t]) table = t;
      ASSERT_LT(table, 3) << section.name;
      EXPECT_FALSE(declared[table]) << section.name << " declared twice";
      for (uint8_t earlier = table + 1; earlier < 3; ++earlier) EXPECT_FALSE(declared[earlier]) << "out of order";
      declared[table] = true;
      EXPECT_EQ(section.fields.size(), GenerationTraitsOf(fileId).catalogue.Of(table)) << section.name;
      for (const auto& field : section.fields) EXPECT_FALSE(field.name.empty()) << section.name;
    }

    if (const auto xml = ExportBeside(file)) {
      std::string error;
      const auto rows = ReadExport(*xml, &error);
      if (!rows) {
        ADD_FAILURE() << error;
        continue;
      }
      EXPECT_EQ(declared[0], rows->taskRows > 0);
      EXPECT_EQ(declared[1], rows->resourceRows > 0);
      // A plan without resources still shows its assignments, in both
      // formats: they are assignments without a resource.
      EXPECT_EQ(declared[2], rows->taskRows > 0 && rows->assignmentRows > 0);
    }
  }
}

}  // namespace
}  // namespace planfilter_test
