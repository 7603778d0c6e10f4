// Replays the inputs the reader fuzz targets have found (fuzz/regressions/
// TARGET/) through the targets' bodies, without libFuzzer: each must end
// without a crash, a sanitizer report, a leak or a stall. Inputs made from
// the project's fixtures are replayed as well, sound and damaged, so that
// the targets are exercised while the folders hold nothing yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_streams.h"
#include "fuzz/plan_fuzz_harness.h"
#include "fuzz/reader_targets.h"
#include "platform/heap_test_controls.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

planfuzz::TargetRun Replay(const planfuzz::ReaderTarget& target, const std::vector<uint8_t>& input) {
  return target.run(input.data(), input.size());
}

TEST(ReaderFuzzRegressions, FoundInputsEndCleanly) {
  for (const planfuzz::ReaderTarget& target : planfuzz::kReaderTargets) {
    const fs::path folder = fs::path(PLANFILTER_FUZZ_REGRESSIONS) / target.name;
    EXPECT_TRUE(fs::exists(folder / "README.md")) << folder;
    std::vector<fs::path> inputs;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().filename() != "README.md") inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& input : inputs) {
      SCOPED_TRACE(std::string(target.name) + "/" + input.filename().string());
      EXPECT_EQ(Replay(target, ReadFile(input)).fault, "");
    }
  }
}

// The inputs each target makes from the fixtures of every generation reach
// its readers: what they hand the host differs from what the same choice
// gives with no stream bytes at all. Every target takes inputs from some
// generation, and every run ends cleanly.
TEST(ReaderFuzzRegressions, FixtureInputsReachTheReadersAndEndCleanly) {
  for (const planfuzz::ReaderTarget& target : planfuzz::kReaderTargets) {
    size_t inputs = 0;
    for (uint16_t fileId : planfuzz::kGenerationFileIds) {
      for (const auto& [name, input] : target.inputsFrom(fileId, planfuzz::FixtureStreams(fileId))) {
        SCOPED_TRACE(std::string(target.name) + " " + std::to_string(fileId) + " " + name);
        ++inputs;
        const planfuzz::TargetRun sound = Replay(target, input);
        EXPECT_EQ(sound.fault, "");
        const planfuzz::TargetRun bare = Replay(target, {input[0]});
        EXPECT_EQ(bare.fault, "");
        EXPECT_NE(sound.output, bare.output);
      }
    }
    EXPECT_GT(inputs, 0u) << target.name;
  }
}

// The fixtures' inputs damaged as a fuzzer would: cut at a few places, and
// with every byte after the choice flipped, under every choice byte.
TEST(ReaderFuzzRegressions, DamagedFixtureInputsEndCleanly) {
  for (const planfuzz::ReaderTarget& target : planfuzz::kReaderTargets) {
    for (uint16_t fileId : {kFileIdProject98, kFileIdProject2000, kFileIdProject2013}) {
      for (const auto& [name, input] : target.inputsFrom(fileId, planfuzz::FixtureStreams(fileId))) {
        SCOPED_TRACE(std::string(target.name) + " " + std::to_string(fileId) + " " + name);
        for (size_t cut : {size_t{1}, size_t{3}, input.size() / 3, input.size() - 1}) {
          const std::vector<uint8_t> shorter(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(cut));
          EXPECT_EQ(Replay(target, shorter).fault, "") << "cut at " << cut;
        }
        std::vector<uint8_t> flipped = input;
        for (size_t i = 1; i < flipped.size(); ++i) flipped[i] = static_cast<uint8_t>(~flipped[i]);
        for (unsigned choice = 0; choice < 256; choice += 37) {
          flipped[0] = static_cast<uint8_t>(choice);
          EXPECT_EQ(Replay(target, flipped).fault, "") << "choice " << choice;
        }
      }
    }
  }
}

TEST(ReaderFuzzStreams, CutStreamsUndoesJoinAndTakesShortInputsAsTheyAre) {
  using planfuzz::Streams;
  const Streams streams = {{1, 2, 3}, {}, std::vector<uint8_t>(300, 7), {9, 9}};
  EXPECT_EQ(planfuzz::CutStreams(planfuzz::JoinStreams(streams).data(), planfuzz::JoinStreams(streams).size(), 4),
            streams);
  struct Case {
    const char* name;
    std::vector<uint8_t> input;
    Streams streams;
  };
  const Case cases[] = {
      {"nothing", {}, {{}, {}, {}}},
      {"half a length", {5}, {{}, {}, {}}},
      {"a length past the end", {9, 0, 1, 2}, {{1, 2}, {}, {}}},
      {"the last stream takes the rest", {1, 0, 4, 0, 0, 5, 6, 7}, {{4}, {}, {5, 6, 7}}},
      {"one stream is the whole input", {1, 0, 4}, {{1, 0, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(planfuzz::CutStreams(c.input.data(), c.input.size(), c.streams.size()), c.streams);
  }
}

TEST(ReaderFuzzStreams, LeakFaultNamesTheBlocksLeftBehind) {
  const int64_t before = PlatformLiveBlocks();
  EXPECT_EQ(planfuzz::LeakFault("target", before), "");
  void* block = HeapAlloc(GetProcessHeap(), 0, 16);
  EXPECT_EQ(planfuzz::LeakFault("target", before), "target: 1 filter heap blocks still allocated after the run");
  HeapFree(GetProcessHeap(), 0, block);
  EXPECT_EQ(planfuzz::LeakFault("target", before), "");
}

}  // namespace
