// Where the damage was: each abort of the filter becomes a warning that
// names the section being read, the row (the one being written, or the one
// written last) and the stream the filter read last through the host's
// stream services; and a section whose walk ends short of the rows its
// index holds reports it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/byte_layout.h"
#include "fixtures/plan_fixture.h"
#include "host/compound/host_stream.h"
#include "host/document/document_builder.h"
#include "host/document/read_document.h"
#include "host/engine/output_host.h"
#include "host/engine/word_strings.h"
#include "host/views/json_text.h"
#include "planfilter/generation_traits.h"
#include "planfilter/host_interface.h"
#include "resources/resource_fixed_layouts.h"
#include "tests/support/recording_host.h"

namespace {

using planhost::DocumentBuilder;
using planhost::OutputHost;
using planhost::Warning;

constexpr uint32_t kUniqueIdName = 1;  // string ids registered for the catalogue
constexpr uint32_t kNameName = 2;
constexpr uint32_t kSectionName = 3;

void Register(DocumentBuilder& builder, uint32_t stringId, std::u16string_view text) {
  builder.RegisterText(text, kCharsetUtf16, static_cast<uint32_t>(text.size()), stringId);
}

void Field(DocumentBuilder& builder, std::u16string_view text) {
  builder.NextField();
  for (char16_t unit : text) builder.EmitCode(unit);
  builder.EmitControl(kControlEndOfField);
}

// Drives a builder through the host's own SOAbort routine, as the filter
// does, with the host telling the stream it served last.
class AbortingHost {
 public:
  AbortingHost() {
    host_.AddSink(&builder_);
    host_.SetLastStreamSource([this] { return stream_; });
    Register(builder_, kUniqueIdName, planhost::WordString(kWordUniqueIdHeading));
    Register(builder_, kNameName, u"Name");
    Register(builder_, kSectionName, u"Tasks");
  }

  DocumentBuilder& builder() { return builder_; }

  void OpenTasks() {
    builder_.OpenSection(2, 0, 0);
    builder_.NameSection(kSectionName, 1);
    builder_.OpenCatalogue();
    for (uint32_t name : {kNameName, kUniqueIdName}) {
      builder_.DeclareFieldName(kFieldNameKind, name, 1);
      builder_.DeclareFieldType(FieldTypeDescriptorOf(kFieldTypeText, true));
    }
  }

  void Abort(std::string stream) {
    stream_ = std::move(stream);
    for (const planhost::InstalledRoutine& r : OutputHost::Routines())
      if (r.id == kSOAbort) reinterpret_cast<SOAbortFn>(r.routine)(kAbortDamagedData, host_.UserWord1(), host_.UserWord2());
  }

  std::vector<Warning> Warnings() {
    builder_.Finish();
    return builder_.Result().warnings;
  }

 private:
  OutputHost host_;
  DocumentBuilder builder_;
  std::string stream_;
};

struct Place {
  const char* name;
  void (*drive)(AbortingHost&);  // up to the abort
  const char* message;
  const char* section;
  std::optional<std::string> uniqueId;
};

TEST(WarningContext, EachAbortSaysWhereTheFilterWas) {
  const Place places[] = {
      {"before any section", [](AbortingHost&) {}, "damaged data before the first section", "", std::nullopt},
      {"while the section is declared", [](AbortingHost& h) { h.OpenTasks(); },
       "damaged data in the section \"Tasks\", while it was declared", "Tasks", std::nullopt},
      {"before the first row",
       [](AbortingHost& h) {
         h.OpenTasks();
         h.builder().CloseCatalogue();
       },
       "damaged data in the section \"Tasks\", before its first row", "Tasks", std::nullopt},
      {"in a row before its unique id came",
       [](AbortingHost& h) {
         h.OpenTasks();
         h.builder().CloseCatalogue();
         Field(h.builder(), u"First");
       },
       "damaged data in the section \"Tasks\", before its first row", "Tasks", std::nullopt},
      {"in a row after its unique id",
       [](AbortingHost& h) {
         h.OpenTasks();
         h.builder().CloseCatalogue();
         Field(h.builder(), u"First");
         Field(h.builder(), u"7");
       },
       "damaged data in the section \"Tasks\", in the row with unique id 7", "Tasks", "7"},
      {"between rows",
       [](AbortingHost& h) {
         h.OpenTasks();
         h.builder().CloseCatalogue();
         Field(h.builder(), u"First");
         Field(h.builder(), u"7");
         h.builder().SignalEnd(kBreakRecord, 0, 0);
       },
       "damaged data in the section \"Tasks\", after the row with unique id 7", "Tasks", "7"},
      {"after the section's end",
       [](AbortingHost& h) {
         h.OpenTasks();
         h.builder().CloseCatalogue();
         Field(h.builder(), u"First");
         Field(h.builder(), u"12");
         h.builder().SignalEnd(kBreakRecord, 0, 0);
         h.builder().SignalEnd(kBreakSection, 0, 0);
       },
       "damaged data after the section \"Tasks\" (its last row has unique id 12)", "Tasks", "12"},
  };
  for (const Place& place : places) {
    for (const std::string stream : {"", "   112/TBkndTask/Var2Data"}) {
      AbortingHost host;
      place.drive(host);
      host.Abort(stream);
      const std::vector<Warning> warnings = host.Warnings();
      ASSERT_EQ(warnings.size(), 1u) << place.name;
      const Warning& warning = warnings[0];
      EXPECT_EQ(warning.code, kAbortDamagedData) << place.name;
      const std::string told = stream.empty() ? "" : ", stream \"" + stream + "\" read last";
      EXPECT_EQ(warning.message, place.message + told) << place.name;
      EXPECT_EQ(warning.section, place.section) << place.name;
      EXPECT_EQ(warning.uniqueId, place.uniqueId) << place.name;
      EXPECT_EQ(warning.stream, stream) << place.name;
    }
  }
}

// The same damage at the same place is one warning that counts; damage at
// another place, or after another kind of warning, is a warning of its own.
// A stream name from the file cannot break the line.
TEST(WarningContext, RepeatsAreCountedAndEveryWarningIsOneLine) {
  AbortingHost host;
  host.OpenTasks();
  host.builder().CloseCatalogue();
  host.Abort("TBkndTask/FixedData");
  host.Abort("TBkndTask/FixedData");
  host.Abort("TBkndTask/FixedData");
  host.Abort("TBkndTask/VarMeta");
  host.builder().NestedWarning("cut");
  host.Abort("TBkndTask/VarMeta");
  host.Abort("bad\nname\x01");
  const std::vector<Warning> warnings = host.Warnings();
  ASSERT_EQ(warnings.size(), 5u);
  EXPECT_EQ(warnings[0].message,
            "damaged data in the section \"Tasks\", before its first row, stream \"TBkndTask/FixedData\" read last (3 "
            "times)");
  EXPECT_EQ(warnings[1].stream, "TBkndTask/VarMeta");
  EXPECT_EQ(warnings[2].message, "cut");
  EXPECT_EQ(warnings[3].stream, "TBkndTask/VarMeta");
  EXPECT_EQ(warnings[4].message.find('\n'), std::string::npos);
  EXPECT_NE(warnings[4].message.find("bad?name?"), std::string::npos);
}

TEST(WarningContext, TheJsonCarriesWhatTheWarningNames) {
  Warning placed(kAbortDamagedData, "damaged data in the section \"Tasks\"");
  placed.section = "Tasks";
  placed.uniqueId = "7";
  placed.stream = "   112/TBkndTask/Var2Data";
  std::string json;
  planhost::AppendJsonWarning(json, placed);
  EXPECT_EQ(json,
            "{\"code\": 9, \"message\": \"damaged data in the section \\\"Tasks\\\"\", \"section\": \"Tasks\", "
            "\"unique_id\": \"7\", \"stream\": \"   112/TBkndTask/Var2Data\"}");
  json.clear();
  planhost::AppendJsonWarning(json, Warning(planhost::kWarningNestedContent, "cut"));
  EXPECT_EQ(json, "{\"code\": 1028, \"message\": \"cut\"}");
}

// The rows of a lossy plan: three resources, the second numbered 0xFFFFFFFF.
planfixtures::PlanFixture LossyResources() {
  planfixtures::PlanFixture plan;
  plan.taskRows = 1;
  plan.resourceRows = 3;
  // Records of the generation's own size.
  const uint32_t recordBytes = ResourceFixedShapeOf(GenerationTraitsOf(plan.fileId).resourceLayout).recordBytes;
  std::vector<uint8_t> fixedData(3 * recordBytes, 0);
  const uint32_t rowIds[] = {1, 0xFFFFFFFF, 3};
  for (uint32_t row = 0; row < 3; ++row) {
    planfixtures::PutU32(fixedData, recordBytes * row, 101 + row);  // unique id first in this generation
    planfixtures::PutU32(fixedData, recordBytes * row + 4, rowIds[row]);
  }
  plan.planStreams["TBkndRsc/FixedData"] = fixedData;
  return plan;
}

planhost::Document ReadFixture(const planfixtures::PlanFixture& plan) {
  HostStream* document = planhost::OpenDocumentMemory(plan.Bytes(), "/plans/fixture.mpp");
  planhost::DocumentReading reading =
      planhost::ReadDocument(planfilter_test::Filter(), document, plan.fileId, "/plans/fixture.mpp");
  planhost::CloseStream(document);
  EXPECT_EQ(reading.run.openStatus, 0);
  return std::move(reading.document);
}

// Three resource rows whose second is numbered 0xFFFFFFFF, a number no walk
// reaches: the section shows it as an empty row at its end, and the row is
// lost. The warning comes at the section's end and names the section and the
// last row that has a unique id; the sound plan gives none.
TEST(SectionLoss, AWalkThatEndsShortOfTheIndexIsReportedInItsSection) {
  planfixtures::PlanFixture sound;
  sound.taskRows = 1;
  sound.resourceRows = 3;
  EXPECT_TRUE(ReadFixture(sound).warnings.empty());

  const planhost::Document document = ReadFixture(LossyResources());
  ASSERT_EQ(document.warnings.size(), 1u);
  const Warning& warning = document.warnings[0];
  EXPECT_EQ(warning.code, kAbortDamagedData);
  EXPECT_EQ(warning.section, "Resources");
  EXPECT_EQ(warning.uniqueId, "103") << warning.message;
  EXPECT_NE(warning.stream.find("TBkndRsc"), std::string::npos) << warning.message;
}

}  // namespace

namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The tool says each warning on standard error, one line naming the file,
// counts the file among those with warnings, and the text view ends with it.
TEST(SectionLoss, TheToolPrintsEachWarningOnOneLine) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("planfilter-warnings-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path plan = folder / "lossy.mpp";
  {
    const std::vector<uint8_t> bytes = LossyResources().Bytes();
    std::ofstream(plan, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  }
  const std::string command = std::string("'") + PLANFILTER_TOOL_PATH + "' --type 1226 -f text '" + plan.string() +
                              "' >'" + (folder / "out").string() + "' 2>'" + (folder / "err").string() + "'";
  const int status = std::system(command.c_str());
  const std::string out = Slurp(folder / "out"), err = Slurp(folder / "err");
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  const std::string line = "planfilter: " + plan.string() + ": warning: damaged data in the section \"Resources\"";
  EXPECT_EQ(err.rfind(line, 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(out.find("\nwarning: damaged data in the section \"Resources\""), std::string::npos) << out;
}

}  // namespace
