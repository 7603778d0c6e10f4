// Deciding a plan file's generation before the filter sees it: from the
// names in its CompObj stream, else from the name of its plan storage.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixtures/compound_writer.h"
#include "fixtures/compobj_writer.h"
#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "planfilter/generation_traits.h"

namespace {

using planfixtures::CompObjStream;
using planhost::IdentifyPlanFile;
using planhost::ParseCompObj;

// Low byte first, as the lengths in a CompObj stream are stored: 4 becomes 04 00 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The 28-byte header of a CompObj stream, then whatever the test appends.
std::vector<uint8_t> CompObjHeader() {
  // The header is cut from the writer's own output, so the hand-made tails below follow the same
  // header as the well-formed streams.
  const std::vector<uint8_t> full = CompObjStream("", "");
  return std::vector<uint8_t>(full.begin(), full.begin() + 28);
}

TEST(ParseCompObjTest, ReadsTheNamesTheWriterPuts) {
  const auto names = ParseCompObj(CompObjStream("Microsoft.Project 14.0", "MSProject.MPP14"));
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->userType, "Microsoft.Project 14.0");
  EXPECT_EQ(names->clipboardFormat, "MSProject.MPP14");

  // Whatever follows the names (a program id, a Unicode marker) is not theirs.
  std::vector<uint8_t> longer = CompObjStream("Plan 8", "MSProject.MPP8");
  PutU32(longer, 6);
  // The length 6 written just before counts the five letters and their NUL. The four bytes after
  // that are the marker 0x71B239F4, low byte first.
  longer.insert(longer.end(), {'P', 'r', 'o', 'g', '9', 0, 0xF4, 0x39, 0xB2, 0x71});
  const auto more = ParseCompObj(longer);
  ASSERT_TRUE(more.has_value());
  EXPECT_EQ(more->userType, "Plan 8");
  EXPECT_EQ(more->clipboardFormat, "MSProject.MPP8");
}

TEST(ParseCompObjTest, EveryTruncationIsRefused) {
  const std::vector<uint8_t> full = CompObjStream("Plan 9", "MSProject.MPP9");
  // The sizes run from 0 to one byte short of the full stream, so cuts in the header, in either
  // length and in either name are all tried, and none may yield partial names.
  for (size_t size = 0; size < full.size(); ++size)
    EXPECT_FALSE(ParseCompObj(std::vector<uint8_t>(full.begin(), full.begin() + size)).has_value()) << size;
}

TEST(ParseCompObjTest, HostileLengthsAndStandardFormats) {
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;  // after the header
    std::optional<planhost::CompObjNames> expected;
  };
  // Writes the length words first and then the text, the order in which a name is stored. The two
  // are independent, so a case can claim a length its text does not have.
  auto tail = [](std::initializer_list<uint32_t> words, std::string text = {}) {
    std::vector<uint8_t> out;
    for (uint32_t w : words) PutU32(out, w);
    out.insert(out.end(), text.begin(), text.end());
    return out;
  };
  // Takes the first part by value and appends to that copy, so userType can be the start of
  // several cases without changing.
  auto withFormat = [](std::vector<uint8_t> out, std::initializer_list<uint32_t> words, std::string text = {}) {
    for (uint32_t w : words) PutU32(out, w);
    out.insert(out.end(), text.begin(), text.end());
    return out;
  };
  // The explicit count keeps the NUL, which a plain literal would lose. The stored length of 4
  // includes it, while the name read back is the three letters.
  const std::vector<uint8_t> userType = tail({4}, std::string("Abc\0", 4));
  // A format length of FFFFFFFF or FFFFFFFE is a marker: a standard format number follows and the
  // name is empty. FFFFFFFD, one below, is an ordinary length and far too long. Lengths this close
  // to the 32-bit limit would wrap if added to an offset in 32 bits, so they also test the bounds
  // check. A length of 4 with three bytes left is the smallest overrun.
  const Case cases[] = {
      {"user type longer than the data", tail({0xFFFFFFF0u}, "Abc"), std::nullopt},
      {"user type length at the data's end", tail({4}, "Abc"), std::nullopt},
      {"format length beyond the data", withFormat(userType, {0x7FFFFFFF}, "MSProject"), std::nullopt},
      {"format length of 0xFFFFFFFD", withFormat(userType, {0xFFFFFFFDu}), std::nullopt},
      {"standard format after marker FFFFFFFF", withFormat(userType, {0xFFFFFFFFu, 3}),
       planhost::CompObjNames{"Abc", ""}},
      {"standard format after marker FFFFFFFE", withFormat(userType, {0xFFFFFFFEu, 3}),
       planhost::CompObjNames{"Abc", ""}},
      {"empty names", withFormat(tail({0}), {0}), planhost::CompObjNames{"", ""}},
      {"text after a NUL inside a name", withFormat(tail({8}, std::string("Ab\0hidden", 8)), {3}, std::string("MS\0", 3)),
       planhost::CompObjNames{"Ab", "MS"}},
      {"names without a NUL", withFormat(tail({3}, "Abc"), {2}, "MS"), planhost::CompObjNames{"Abc", "MS"}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = CompObjHeader();
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    const auto names = ParseCompObj(bytes);
    // This stops the test on a mismatch, so past the next line both optionals are known to hold
    // names and can be dereferenced.
    ASSERT_EQ(names.has_value(), c.expected.has_value()) << c.what;
    if (!names) continue;
    EXPECT_EQ(names->userType, c.expected->userType) << c.what;
    EXPECT_EQ(names->clipboardFormat, c.expected->clipboardFormat) << c.what;
  }
}

// An empty compObj means that no such stream is written, which is different from one with empty
// names. An empty fileId means the file must stay unidentified.
struct Fixture {
  const char* what;
  std::optional<std::pair<std::string, std::string>> compObj;  // user type, clipboard format
  std::vector<std::string> storages;
  std::optional<uint16_t> fileId;
};

// If the document cannot be opened, the reason is left as the caller had it. Otherwise the stream
// is closed before returning, and the result is a separate object that outlives it.
std::optional<uint16_t> Identify(const std::vector<uint8_t>& file, std::string* reason) {
  HostStream* document = planhost::OpenDocumentMemory(file, "/plans/test.mpp");
  if (document == nullptr) return std::nullopt;
  const planhost::Identification id = IdentifyPlanFile(document);
  planhost::CloseStream(document);
  *reason = id.reason;
  return id.fileId;
}

TEST(IdentifyPlanFileTest, CompObjNamesDecideElseThePlanStorage) {
  using Names = std::pair<std::string, std::string>;
  // For the MPP14 format the version in the user type decides: 14 gives the 2010 id, 15 and 16
  // give the 2013 id. A version of 12 or a foreign name decides nothing, so the storage is asked
  // and 114 gives the 2010 id; with an unreadable version and no storage there is no id. Storage
  // names must match exactly, so two blanks instead of three, or 190 for 19, do not count.
  const Fixture cases[] = {
      {"MPP8", Names{"Plan 8", "MSProject.MPP8"}, {"   1"}, kFileIdProject98},
      {"MPP9", Names{"Plan 9", "MSProject.MPP9"}, {"   19"}, kFileIdProject2000},
      {"MPP12", Names{"Plan 12", "MSProject.MPP12"}, {"   112"}, kFileIdProject2007},
      {"MPP14 of version 14", Names{"Microsoft.Project 14.0", "MSProject.MPP14"}, {"   114"}, kFileIdProject2010},
      {"MPP14 of version 15", Names{"Microsoft.Project 15.0", "MSProject.MPP14"}, {"   114"}, kFileIdProject2013},
      {"MPP14 of version 16", Names{"Microsoft.Project 16.0", "MSProject.MPP14"}, {"   114"}, kFileIdProject2013},
      // CompObj outranks the storage.
      {"MPP9 names over a 12 storage", Names{"Plan 9", "MSProject.MPP9"}, {"   112"}, kFileIdProject2000},
      {"MPP14 names and no storage", Names{"Microsoft.Project 15.0", "MSProject.MPP14"}, {}, kFileIdProject2013},
      // Without usable names the storage decides.
      {"storage 19", std::nullopt, {"   19"}, kFileIdProject2000},
      {"storage 112", std::nullopt, {"   112"}, kFileIdProject2007},
      {"storage 114", std::nullopt, {"   114"}, kFileIdProject2010},
      {"storage 1", std::nullopt, {"   1"}, kFileIdProject98},
      {"unknown format, storage 112", Names{"Plan 99", "Plan.Format.99"}, {"   112"}, kFileIdProject2007},
      {"MPP14 with a foreign user type", Names{"Other 15.0", "MSProject.MPP14"}, {"   114"}, kFileIdProject2010},
      {"MPP14 of an earlier version", Names{"Microsoft.Project 12.0", "MSProject.MPP14"}, {"   114"}, kFileIdProject2010},
      {"MPP14 of an unreadable version", Names{"Microsoft.Project x.0", "MSProject.MPP14"}, {}, std::nullopt},
      {"two storages, the newer wins", std::nullopt, {"   1", "   19"}, kFileIdProject2000},
      // Neither.
      {"no names, no storage", std::nullopt, {"Other"}, std::nullopt},
      {"unknown names, no storage", Names{"Other document", "Other.Format.1"}, {"   2"}, std::nullopt},
      {"a near miss of a storage name", std::nullopt, {"19", "  19", "   190"}, std::nullopt},
  };
  for (const Fixture& c : cases) {
    planfixtures::CompoundDocumentWriter writer;
    // The literal is split because C is a hex digit and would otherwise become part of the escape.
    if (c.compObj) writer.AddStream("\x01" "CompObj", CompObjStream(c.compObj->first, c.compObj->second));
    // Adding a stream below the storage's name is enough to bring the storage itself into being.
    // What the stream contains plays no part in the expected id.
    for (const std::string& storage : c.storages) writer.AddStream(storage + "/Props", {0, 1});
    // Each case also gets an unrelated stream, which must not sway the result.
    writer.AddStream("Other stream", {1});
    std::string reason;
    // The arguments are evaluated before the message is built, so the reason printed on failure is
    // the one this call has just set.
    EXPECT_EQ(Identify(writer.Bytes(), &reason), c.fileId) << c.what << " (" << reason << ")";
    EXPECT_FALSE(reason.empty()) << c.what;
  }
}

TEST(IdentifyPlanFileTest, DamagedCompObjFallsBackToTheStorage) {
  std::vector<uint8_t> damaged = CompObjStream("Plan 9", "MSProject.MPP9");
  // Losing three bytes leaves the last name shorter than its stored length, so the whole stream is
  // refused. The user type in front is still intact, yet the answer must come from the 112
  // storage.
  damaged.resize(damaged.size() - 3);
  const std::vector<uint8_t> file = planfixtures::CompoundDocumentWriter()
                                        .AddStream("\x01" "CompObj", damaged)
                                        .AddStream("   112/Props", {1})
                                        .Bytes();
  std::string reason;
  EXPECT_EQ(Identify(file, &reason), kFileIdProject2007);

  // A CompObj stream far too long to be one is not read to its end.
  std::vector<uint8_t> huge = CompObjStream("Plan 9", "MSProject.MPP9");
  // The names at the front are complete and would give the 2000 id if they were read. Expecting
  // the 2007 id shows that the size of 200 KB alone rules the stream out.
  huge.resize(200 * 1024, 0);
  const std::vector<uint8_t> big = planfixtures::CompoundDocumentWriter()
                                       .AddStream("\x01" "CompObj", huge)
                                       .AddStream("   112/Props", {1})
                                       .Bytes();
  EXPECT_EQ(Identify(big, &reason), kFileIdProject2007) << reason;
}

TEST(IdentifyPlanFileTest, AFileThatIsNotACompoundDocumentHasNoId) {
  // The text contains a real format name, so a search through raw bytes would be fooled. Only a
  // stream inside a compound document may supply names.
  const std::string text = "MSProject.MPP14 is only text here";
  std::string reason;
  EXPECT_EQ(Identify(std::vector<uint8_t>(text.begin(), text.end()), &reason), std::nullopt);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(Identify({}, &reason), std::nullopt);
}

}  // namespace
