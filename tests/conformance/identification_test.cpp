// Every real plan file of the shared folder identifies as the generation
// its name says, before the filter sees it.
#include <gtest/gtest.h>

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

// What a file's name says about its generation.
std::optional<uint16_t> GenerationOfName(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  // Names in this folder carry no format tag such as "mpp9", so the known ones are matched whole;
  // only the direct parent folder counts.
  if (path.parent_path().filename() == "misc") {
    if (name == "sample98.mpp") return kFileIdProject98;
    if (name == "sample.mpp" || name == "readpassword9.mpp" || name == "writepassword9.mpp") return kFileIdProject2000;
    return std::nullopt;  // identifies, as some generation
  }
  // Two generations share the mpp14 tag: "project2010" in the name picks the first, and any other
  // mpp14 name counts as 2013.
  if (name.find("mpp14") != std::string::npos)
    return name.find("project2010") != std::string::npos ? kFileIdProject2010 : kFileIdProject2013;
  if (name.find("mpp12") != std::string::npos) return kFileIdProject2007;
  // The format tag decides, not the project version: "assignment-text-project2013-mpp9.mpp" gives
  // kFileIdProject2000.
  if (name.find("mpp9") != std::string::npos) return kFileIdProject2000;
  if (name.find("mpp8") != std::string::npos) return kFileIdProject98;
  return std::nullopt;
}

TEST(IdentifyPlanFileTest, RealPlansIdentifyAsTheGenerationTheirNameSays) {
  const auto folder = planfilter_test::SharedPlansFolder();
  if (!folder) GTEST_SKIP() << "no real plan files in this checkout (the shared plans folder is absent)";
  const std::vector<std::string> files = planfilter_test::SharedPlanFiles(*folder);
  // Without this check, a folder that exists but holds no plans would pass with the loop never
  // run.
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    std::string error;
    HostStream* document = planhost::OpenDocumentFile(file, &error);
    ASSERT_NE(document, nullptr) << file << ": " << error;
    const planhost::Identification id = IdentifyPlanFile(document);
    // Closed before the assertions on the result, since a failing ASSERT returns from the test at
    // once.
    planhost::CloseStream(document);
    ASSERT_TRUE(id.fileId.has_value()) << file << ": " << id.reason;
    // A name that tells no generation skips only this comparison; the file must still have
    // identified above.
    if (const auto expected = GenerationOfName(file)) {
      EXPECT_EQ(id.fileId, expected) << file << ": " << id.reason;
    }
  }
}

}  // namespace
