// Every real plan file of the shared folder identifies as the generation
// its name says, before the filter sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "planfilter/generation_traits.h"
#include "tests/support/recording_host.h"

namespace {

using planhost::IdentifyPlanFile;

// The generations a file's name allows: "mpp14" is the 2010 generation when
// the 2010 version saved it, the 2013 one when a later version did, and
// either when the name does not say which version saved it
// ("mpp14duration.mpp"). Empty: any generation.
std::vector<uint16_t> GenerationsOfName(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
  if (path.parent_path().filename() == "misc") {
    if (name == "sample98.mpp") return {kFileIdProject98};
    if (name == "sample.mpp" || name == "readpassword9.mpp" || name == "writepassword9.mpp") return {kFileIdProject2000};
    return {};  // identifies, as some generation
  }
  if (has("mpp14")) {
    if (has("project2010")) return {kFileIdProject2010};
    if (has("-project")) return {kFileIdProject2013};
    return {kFileIdProject2010, kFileIdProject2013};
  }
  if (has("mpp12")) return {kFileIdProject2007};
  if (has("mpp9")) return {kFileIdProject2000};
  if (has("mpp8")) return {kFileIdProject98};
  return {};
}

TEST(IdentifyPlanFileTest, RealPlansIdentifyAsTheGenerationTheirNameSays) {
  const auto folder = planfilter_test::SharedPlansFolder();
  if (!folder) GTEST_SKIP() << "no real plan files in this checkout (the shared plans folder is absent)";
  const std::vector<std::string> files = planfilter_test::SharedPlanFiles(*folder);
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    std::string error;
    HostStream* document = planhost::OpenDocumentFile(file, &error);
    ASSERT_NE(document, nullptr) << file << ": " << error;
    const planhost::Identification id = IdentifyPlanFile(document);
    planhost::CloseStream(document);
    ASSERT_TRUE(id.fileId.has_value()) << file << ": " << id.reason;
    const std::vector<uint16_t> allowed = GenerationsOfName(file);
    if (!allowed.empty()) {
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), *id.fileId), allowed.end())
          << file << " identifies as " << *id.fileId << ": " << id.reason;
    }
  }
}

}  // namespace
