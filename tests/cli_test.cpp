// The planfilter tool as a user runs it: exit codes, one-line errors, help,
// and the trace of a plan it made itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/compound_writer.h"
#include "fixtures/example_plan.h"
#include "fixtures/plan_fixture.h"

namespace {

struct ToolRun {
  int exitCode;
  std::string out;
  std::string err;
};

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("planfilter-cli-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(PathOf(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return PathOf(name);
  }

  ToolRun Run(const std::vector<std::string>& args) const {
    std::string command = Quote(PLANFILTER_TOOL_PATH);
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " >" + Quote(PathOf("stdout")) + " 2>" + Quote(PathOf("stderr")) + " </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(PathOf("stdout")), Slurp(PathOf("stderr"))};
  }

  std::filesystem::path folder_;
};

// One line, naming the tool.
void ExpectOneLineError(const ToolRun& run) {
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.rfind("planfilter: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

TEST_F(Tool, HelpAndVersionTellTheTruthAndSucceed) {
  const ToolRun help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* word : {"Usage:", "--trace", "--type", "--write-example", "Exit codes:"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  const ToolRun version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("planfilter ", 0), 0u);
}

TEST_F(Tool, BadOptionsExitWithTwo) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"--bogus"}, {"--trace"}, {"--type", "abc", "x.mpp"}, {"--trace", "a.mpp", "b.mpp"}}) {
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(Tool, AMissingFileIsOneLineAndExitThree) {
  const ToolRun run = Run({"--trace", PathOf("missing.mpp")});
  EXPECT_EQ(run.exitCode, 3);
  ExpectOneLineError(run);
  EXPECT_NE(run.err.find("missing.mpp"), std::string::npos);
  EXPECT_EQ(run.out, "");
}

TEST_F(Tool, AFileThatIsNotAPlanIsRefusedWithFour) {
  const std::string text = WriteFile("notes.mpp", std::vector<uint8_t>(2000, 'a'));
  const std::string compound =
      WriteFile("other.doc", planfixtures::CompoundDocumentWriter().AddStream("WordDocument", {1, 2, 3}).Bytes());
  for (const std::string& file : {text, compound}) {
    const ToolRun run = Run({"--trace", file});
    EXPECT_EQ(run.exitCode, 4) << file;
    ExpectOneLineError(run);
    EXPECT_NE(run.err.find("not a plan file"), std::string::npos) << run.err;
  }
}

TEST_F(Tool, TracesTheExamplePlanItWrites) {
  const std::string plan = PathOf("example.mpp");
  ASSERT_EQ(Run({"--write-example", plan}).exitCode, 0);
  const ToolRun run = Run({"--trace", plan});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("VwStreamOpen(" + std::to_string(planfixtures::kExamplePlanFileId) + ") -> 0\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("VwStreamRead() -> 0\n  SOSignalEnd(2, 0) -> 0\nVwStreamClose()\n"), std::string::npos);

  // With the file id given, the filter itself refuses what is not a compound document.
  const std::string text = WriteFile("notes.mpp", std::vector<uint8_t>(2000, 'a'));
  const ToolRun refused = Run({"--trace", "--type", "1226", text});
  EXPECT_EQ(refused.exitCode, 4);
  ExpectOneLineError(refused);
  EXPECT_NE(refused.out.find("VwStreamOpen(1226) -> 12"), std::string::npos) << refused.out;

  const ToolRun unknownId = Run({"--trace", "--type", "1000", plan});
  EXPECT_EQ(unknownId.exitCode, 2);
  ExpectOneLineError(unknownId);
}

TEST_F(Tool, WritesTheDocumentAsJsonToStandardOutputOrAFile) {
  const std::string plan = PathOf("example.mpp");
  ASSERT_EQ(Run({"--write-example", plan}).exitCode, 0);
  const ToolRun run = Run({plan});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("{\n  \"file\": \"example.mpp\",\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\"format\": {\"id\": " + std::to_string(planfixtures::kExamplePlanFileId) + ", \"name\": \"" +
                         GenerationTraitsOf(planfixtures::kExamplePlanFileId).typeName + "\"}"),
            std::string::npos);
  EXPECT_NE(run.out.find("\"name\": \"Summary\""), std::string::npos);
  EXPECT_EQ(run.out.back(), '\n');

  const std::string json = PathOf("example.json");
  const ToolRun toFile = Run({"-o", json, plan});
  EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(Slurp(json), run.out);
}

// The JSON takes the output's name only once it is whole: an output path
// that names the plan itself gets the plan's whole JSON, read before the file
// is replaced, and no temporary file is left beside it.
TEST_F(Tool, AnOutputNamingThePlanGetsTheWholeJsonOfThePlan) {
  const std::string plan = PathOf("example.mpp");
  ASSERT_EQ(Run({"--write-example", plan}).exitCode, 0);
  const ToolRun expected = Run({plan});
  ASSERT_EQ(expected.exitCode, 0) << expected.err;
  const ToolRun run = Run({"-o", plan, plan});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Slurp(plan), expected.out);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    if (entry.path().filename().string().rfind("example.mpp", 0) == 0) ++files;
  EXPECT_EQ(files, 1u);
}

TEST_F(Tool, RefusalsHaveTheirOwnExitCodesAndWriteNoOutput) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int exitCode;
    const char* message;
  };
  planfixtures::PlanFixture locked;
  locked.summaryInformation = planfixtures::SummaryInformationWithSecurity(1);
  planfixtures::PlanFixture noProperties;
  noProperties.summaryInformation.reset();
  planfixtures::PlanFixture newerLayout;
  newerLayout.fileId = kFileIdProject2000;
  newerLayout.planStorage = "   112";
  const std::vector<Case> cases = {
      {"locked.mpp", locked.Bytes(), 5, "password-protected"},
      {"bare.mpp", noProperties.Bytes(), 6, "summary properties"},
      {"newer.mpp", newerLayout.Bytes(), 7, "later generation"},
  };
  for (const Case& c : cases) {
    const std::string file = WriteFile(c.name, c.bytes);
    const std::string json = PathOf(std::string(c.name) + ".json");
    // The file id is given: none of these fixtures carries a CompObj stream.
    const uint16_t fileId = std::string(c.name) == "newer.mpp" ? kFileIdProject2000 : kFileIdProject2007;
    const ToolRun run = Run({"--type", std::to_string(fileId), "-o", json, file});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
    ExpectOneLineError(run);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(json)) << c.name;
  }
}

TEST_F(Tool, AnOutputThatCannotBeWrittenExitsWithNine) {
  const std::string plan = PathOf("example.mpp");
  ASSERT_EQ(Run({"--write-example", plan}).exitCode, 0);
  const std::vector<std::vector<std::string>> cases = {
      {"-o", PathOf("no-such-folder/out.json"), plan},
      {"--write-example", PathOf("no-such-folder/out.json")},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.front());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, 9);
    ExpectOneLineError(run);
    EXPECT_NE(run.err.find("out.json"), std::string::npos) << run.err;
  }
}

// The example plan was created and last saved at 2024-01-15 08:30 UTC, as
// its writer says.
TEST_F(Tool, TheExamplePlanCarriesTheTimeItsWriterGives) {
  const std::string plan = PathOf("example.mpp");
  ASSERT_EQ(Run({"--write-example", plan}).exitCode, 0);
  const ToolRun run = Run({plan});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* property : {"Created", "Last saved"})
    EXPECT_NE(run.out.find("\"" + std::string(property) + "\": \"2024-01-15T08:30:00Z\""), std::string::npos)
        << property << " in " << run.out;
}

// The example's summary section is named by its heading pairs and carries
// its titles of parts, as a plan saved by the application does.
TEST_F(Tool, TheExamplePlansSummarySectionHasHeadingsAndValues) {
  const std::string plan = PathOf("example.mpp");
  ASSERT_EQ(Run({"--write-example", plan}).exitCode, 0);
  const ToolRun run = Run({plan});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("{\"name\": \"Scheduled Start\", \"type\": 5}"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[\"Mon 15/01/24\", \"Mon 29/01/24\", \"11 days\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"name\": \"Tasks\""), std::string::npos);
}

}  // namespace
