// The planfilter tool as a user runs it: exit codes, one-line errors, help,
// and the trace of a plan it made itself.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/compound_writer.h"
#include "fixtures/damaged_containers.h"
#include "fixtures/example_plan.h"
#include "fixtures/legacy_example_plan.h"
#include "fixtures/plan_fixture.h"
#include "planfilter/exit_codes.h"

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
  for (const char* word : {"Usage:", "--trace", "--type", "--write-example", "--format", "jsonl", "csv", "--section",
                           "--fields", "--jobs", "--timeout", "--quiet", "--no-streaming", "Exit codes:"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  const ToolRun version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("planfilter ", 0), 0u);
}

// The long options a text names: "--name" words, with troff's escaped
// hyphens read as hyphens.
std::set<std::string> LongOptionsIn(std::string text) {
  for (size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) text.erase(at, 1);
  std::set<std::string> options;
  const std::regex option("--[a-z][a-z0-9-]*[a-z0-9]");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
    options.insert(it->str());
  return options;
}

// The text of a man page's lines: macros' arguments as the words they set
// (the alternating fonts of .BR, .IR and the like joined), troff's escaped
// hyphens as hyphens.
std::string ManText(const std::vector<std::string>& lines) {
  std::string text;
  for (std::string line : lines) {
    for (size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at)) line.erase(at, 1);
    if (line.rfind(".BR ", 0) == 0 || line.rfind(".IR ", 0) == 0 || line.rfind(".RB ", 0) == 0 ||
        line.rfind(".RI ", 0) == 0 || line.rfind(".BI ", 0) == 0 || line.rfind(".IB ", 0) == 0) {
      std::string joined;
      std::istringstream words(line.substr(4));
      for (std::string word; words >> std::quoted(word);) joined += word;
      line = joined;
    } else if (line.rfind(".B ", 0) == 0 || line.rfind(".I ", 0) == 0) {
      line = line.substr(3);
    }
    text += (text.empty() ? "" : " ") + line;
  }
  return text;
}

// What the man page's EXIT STATUS says of each code, as the table words it:
// its first letter lowered and its full stop taken off.
std::map<int, std::string> ManPageExitCodes(const std::string& page) {
  std::map<int, std::string> codes;
  std::istringstream in(page.substr(page.find(".SH EXIT STATUS\n")));
  std::string line;
  std::getline(in, line);
  std::optional<int> code;
  std::vector<std::string> lines;
  auto finish = [&] {
    if (!code) return;
    std::string text = ManText(lines);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    if (!text.empty() && text.back() == '.') text.pop_back();
    codes[*code] = text;
    code.reset();
    lines.clear();
  };
  while (std::getline(in, line) && line.rfind(".SH", 0) != 0) {
    if (line == ".TP" || line == ".PP") {
      finish();
    } else if (line.rfind(".B ", 0) == 0 && lines.empty() && !code && line.size() > 3 &&
               std::all_of(line.begin() + 3, line.end(), ::isdigit)) {
      code = std::stoi(line.substr(3));
    } else if (code) {
      lines.push_back(line);
    }
  }
  finish();
  return codes;
}

// The forms of the command the man page's SYNOPSIS gives, one a line as
// --help writes them.
std::vector<std::string> ManPageSynopsis(const std::string& page) {
  std::vector<std::string> forms;
  std::istringstream in(page.substr(page.find(".SH SYNOPSIS\n")));
  std::string line;
  std::getline(in, line);
  std::vector<std::string> lines;
  while (std::getline(in, line) && line.rfind(".SH", 0) != 0) {
    if (line.rfind(".SY ", 0) == 0) {
      lines = {line.substr(4)};
    } else if (line == ".YS") {
      forms.push_back(ManText(lines));
    } else {
      lines.push_back(line);
    }
  }
  return forms;
}

// The forms of the command that --help's usage lines give.
std::vector<std::string> HelpUsage(const std::string& help) {
  std::vector<std::string> forms;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Usage: ", 0) == 0) {
      forms.push_back(line.substr(7));
    } else if (!forms.empty() && line.rfind("       planfilter", 0) == 0) {
      forms.push_back(line.substr(7));
    } else if (!forms.empty()) {
      break;
    }
  }
  return forms;
}

// The man page documents the options that --help lists, and no others, and
// the same forms of the command; it and --help give every exit code of the
// one table, in the table's words.
TEST_F(Tool, TheManPageDocumentsWhatTheHelpDoes) {
  const ToolRun help = Run({"--help"});
  ASSERT_EQ(help.exitCode, 0);
  const std::string page = Slurp(PLANFILTER_MAN_PAGE);
  ASSERT_FALSE(page.empty());
  // The page documents the options of diff too.
  const ToolRun diffHelp = Run({"diff", "--help"});
  ASSERT_EQ(diffHelp.exitCode, 0);
  EXPECT_EQ(LongOptionsIn(page), LongOptionsIn(help.out + diffHelp.out));
  EXPECT_EQ(ManPageSynopsis(page), HelpUsage(help.out));
  std::map<int, std::string> table;
  for (const ExitCodeMeaning& entry : kExitCodeMeanings) table[entry.code] = entry.meaning;
  EXPECT_EQ(ManPageExitCodes(page), table);
  EXPECT_NE(help.out.find(plancli::ExitCodesHelp()), std::string::npos) << help.out;
  EXPECT_NE(diffHelp.out.find(plancli::ExitCodesHelp(true)), std::string::npos) << diffHelp.out;
}

// The help's list of exit codes keeps to its width, each code's meaning
// under it, and diff's joins the codes of a plan that cannot be read.
TEST(ExitCodesHelp, WrapsEachMeaningUnderItsCode) {
  const std::string help = plancli::ExitCodesHelp();
  std::istringstream lines(help);
  size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_LE(line.size(), 79u) << line;
    if (count > 0) {
      EXPECT_TRUE(line.rfind("  ", 0) == 0) << line;
    }
  }
  EXPECT_NE(help.find("  8  the filter library could not be loaded"), std::string::npos) << help;
  EXPECT_NE(help.find("\n     "), std::string::npos) << "the long meaning of 8 goes on under it: " << help;
  EXPECT_NE(plancli::ExitCodesHelp(true).find("  3 to 8, 10  a plan could not be read"), std::string::npos);
}

TEST_F(Tool, BadOptionsExitWithTwo) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {},
           {"--bogus"},
           {"--trace"},
           {"--type", "abc", "x.mpp"},
           {"--trace", "-o", "out", "a.mpp", "b.mpp"},
           {"--format", "xml", "x.mpp"},
           {"a.mpp", "b.mpp"},  // several files need a folder to go to
           {"--format", "csv", "x.mpp"},  // one table to standard output, or a folder
           {"--jobs", "0", "-o", "out", "a.mpp", "b.mpp"},
           {"--max-memory", "12Q", "x.mpp"},
           {"--format", "html", "--fields", "Start", "x.mpp"},  // the page shows its own columns
           {"--values", "raw", "x.mpp"},
       }) {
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
  EXPECT_NE(run.out.find("VwStreamRead() -> 0\n  SOSignalEnd(3, 0) -> 0\n  SOSignalEnd(2, 0) -> 0\nVwStreamClose()\n"),
            std::string::npos);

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

mode_t ModeOf(const std::string& path) {
  struct stat entry {};
  EXPECT_EQ(lstat(path.c_str(), &entry), 0) << path;
  return entry.st_mode;
}

// The names in a folder, to show that no temporary file was left there.
std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A regular file is replaced whole, keeping its permissions; a symbolic link
// leads to the file that is replaced, and stays a link; a FIFO is written
// into, and its reader gets the whole text. The same holds for a batch's
// outputs and for diff's report.
TEST_F(Tool, AnOutputReplacesOnlyARegularFileAndWritesIntoAPipe) {
  const std::string plan = PathOf("example.mpp");
  ASSERT_EQ(Run({"--write-example", plan}).exitCode, 0);
  const std::string json = Run({plan}).out;
  ASSERT_FALSE(json.empty());

  const std::string secret = WriteFile("secret.json", {'o', 'l', 'd'});
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  EXPECT_EQ(Run({"-o", secret, plan}).exitCode, 0);
  EXPECT_EQ(Slurp(secret), json);
  EXPECT_EQ(ModeOf(secret), S_IFREG | 0600);

  const std::string linked = WriteFile("linked.json", {});
  ASSERT_EQ(chmod(linked.c_str(), 0640), 0);
  ASSERT_EQ(symlink("linked.json", PathOf("link.json").c_str()), 0);
  ASSERT_EQ(symlink("created.json", PathOf("dangling.json").c_str()), 0);
  EXPECT_EQ(Run({"-o", PathOf("link.json"), plan}).exitCode, 0);
  EXPECT_EQ(Run({"-o", PathOf("dangling.json"), plan}).exitCode, 0);
  EXPECT_TRUE(S_ISLNK(ModeOf(PathOf("link.json"))));
  EXPECT_TRUE(S_ISLNK(ModeOf(PathOf("dangling.json"))));
  EXPECT_EQ(Slurp(linked), json);
  EXPECT_EQ(ModeOf(linked), S_IFREG | 0640);
  EXPECT_EQ(Slurp(PathOf("created.json")), json);

  const std::string fifo = PathOf("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto readAll = [&](std::string* text) { *text = Slurp(fifo); };
  std::string heard;
  std::thread reader(readAll, &heard);
  const ToolRun intoFifo = Run({"-o", fifo, plan});
  reader.join();
  EXPECT_EQ(intoFifo.exitCode, 0) << intoFifo.err;
  EXPECT_EQ(heard, json);
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));

  std::string report;
  std::thread diffReader(readAll, &report);
  const ToolRun diff = Run({"diff", "-o", fifo, plan, plan});
  diffReader.join();
  EXPECT_EQ(diff.exitCode, 0) << diff.err;
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));

  std::filesystem::create_directories(PathOf("batch"));
  const std::string kept = WriteFile("batch/example.json", {});
  ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
  ASSERT_EQ(Run({"--write-example", PathOf("second.mpp")}).exitCode, 0);
  EXPECT_EQ(Run({"-q", "-o", PathOf("batch"), plan, PathOf("second.mpp")}).exitCode, 0);
  EXPECT_EQ(Slurp(kept), json);
  EXPECT_EQ(ModeOf(kept), S_IFREG | 0600);

  EXPECT_EQ(NamesIn(folder_), (std::set<std::string>{"batch", "created.json", "dangling.json", "example.mpp", "fifo",
                                                      "link.json", "linked.json", "second.mpp", "secret.json",
                                                      "stderr", "stdout"}));
  EXPECT_EQ(NamesIn(PathOf("batch")), (std::set<std::string>{"example.json", "second.json"}));
}

// A null device of its own, made with mknod, stays a device: -o writes into
// it as into /dev/null. Only root may make one.
TEST_F(Tool, AnOutputThatIsACharacterDeviceStaysOne) {
  if (geteuid() != 0) GTEST_SKIP() << "making a character device needs root";
  const std::string plan = PathOf("example.mpp");
  ASSERT_EQ(Run({"--write-example", plan}).exitCode, 0);
  const std::string device = PathOf("null");
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-o", device, plan}, {"-f", "text", "-o", device, plan}, {"diff", "-o", device, plan, plan}}) {
    SCOPED_TRACE(args[1]);
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(S_ISCHR(ModeOf(device)));
  }
  EXPECT_EQ(NamesIn(folder_), (std::set<std::string>{"example.mpp", "null", "stderr", "stdout"}));
}

// A task name that a spreadsheet would run, indented by its outline level,
// and a resource name that would set a terminal's title: the CSV tables and
// the text hold neither a formula nor a control character.
TEST_F(Tool, HostileNamesReachNeitherASpreadsheetNorATerminal) {
  planfixtures::TaskTablePlan tasks = planfixtures::ExampleTasks();
  ASSERT_EQ(tasks.tasks[0].fixed.outlineLevel, 1);
  tasks.tasks[0].name = u"=cmd|' /C calc'!A0";
  ASSERT_FALSE(tasks.resources.empty());
  tasks.resources[0].name = u"\x1B]0;title\x07";
  const std::string plan =
      WriteFile("hostile.mpp", planfixtures::ExamplePlan(tasks, planfixtures::ExampleLinks()).Bytes());
  ASSERT_EQ(Run({"-f", "csv", "-o", PathOf("tables"), plan}).exitCode, 0);
  const ToolRun text = Run({"-f", "text", plan});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  const std::string taskTable = Slurp(PathOf("tables/Tasks.csv"));
  const std::string resourceTable = Slurp(PathOf("tables/Resources.csv"));
  // The cell begins with the quote that makes it text, before any indent.
  EXPECT_TRUE(std::regex_search(taskTable, std::regex("(^|,|\n)\"?' *=cmd\\|"))) << taskTable;
  EXPECT_FALSE(std::regex_search(taskTable, std::regex("(^|,|\n)\"? *=cmd\\|"))) << taskTable;
  for (const std::string* output : {&taskTable, &resourceTable, &text.out}) {
    EXPECT_EQ(output->find('\x1B'), std::string::npos);
    EXPECT_EQ(output->find('\x07'), std::string::npos);
  }
  EXPECT_NE(resourceTable.find("\xEF\xBF\xBD]0;title\xEF\xBF\xBD"), std::string::npos) << resourceTable;
  EXPECT_NE(text.out.find("\xEF\xBF\xBD]0;title\xEF\xBF\xBD"), std::string::npos) << text.out;
}

// Every line of a run's standard error is the tool's own: no line of
// GLib's or libgsf's reaches it raw.
void ExpectOnlyToolLines(const std::string& err) {
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("planfilter: ", 0), 0u) << err;
}

// Damaged copies of the example plan: a lost entry is a warning in the
// JSON that names it, and the tool's own warning line on standard error,
// where nothing of GLib's or libgsf's comes raw; --strict fails such a file
// with 11 and writes nothing; a file cut short is refused as damaged (10),
// not as "not a plan file".
TEST_F(Tool, ADamagedContainerSaysWhatItLostAndStrictFailsIt) {
  const std::vector<uint8_t> sound = planfixtures::ExamplePlan().Bytes();
  std::map<std::string, std::string> files;
  for (const planfixtures::DamagedContainer& plan : planfixtures::DamagedContainersOf(sound))
    files[plan.name] = WriteFile(plan.name + ".mpp", plan.bytes);

  const ToolRun stream = Run({files.at("task-storage-marked-as-stream")});
  EXPECT_EQ(stream.exitCode, 0) << stream.err;
  ExpectOnlyToolLines(stream.err);
  EXPECT_NE(stream.err.find(": warning: \"   114/TBkndTask\": a stream where a storage belongs\n"), std::string::npos)
      << stream.err;
  EXPECT_NE(stream.out.find("\"   114/TBkndTask\\\": a stream where a storage belongs"), std::string::npos)
      << stream.out;
  const ToolRun loop = Run({"-f", "jsonl", files.at("task-storage-child-is-itself")});
  EXPECT_EQ(loop.exitCode, 0) << loop.err;
  ExpectOnlyToolLines(loop.err);
  EXPECT_NE(loop.out.find("the directory leads from it back to"), std::string::npos) << loop.out;

  for (const char* name : {"task-storage-marked-as-stream", "task-storage-child-is-itself"}) {
    SCOPED_TRACE(name);
    const ToolRun strict = Run({"--strict", "-o", PathOf("strict.json"), files.at(name)});
    EXPECT_EQ(strict.exitCode, 11);
    ExpectOnlyToolLines(strict.err);
    EXPECT_NE(strict.err.find("(--strict)\n"), std::string::npos) << strict.err;
    EXPECT_FALSE(std::filesystem::exists(PathOf("strict.json")));
  }
  EXPECT_EQ(Run({"--strict", files.at("task-storage-size-ffffffff")}).exitCode, 0);

  const ToolRun cut = Run({files.at("cut-to-half")});
  EXPECT_EQ(cut.exitCode, 10);
  ExpectOneLineError(cut);
  EXPECT_NE(cut.err.find("a damaged or truncated compound document"), std::string::npos) << cut.err;

  std::filesystem::create_directories(PathOf("plans"));
  for (const auto& [name, path] : files) std::filesystem::copy_file(path, PathOf("plans/" + name + ".mpp"));
  const ToolRun batch = Run({"-q", "--strict", "-o", PathOf("out"), PathOf("plans")});
  EXPECT_EQ(batch.exitCode, 1);
  EXPECT_NE(batch.err.find("5 files: 1 converted, 2 refused (2 damaged or truncated), 2 failed (2 with warnings "
                           "under --strict)"),
            std::string::npos)
      << batch.err;
  ExpectOnlyToolLines(batch.err);
  // Without --strict the batch names each file it converted with warnings.
  const ToolRun lenient = Run({"-q", "-o", PathOf("lenient"), PathOf("plans")});
  EXPECT_EQ(lenient.exitCode, 1);
  for (const char* name : {"task-storage-marked-as-stream.mpp: converted with 2 warnings\n",
                           "task-storage-child-is-itself.mpp: converted with 1 warning\n",
                           "5 files: 3 converted (2 with warnings), 2 refused"})
    EXPECT_NE(lenient.err.find(name), std::string::npos) << name << " in\n" << lenient.err;
}

// A folder that holds no plan file is reported, not a batch of no files.
TEST_F(Tool, AFolderWithoutPlansIsReported) {
  std::filesystem::create_directories(PathOf("empty"));
  WriteFile("empty/readme.txt", {'r'});
  const ToolRun run = Run({"-o", PathOf("out"), PathOf("empty")});
  EXPECT_EQ(run.exitCode, 1);
  ExpectOneLineError(run);
  EXPECT_NE(run.err.find("no plan file (.mpp, .mpt) in"), std::string::npos) << run.err;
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
  EXPECT_NE(run.out.find("{\"name\": \"Scheduled Start\", \"type\": 5, \"value\": \"text\"}"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("[\"Mon 15/01/24\", \"Mon 29/01/24\", \"11 days\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"name\": \"Tasks\""), std::string::npos);
}

// The example plan in every format: each writes the same document, and
// building the whole document first gives the same bytes as streaming it.
TEST_F(Tool, EveryFormatWritesTheExamplePlanTheSameWithOrWithoutStreaming) {
  const std::string plan = PathOf("example.mpp");
  ASSERT_EQ(Run({"--write-example", plan}).exitCode, 0);
  struct Case {
    std::vector<std::string> args;
    std::string starts;    // how the output begins
    std::string contains;  // a piece of a record
  };
  const std::vector<Case> cases = {
      {{"--format", "json"}, "{\n  \"file\": \"example.mpp\"", "\"Ann Lee\""},
      {{"--format", "jsonl"}, "{\"file\": \"example.mpp\", \"format\": {",
       "{\"section\": \"Tasks\", \"Task Name\": \"Build\", \"Duration\": 48, \"Start\": \"2024-01-22\", "
       "\"Finish\": \"2024-01-29\", \"Unique ID Predecessors\": \"1\", \"Work\": 0, \"Cost\": 0, \"Priority\": 0, "
       "\"% Complete\": 0, \"% Work Complete\": 0, \"Unique ID\": 4, \"ID\": 4, \"Baseline Start\": null,"},
      {{"--format", "jsonl", "--values", "display"}, "{\"file\": \"example.mpp\", \"format\": {",
       "{\"section\": \"Tasks\", \"Task Name\": \"    Build\", \"Duration\": \"48 hrs\", \"Start\": \"2024-01-22T00:00:00\""},
      {{"--format", "jsonl", "--populated"}, "{\"file\": \"example.mpp\", \"format\": {",
       "\"Unique ID\": 4, \"ID\": 4, \"Start Variance\": 0,"},
      {{"--format", "csv", "--section", "tasks"}, "Task Name,Duration,Start,Finish,Unique ID Predecessors,",
       "\r\nBuild,48,2024-01-22,2024-01-29,1,0,"},
      {{"--format", "csv", "--section", "tasks", "--values", "display"}, "Task Name,Duration,Start,Finish,Unique ID Predecessors,",
       "\r\n    Build,48 hrs,2024-01-22T00:00:00,"},
      {{"--format", "text"}, "Example plan\n", "Two teams build in parallel."},
      {{"--format", "csv", "--section", "Assignments", "--fields", "Task Name,Resource Name"}, "Task Name,Resource Name\r\n",
       "Review,Bob Stone\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = c.args;
    args.push_back(plan);
    const ToolRun streamed = Run(args);
    EXPECT_EQ(streamed.exitCode, 0) << streamed.err;
    EXPECT_EQ(streamed.err, "");
    EXPECT_EQ(streamed.out.rfind(c.starts, 0), 0u) << streamed.out.substr(0, 300);
    EXPECT_NE(streamed.out.find(c.contains), std::string::npos) << streamed.out;
    args.insert(args.begin(), "--no-streaming");
    EXPECT_EQ(Run(args).out, streamed.out);
  }
}

TEST_F(Tool, CsvIntoAFolderWritesATablePerSection) {
  const std::string plan = PathOf("example.mpp");
  ASSERT_EQ(Run({"--write-example", plan}).exitCode, 0);
  const ToolRun run = Run({"--format", "csv", "-o", PathOf("tables"), plan});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* table : {"Summary.csv", "Tasks.csv", "Resources.csv", "Assignments.csv"})
    EXPECT_TRUE(std::filesystem::exists(PathOf("tables/") + table)) << table;
  const std::string tasks = Slurp(PathOf("tables/Tasks.csv"));
  // The header, the project's summary task and five tasks.
  size_t lines = 0;
  for (size_t at = tasks.find("\r\n"); at != std::string::npos; at = tasks.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 7u) << tasks;

  // A name that no section or field has is a bad option: the names there
  // are are listed, and no output file is written (standard output has
  // what was streamed before the end of the plan showed the name missing).
  const ToolRun unknown = Run({"--format", "csv", "--section", "Tasks", "--fields", "Task Name,Colour", plan});
  EXPECT_EQ(unknown.exitCode, 2);
  ExpectOneLineError(unknown);
  EXPECT_NE(unknown.err.find("no field named 'Colour' (the fields there are: Task Name, Duration, "), std::string::npos)
      << unknown.err;
  const ToolRun section = Run({"--section", "Calendars", "-o", PathOf("calendars.json"), plan});
  EXPECT_EQ(section.exitCode, 2);
  EXPECT_NE(section.err.find("no section named 'Calendars' (the sections there are: Summary, Tasks, Resources, "
                             "Assignments)"),
            std::string::npos)
      << section.err;
  EXPECT_FALSE(std::filesystem::exists(PathOf("calendars.json")));
  // In a batch, a name is bad when no file has it.
  ASSERT_EQ(Run({"--write-example", PathOf("second.mpp")}).exitCode, 0);
  const ToolRun batch = Run({"-q", "--section", "Calendars", "-o", PathOf("out"), plan, PathOf("second.mpp")});
  EXPECT_EQ(batch.exitCode, 2);
  EXPECT_NE(batch.err.find("planfilter: no section named 'Calendars' (the sections there are: Summary"),
            std::string::npos)
      << batch.err;
}

// A folder of good plans and bad files: every good plan is converted into
// the mirrored tree, every bad one is reported with its reason and leaves
// no output, the summary counts them by kind, and the exit code says that
// not all went well.
TEST_F(Tool, ABatchConvertsTheGoodPlansAndReportsEveryBadFile) {
  namespace fs = std::filesystem;
  fs::create_directories(PathOf("plans/old"));
  ASSERT_EQ(Run({"--write-example", PathOf("plans/example.mpp")}).exitCode, 0);
  WriteFile("plans/old/legacy.MPP", planfixtures::LegacyTablesWithEdgeCases().Fixture().Bytes());
  WriteFile("plans/edge.mpp",
            planfixtures::PlanFixture::WithTasks(planfixtures::TablesWithEdgeCases(kFileIdProject2013)).Bytes());
  planfixtures::PlanFixture locked;
  locked.compObj = true;
  locked.summaryInformation = planfixtures::SummaryInformationWithSecurity(1);
  WriteFile("plans/locked.mpp", locked.Bytes());
  std::vector<uint8_t> truncated = planfixtures::ExamplePlan().Bytes();
  truncated.resize(truncated.size() / 3);
  WriteFile("plans/old/truncated.mpp", truncated);
  WriteFile("plans/notes.mpp", std::vector<uint8_t>(3000, 'n'));
  WriteFile("plans/readme.txt", std::vector<uint8_t>(10, 'r'));  // not a plan's name: not taken
  // A plan that cannot be read (the super-user reads it anyway: then it converts).
  const bool root = geteuid() == 0;
  ASSERT_EQ(Run({"--write-example", PathOf("plans/closed.mpp")}).exitCode, 0);
  fs::permissions(PathOf("plans/closed.mpp"), fs::perms::none);

  const ToolRun run = Run({"-o", PathOf("out"), "-j", "3", PathOf("plans"), PathOf("missing.mpp")});
  fs::permissions(PathOf("plans/closed.mpp"), fs::perms::owner_all);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(fs::exists(PathOf("out/closed.json")), root);
  if (!root) {
    EXPECT_NE(run.err.find("closed.mpp: Permission denied\n"), std::string::npos) << run.err;
  }
  for (const char* output : {"out/example.json", "out/edge.json", "out/old/legacy.json"})
    EXPECT_TRUE(fs::exists(PathOf(output))) << output << "\n" << run.err;
  for (const char* output : {"out/locked.json", "out/notes.json", "out/old/truncated.json", "out/readme.json"})
    EXPECT_FALSE(fs::exists(PathOf(output))) << output;
  EXPECT_EQ(Slurp(PathOf("out/example.json")), Run({PathOf("plans/example.mpp")}).out);
  for (const char* line : {"locked.mpp: the plan is password-protected\n", "notes.mpp: not a plan file",
                           "truncated.mpp: a damaged or truncated compound document\n",
                           "missing.mpp: No such file or directory\n"})
    EXPECT_NE(run.err.find(line), std::string::npos) << line << " in\n" << run.err;
  // The progress line is for terminals only.
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
  const std::string last = run.err.substr(run.err.rfind("planfilter: "));
  EXPECT_EQ(last.rfind(root ? "planfilter: 8 files: 4 converted" : "planfilter: 8 files: 3 converted", 0), 0u) << last;
  // The truncated plan's compound document cannot be made out: it is damaged, not another kind of file.
  EXPECT_NE(last.find(root ? "3 refused (1 password-protected, 1 not a plan file, 1 damaged or truncated), 1 failed "
                             "(1 cannot be read)"
                           : "3 refused (1 password-protected, 1 not a plan file, 1 damaged or truncated), 2 failed "
                             "(2 cannot be read)"),
            std::string::npos)
      << last;

  // Every plan converted: success, in every format.
  for (const char* format : {"jsonl", "csv", "text"}) {
    const ToolRun good = Run({"-o", PathOf(std::string("good-") + format), "--format", format, PathOf("plans/example.mpp"),
                              PathOf("plans/edge.mpp")});
    EXPECT_EQ(good.exitCode, 0) << format << ": " << good.err;
    EXPECT_NE(good.err.find("2 files: 2 converted, 0 refused, 0 failed"), std::string::npos) << good.err;
  }
  EXPECT_TRUE(fs::exists(PathOf("good-csv/example/Tasks.csv")));
  EXPECT_TRUE(fs::exists(PathOf("good-jsonl/edge.jsonl")));
  EXPECT_TRUE(fs::exists(PathOf("good-text/edge.txt")));
}

TEST_F(Tool, TwoInputsThatWouldWriteTheSameOutputAreNotBothWritten) {
  std::filesystem::create_directories(PathOf("a"));
  std::filesystem::create_directories(PathOf("b"));
  ASSERT_EQ(Run({"--write-example", PathOf("a/plan.mpp")}).exitCode, 0);
  ASSERT_EQ(Run({"--write-example", PathOf("b/plan.mpp")}).exitCode, 0);
  const ToolRun run = Run({"-o", PathOf("out"), PathOf("a/plan.mpp"), PathOf("b/plan.mpp")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("b/plan.mpp: its output "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("2 files: 1 converted"), std::string::npos) << run.err;
}

// A filter that never comes back from a file: each file is reported as
// having taken too long, the batch goes on to the next, and the tool ends
// without waiting for the workers left behind.
TEST_F(Tool, AFileThatTakesTooLongIsReportedAndTheBatchGoesOn) {
  const std::string plan = WriteFile("a.mpp", planfixtures::PropertiesOnlyPlan().Bytes());
  WriteFile("b.mpp", planfixtures::PropertiesOnlyPlan().Bytes());
  const ToolRun run = Run({"--filter", PLANFILTER_SLEEPING_FILTER_PATH, "--type", "1224", "--timeout", "0.2", "-j", "1",
                           "-o", PathOf("out"), plan, PathOf("b.mpp")});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("a.mpp: took longer than 0.2 s"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("b.mpp: took longer than 0.2 s"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("2 files: 0 converted, 0 refused, 2 failed (2 timed out)"), std::string::npos) << run.err;
}

// A file whose reading needs more than the memory ceiling fails and
// leaves nothing, alone or in a batch, and a ceiling it stays under changes
// nothing.
TEST_F(Tool, AFileOverTheMemoryCeilingIsReportedAndLeavesNothing) {
  const std::string plan = PathOf("example.mpp");
  ASSERT_EQ(Run({"--write-example", plan}).exitCode, 0);
  const ToolRun alone = Run({"--max-memory", "64K", "-o", PathOf("alone.json"), plan});
  EXPECT_EQ(alone.exitCode, 8);
  ExpectOneLineError(alone);
  EXPECT_NE(alone.err.find("example.mpp: needed more memory than --max-memory allows"), std::string::npos) << alone.err;
  EXPECT_FALSE(std::filesystem::exists(PathOf("alone.json")));

  ASSERT_EQ(Run({"--write-example", PathOf("second.mpp")}).exitCode, 0);
  const ToolRun batch = Run({"--max-memory", "64K", "-o", PathOf("out"), plan, PathOf("second.mpp")});
  EXPECT_EQ(batch.exitCode, 1);
  EXPECT_NE(batch.err.find("2 files: 0 converted, 0 refused, 2 failed (2 over the memory ceiling)"), std::string::npos)
      << batch.err;
  EXPECT_FALSE(std::filesystem::exists(PathOf("out/example.json")));

  const ToolRun roomy = Run({"--max-memory", "1G", plan});
  EXPECT_EQ(roomy.exitCode, 0) << roomy.err;
  EXPECT_EQ(roomy.out, Run({plan}).out);
}

// The ceiling bounds what the process holds for a file, not only the
// filter's heap: a plan whose reading fits in it when streamed fails it when
// its whole document is built first (--no-streaming), with the ceiling's
// reason and no output; so does diff, whose plans are kept whole.
TEST_F(Tool, TheMemoryCeilingBoundsTheWholeDocumentAndDiff) {
  planfixtures::TaskTablePlan tasks = planfixtures::ExampleTasks();
  const std::vector<planfixtures::TaskSpec> five = tasks.tasks;
  for (uint32_t copy = 1; tasks.tasks.size() < 1500; ++copy)
    for (planfixtures::TaskSpec task : five) {
      task.uniqueId += 10 * copy;
      task.rowNumber.reset();
      tasks.tasks.push_back(task);
    }
  const std::string plan = WriteFile("many.mpp", planfixtures::ExamplePlan(tasks, planfixtures::ExampleLinks()).Bytes());
  const ToolRun streamed = Run({"--max-memory", "16M", "-o", PathOf("streamed.json"), plan});
  EXPECT_EQ(streamed.exitCode, 0) << streamed.err;
  const ToolRun whole = Run({"--no-streaming", "--max-memory", "16M", "-o", PathOf("whole.json"), plan});
  EXPECT_EQ(whole.exitCode, 8);
  EXPECT_NE(whole.err.find("needed more memory than --max-memory allows"), std::string::npos) << whole.err;
  EXPECT_FALSE(std::filesystem::exists(PathOf("whole.json")));
  EXPECT_EQ(Run({"--no-streaming", "-o", PathOf("whole.json"), plan}).exitCode, 0);
  EXPECT_EQ(Slurp(PathOf("whole.json")), Slurp(PathOf("streamed.json")));

  const ToolRun diff = Run({"diff", "--max-memory", "1M", plan, plan});
  EXPECT_EQ(diff.exitCode, 8);
  EXPECT_NE(diff.err.find("needed more memory than --max-memory allows"), std::string::npos) << diff.err;
  EXPECT_EQ(Run({"diff", "--max-memory", "1G", plan, plan}).exitCode, 0);
  EXPECT_EQ(Run({"diff", "--max-memory", "lots", plan, plan}).exitCode, 2);
}

// What a program run on a pseudo-terminal wrote there, and its exit code.
ToolRun RunOnTerminal(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {PLANFILTER_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the child has closed its side
  }
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", text};
}

TEST_F(Tool, TheProgressLineIsDrawnOnATerminalUnlessQuiet) {
  std::vector<std::string> args = {"-o", PathOf("out"), "-j", "1"};
  for (int i = 0; i < 4; ++i) {
    const std::string plan = PathOf("plan" + std::to_string(i) + ".mpp");
    ASSERT_EQ(Run({"--write-example", plan}).exitCode, 0);
    args.push_back(plan);
  }
  const ToolRun shown = RunOnTerminal(args);
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  // In the summary's words.
  EXPECT_NE(shown.err.find("\r\033[Kplanfilter: 0/4 files: 0 converted, 0 refused, 0 failed"), std::string::npos)
      << shown.err;
  // The line is cleared before the summary.
  EXPECT_NE(shown.err.find("\r\033[Kplanfilter: 4 files: 4 converted"), std::string::npos) << shown.err;

  args.push_back("--quiet");
  const ToolRun quiet = RunOnTerminal(args);
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.err.find('\r'), quiet.err.find("\r\n")) << quiet.err;  // only the terminal's own line ends
  EXPECT_NE(quiet.err.find("4 files: 4 converted"), std::string::npos) << quiet.err;
}

}  // namespace

// planfilter diff: 0 for the same plans, 1 for different ones, the tool's
// own code for a plan it cannot read (naming which), 2 for bad usage; the
// report to standard output or to -o.
TEST_F(Tool, DiffExitsWithZeroOneOrTheCodeOfThePlanItCannotRead) {
  const std::string plan = PathOf("plan.mpp");
  ASSERT_EQ(Run({"--write-example", plan}).exitCode, 0);
  planfixtures::TaskTablePlan tasks = planfixtures::ExampleTasks();
  tasks.tasks[0].name = u"Design phase";
  const std::vector<uint8_t> edited = planfixtures::ExamplePlan(tasks, planfixtures::ExampleLinks()).Bytes();
  const std::string other = WriteFile("other.mpp", edited);
  const std::string text = WriteFile("notes.mpp", std::vector<uint8_t>(2000, 'a'));

  const ToolRun same = Run({"diff", plan, plan});
  EXPECT_EQ(same.exitCode, 0) << same.err;
  EXPECT_EQ(same.out, "");
  const ToolRun differ = Run({"diff", plan, other});
  EXPECT_EQ(differ.exitCode, 1) << differ.err;
  EXPECT_NE(differ.out.find("  ~ Task 1 \"Design phase\"\n      Task Name: \"Design\""), std::string::npos) << differ.out;
  EXPECT_NE(differ.out.find("\nTasks: 0 added, 0 removed, 1 changed; Resources: 0 added, 0 removed, 0 changed; "
                            "Assignments: 0 added, 0 removed, 0 changed\n"),
            std::string::npos)
      << differ.out;
  // A change of name is none of the schedule's, nor one of a field ignored.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--fields", "schedule"}, {"--ignore", "Task Name"}}) {
    std::vector<std::string> args = {"diff"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {plan, other});
    const ToolRun narrowed = Run(args);
    EXPECT_EQ(narrowed.exitCode, 0) << options[0] << "\n" << narrowed.out << narrowed.err;
  }
  const ToolRun json = Run({"diff", "-f", "json", "-o", PathOf("diff.json"), plan, other});
  EXPECT_EQ(json.exitCode, 1) << json.err;
  EXPECT_EQ(json.out, "");
  EXPECT_NE(Slurp(PathOf("diff.json")).find("\"same\": false"), std::string::npos);

  const ToolRun missing = Run({"diff", plan, PathOf("missing.mpp")});
  EXPECT_EQ(missing.exitCode, 3);
  ExpectOneLineError(missing);
  EXPECT_NE(missing.err.find("new plan"), std::string::npos) << missing.err;
  const ToolRun notAPlan = Run({"diff", text, plan});
  EXPECT_EQ(notAPlan.exitCode, 4);
  EXPECT_NE(notAPlan.err.find("old plan"), std::string::npos) << notAPlan.err;
  EXPECT_EQ(notAPlan.out, "");

  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"diff"}, {"diff", plan}, {"diff", plan, plan, plan}, {"diff", "-f", "csv", plan, plan}, {"diff", "--bogus"}}) {
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << args.size();
    EXPECT_EQ(run.out, "");
  }
  const ToolRun help = Run({"diff", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("planfilter diff [OPTIONS] OLD NEW"), std::string::npos) << help.out;
  EXPECT_NE(Run({"--help"}).out.find("planfilter diff"), std::string::npos);
  // A file named diff is read when given by a path.
  std::filesystem::copy_file(plan, PathOf("diff"));
  const ToolRun file = Run({"-f", "text", PathOf("diff")});
  EXPECT_EQ(file.exitCode, 0) << file.err;
}
