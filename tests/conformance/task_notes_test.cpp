// Task notes of every block-table plan with an XML export beside it: the
// notes field of the record with each task's unique id against the export's
// Notes (none: no text), both with their line ends and trailing white space
// made alike. The RTF documents stored in the plans with notes are also
// converted directly: each exported note is the text of one of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "host/document/charset_text.h"
#include "host/document/read_document.h"
#include "host/rtf/rtf_text.h"
#include "planfilter/generation_traits.h"
#include "tests/conformance/plan_cases.h"
#include "tests/conformance/xml_export.h"
#include "tests/support/recording_host.h"

namespace planfilter_test {
namespace {

constexpr size_t kFieldUniqueId = 10;
constexpr size_t kFieldNotes = 199;

// UTF-16 text as UTF-8, as the document holds it.
std::string Utf8(const std::u16string& units) { return planhost::DecodeText(units, kCharsetUtf16); }

struct PlanWithExport {
  std::string file;
  PlanExport exported;
  bool HasNotes() const {
    for (const ExportedTask& task : exported.tasks)
      if (task.notes) return true;
    return false;
  }
};

// The block-table plans with an export, with it read; an export that cannot
// be read fails the test.
std::vector<PlanWithExport> ReadPlansWithExports() {
  std::vector<PlanWithExport> plans;
  for (const std::string& file : PlansWithExports()) {
    std::string error;
    const auto xml = ExportBeside(file);
    auto exported = xml ? ReadExport(*xml, &error) : std::nullopt;
    if (!exported) {
      ADD_FAILURE() << file << ": its export cannot be read: " << error;
      continue;
    }
    plans.push_back({file, std::move(*exported)});
  }
  return plans;
}

// Plans whose notes the task section cannot show: the 2000 generation's
// task catalogue ends with Text30, before the Notes field.
const std::set<std::string> kNotesNotInCatalogue = {"sample.mpp"};

TEST(RealPlanNotes, EveryTasksNotesFieldShowsItsExportedNotes) {
  const auto folder = SharedPlansFolder();
  if (!folder) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const std::vector<PlanWithExport> plans = ReadPlansWithExports();
  ASSERT_FALSE(plans.empty());
  std::set<std::string> notShown;
  for (const PlanWithExport& plan : plans) {
    const std::string name = std::filesystem::path(plan.file).filename().string();
    SCOPED_TRACE(name);
    const auto read = ReadPlanBesideExport(plan.file);
    ASSERT_TRUE(read);
    const planhost::Section* tasks = read->Tasks();
    if (tasks == nullptr) continue;  // only the project's own summary task: no section (the tasks test checks it)
    if (tasks->fields.size() <= kFieldNotes) {
      if (plan.HasNotes()) notShown.insert(name);
      continue;
    }
    std::map<uint32_t, std::string> notesByUid;
    for (const auto& record : tasks->records)
      if (record.size() > kFieldNotes && record[kFieldUniqueId].kind == planhost::FieldValue::Kind::Number)
        notesByUid[static_cast<uint32_t>(record[kFieldUniqueId].number)] = record[kFieldNotes].text;
    for (const ExportedTask& task : plan.exported.tasks) {
      const auto shown = notesByUid.find(task.uid);
      if (task.isNull || shown == notesByUid.end()) continue;
      EXPECT_EQ(NormalisedNotes(shown->second), NormalisedNotes(task.notes.value_or(""))) << "task " << task.uid;
    }
  }
  EXPECT_EQ(notShown, kNotesNotInCatalogue);
}

// The legacy plans against the exports that stand for them: each task's
// notes field shows the exported notes (sample98.mpp's first task has
// "Test Task Notes").
class LegacyPlanNotes : public testing::TestWithParam<std::string> {};

TEST_P(LegacyPlanNotes, EveryTasksNotesFieldShowsItsExportedNotes) {
  const std::string& file = GetParam();
  if (file.empty()) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const LegacyExport* entry = nullptr;
  const auto plan = ReadLegacyPlanBesideExport(file, &entry);
  ASSERT_TRUE(plan);
  const planhost::Section* tasks = plan->Tasks();
  ASSERT_NE(tasks, nullptr) << "no task section";
  ASSERT_GT(tasks->fields.size(), kFieldNotes);
  size_t compared = 0;
  for (const auto& record : tasks->records) {
    if (record.size() <= kFieldNotes || record[kFieldUniqueId].kind != planhost::FieldValue::Kind::Number) continue;
    const auto uid = static_cast<uint32_t>(record[kFieldUniqueId].number);
    for (const ExportedTask& task : plan->exported.tasks) {
      if (task.uid != uid || task.isNull) continue;
      EXPECT_EQ(NormalisedNotes(record[kFieldNotes].text), NormalisedNotes(task.notes.value_or(""))) << "task " << uid;
      ++compared;
    }
  }
  EXPECT_GT(compared, 0u) << "no task of the export has a record";
}

INSTANTIATE_TEST_SUITE_P(SharedPlans, LegacyPlanNotes, testing::ValuesIn(LegacyPlans()), CaseName);

// Every stream below a storage, by its path.
void CollectStreams(HostStream* storage, const std::string& path, std::vector<std::string>* contents) {
  for (const std::string& name : planhost::ChildNames(storage)) {
    HostStream* child = nullptr;
    if (planhost::OpenChild(storage, kHostOpenStorage, name.c_str(), &child) == 0) {
      CollectStreams(child, path + "/" + name, contents);
      planhost::CloseStream(child);
      continue;
    }
    if (planhost::OpenChild(storage, kHostOpenStream, name.c_str(), &child) != 0) continue;
    std::string bytes;
    char buffer[65536];
    uint32_t got = 0;
    while (child->read(child, buffer, sizeof buffer, &got) == 0 && got > 0) bytes.append(buffer, got);
    planhost::CloseStream(child);
    contents->push_back(std::move(bytes));
  }
}

// The RTF documents held whole in a stream, each from "{\rtf" to the brace
// that closes it.
std::vector<std::string> RtfDocuments(const std::string& stream) {
  std::vector<std::string> documents;
  for (size_t at = stream.find("{\\rtf"); at != std::string::npos; at = stream.find("{\\rtf", at + 1)) {
    int depth = 0;
    for (size_t i = at; i < stream.size(); ++i) {
      if (stream[i] == '\\') {
        ++i;
      } else if (stream[i] == '{') {
        ++depth;
      } else if (stream[i] == '}' && --depth == 0) {
        documents.push_back(stream.substr(at, i + 1 - at));
        break;
      }
    }
  }
  return documents;
}

TEST(RealPlanNotes, EveryExportedNoteIsTheTextOfAnRtfDocumentOfThePlan) {
  const auto folder = SharedPlansFolder();
  if (!folder) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  size_t notes = 0;
  for (const PlanWithExport& plan : ReadPlansWithExports()) {
    if (!plan.HasNotes()) continue;
    SCOPED_TRACE(std::filesystem::path(plan.file).filename().string());
    std::string error;
    HostStream* document = planhost::OpenDocumentFile(plan.file, &error);
    ASSERT_NE(document, nullptr) << error;
    std::vector<std::string> streams;
    CollectStreams(document, "", &streams);
    planhost::CloseStream(document);
    std::set<std::string> texts;
    for (const std::string& stream : streams)
      for (const std::string& rtf : RtfDocuments(stream)) {
        const planhost::RtfText text = planhost::ConvertRtfToText(
            {reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size()});
        EXPECT_TRUE(text.warnings.empty()) << rtf;
        texts.insert(NormalisedNotes(Utf8(text.text)));
      }
    for (const ExportedTask& task : plan.exported.tasks) {
      if (!task.notes) continue;
      EXPECT_EQ(texts.count(NormalisedNotes(*task.notes)), 1u) << "task " << task.uid << ": " << *task.notes;
      ++notes;
    }
  }
  EXPECT_GT(notes, 0u) << "no exported notes to compare";
}

}  // namespace
}  // namespace planfilter_test
