// The host's RTF support filter: RTF snippets and the text a reader sees in
// them, malformed and oversized content, and the support filter run through
// the host's FAOpenSupportFilter with a routine table of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/engine/output_host.h"
#include "host/engine/support_filters.h"
#include "host/rtf/rtf_support_filter.h"
#include "host/rtf/rtf_text.h"
#include "planfilter/host_interface.h"
#include "tests/support/scripted_stream.h"

namespace {

using planhost::ConvertRtfToText;
using planhost::RtfLimits;
using planhost::RtfText;

// Each char converts to uint8_t modulo 256, so a byte such as \xcf arrives as 0xCF whether char is
// signed or not. The 8-bit snippets rely on this.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

RtfText Convert(std::string_view rtf, const RtfLimits& limits = {}) { return ConvertRtfToText(Bytes(rtf), limits); }

// The views point into string literals, which outlive the static table. A snippet built at run
// time would need an owning string, as in Damaged below.
struct Snippet {
  const char* rule;
  std::string_view rtf;
  std::u16string_view text;
};

// Each rule of the conversion, with content that would show its fault.
const Snippet kSnippets[] = {
    {"a note as the application writes it",
     "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 Arial;}}\r\n"
     "\\viewkind4\\uc1\\pard\\f0\\fs16 Test Task Notes\\par\r\n}",
     u"Test Task Notes"},
    {"breaks: paragraph, line, section, page, column, table row",
     "{\\rtf1 a\\par b\\line c\\sect d\\page e\\column f\\row g\\par}", u"a\nb\nc\nd\ne\nf\ng"},
    {"only the break that ends the last paragraph gives no line", "{\\rtf1 a\\par\\par}", u"a\n"},
    {"a backslash before a line end is a paragraph break", "{\\rtf1 a\\\nb\\\r\nc}", u"a\nb\nc"},
    {"line ends in the file are not text", "{\\rtf1 a\r\nb\nc}", u"abc"},
    {"tabs, table cells", "{\\rtf1 a\\tab b\\cell c\td}", u"a\tb\tc\td"},
    {"escaped braces and backslash", "{\\rtf1 \\{x\\} \\\\ y}", u"{x} \\ y"},
    {"non-breaking space, optional and non-breaking hyphens", "{\\rtf1 a\\~b\\-c\\_d}", u"a\u00A0bc\u2011d"},
    {"typographic characters", "{\\rtf1 \\lquote a\\rquote \\ldblquote b\\rdblquote \\emdash\\endash\\bullet}",
     u"\u2018a\u2019\u201Cb\u201D\u2014\u2013\u2022"},
    {"\\'hh in 1252, the default", "{\\rtf1\\ansi caf\\'e9 \\'80}", u"caf\u00E9 \u20AC"},
    {"\\'hh in 1251", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", u"\u041F\u0440\u0438"},
    {"8-bit text in the code page", "{\\rtf1\\ansicpg1251 \xcf}", u"\u041F"},
    // Code pages whose characters may take a combining mark after them
    // hold each character back until the next is seen: the last one of a
    // run must still come out.
    {"the last character of a run in 1258", "{\\rtf1\\ansicpg1258 ab\\'e0}", u"ab\u00E0"},
    {"the last character of a run in 1255", "{\\rtf1\\ansicpg1255 \\'e0\\'e1}", u"\u05D0\u05D1"},
    {"a byte 1252 does not define", "{\\rtf1 a\\'81b}", u"a\uFFFDb"},
    {"the font's \\fcharset where it differs",
     "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}"
     "\\f0 \\'e9\\f1 \\'e9}",
     u"\u00E9\u0439"},
    {"a font table without groups, and \\deff",
     "{\\rtf1\\deff1{\\fonttbl\\f0\\fcharset0 A;\\f1\\fcharset204 B;}\\'e9\\f0\\'e9}", u"\u0439\u00E9"},
    {"a group's font ends with it", "{\\rtf1{\\fonttbl{\\f1\\fcharset204 B;}}{\\f1\\'e9}\\'e9}", u"\u0439\u00E9"},
    {"the two bytes of a double-byte character, as \\'hh or as text", "{\\rtf1\\ansicpg932 \\'82\\'a0\\'83A}",
     u"\u3042\u30A2"},
    {"\\uN with its one-character fallback", "{\\rtf1\\uc1 \\u8364?x}", u"\u20ACx"},
    {"\\uN negative: a surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", u"\U0001F600"},
    {"\\uc0: no fallback", "{\\rtf1\\uc0\\u233 x}", u"\u00E9x"},
    {"\\uc2: two characters, \\'hh counting as one", "{\\rtf1\\uc2\\u233\\'65\\'3fx\\u234 abc}",
     u"\u00E9x\u00EAc"},
    {"a control word counts as one character of the fallback", "{\\rtf1\\u233\\par x}", u"\u00E9x"},
    {"the fallback ends at a group's end", "{\\rtf1\\uc2{\\u233 a}b}", u"\u00E9b"},
    {"\\ucN holds for its group", "{\\rtf1{\\uc2 \\u233 ab}\\u233 ab}", u"\u00E9\u00E9b"},
    {"\\uN beyond 16 bits", "{\\rtf1\\u70000 x}", u"\uFFFD"},
    {"tables, information, pictures and objects left out",
     "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}"
     "{\\info{\\title T}{\\author A}}{\\pict\\pngblip 89504e47}{\\object{\\*\\objdata 0102}{\\result r}}Body}",
     u"Body"},
    {"\\* destinations, nested, and groups within left-out ones",
     "{\\rtf1 a{\\*\\unknown b{c}d}e{\\info{\\title {nested} t}}f{\\*\\generator G;}}", u"aef"},
    {"a field shows its result", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}", u"link"},
    {"hidden text", "{\\rtf1 a{\\v hidden}b\\v c\\v0 d\\v e\\plain f}", u"abdf"},
    {"\\bin data holds braces and backslashes", "{\\rtf1 a{\\pict\\bin3 {}\\}b\\bin2 }{c}", u"abc"},
    {"unknown control words and symbols show nothing", "{\\rtf1 a\\foo12 b\\|c\\:d}", u"abcd"},
    {"what follows the document's group is not read", "{\\rtf1 a}b}c", u"a"},
};

TEST(RtfText, EachRuleGivesTheTextAReaderSees) {
  for (const Snippet& snippet : kSnippets) {
    SCOPED_TRACE(snippet.rule);
    const RtfText text = Convert(snippet.rtf);
    EXPECT_TRUE(text.isRtf);
    EXPECT_EQ(text.text, snippet.text);
    EXPECT_EQ(text.warnings, std::vector<std::string>{});
  }
}

// The signature has to stand complete at the very first byte. A cut-off "{\rt" and a blank before
// the brace both fail it, and content refused this way gives neither text nor a warning.
TEST(RtfText, ContentThatIsNotRtfGivesNothing) {
  for (const std::string_view content : {std::string_view(""), std::string_view("{\\rt"),
                                         std::string_view("Plain text"), std::string_view(" {\\rtf1 a}"),
                                         std::string_view("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1")}) {
    const RtfText text = Convert(content);
    EXPECT_FALSE(text.isRtf);
    EXPECT_TRUE(text.text.empty());
    EXPECT_TRUE(text.warnings.empty());
  }
}

struct Damaged {
  const char* fault;
  // Owned here, because some cases put together thousands of characters at run time and a view of
  // such a temporary would dangle.
  std::string rtf;
  std::u16string_view text;
  std::vector<std::string_view> warned;  // a part of each warning, in order
};

// Damaged content keeps the text read before the damage, and says what it met.
TEST(RtfText, MalformedContentKeepsWhatWasReadAndSaysWhy) {
  const Damaged kCases[] = {
      {"unterminated groups", "{\\rtf1 a{b", u"ab", {"ends inside 2 open groups"}},
      {"a control word cut off by the end", "{\\rtf1 a\\pa", u"a", {"ends inside 1 open groups"}},
      {"a lone backslash at the end", "{\\rtf1 a\\", u"a", {"lone backslash", "ends inside 1"}},
      {"\\' at the end", "{\\rtf1 a\\'", u"a", {"two hex digits", "ends inside 1"}},
      {"\\' with one digit at the end", "{\\rtf1 a\\'4", u"a", {"two hex digits", "ends inside 1"}},
      {"\\' without hex digits", "{\\rtf1 a\\'zz}", u"azz", {"two hex digits"}},
      {"\\bin past the end", "{\\rtf1 a\\bin99 xy", u"a", {"\\bin", "ends inside 1"}},
      {"\\uc larger than the content", "{\\rtf1\\uc999999999 \\u233 abc}def", u"\u00E9", {"\\uc"}},
      {"a control word of any length", "{\\rtf1 a\\" + std::string(5000, 'x') + " b}", u"ab", {"control word"}},
      {"a parameter of any length: the word is not followed",
       "{\\rtf1 a\\u" + std::string(5000, '7') + " ?b}", u"a?b", {"parameter"}},
      {"a code page iconv does not know", "{\\rtf1\\ansicpg4242 \\'e9}", u"\u00E9", {"4242"}},
      {"a code page out of range is not taken", "{\\rtf1\\ansicpg99999 \\'e9}", u"\u00E9", {}},
  };
  for (const Damaged& c : kCases) {
    SCOPED_TRACE(c.fault);
    const RtfText text = Convert(c.rtf);
    EXPECT_TRUE(text.isRtf);
    EXPECT_EQ(text.text, c.text);
    // This has to be an ASSERT: the loop below indexes warnings by the expected count and would
    // run past the end if fewer had come.
    ASSERT_EQ(text.warnings.size(), c.warned.size());
    for (size_t i = 0; i < c.warned.size(); ++i) EXPECT_NE(text.warnings[i].find(c.warned[i]), std::string::npos);
  }
}

TEST(RtfText, GroupsDeeperThanTheLimitAreLeftOutWhole) {
  RtfLimits limits;
  limits.groupDepth = 3;
  // The document's group, {b and {c are open when {d would be the fourth.
  RtfText text = Convert("{\\rtf1 a{b{c{d{\\uc0 e}\\f1}}f}g}", limits);
  // The group {d and the one inside it vanish together, yet their closing braces are still
  // matched. That is why f lands back in {b and g in the document's group instead of the text
  // ending early.
  EXPECT_EQ(text.text, u"abcfg");
  ASSERT_EQ(text.warnings.size(), 1u);
  EXPECT_NE(text.warnings[0].find("deeper than 3"), std::string::npos);

  // At the default limit, thousands of groups cost no more than their bytes.
  const std::string deep = "{\\rtf1 a" + std::string(100000, '{') + "x" + std::string(100000, '}') + "b}";
  text = Convert(deep);
  EXPECT_EQ(text.text, u"ab");
  // One warning stands for the whole excess, although nearly all of the 100000 inner groups lie
  // past the limit.
  EXPECT_EQ(text.warnings.size(), 1u);
  // Unterminated, the count says how many groups were open.
  text = Convert("{\\rtf1 a" + std::string(100000, '{'));
  EXPECT_EQ(text.text, u"a");
  // The first warning is the depth limit, the second the missing ends. The second counts the
  // groups left out as well: 100000 and the document's own make 100001.
  ASSERT_EQ(text.warnings.size(), 2u);
  EXPECT_NE(text.warnings[1].find("100001 open groups"), std::string::npos);
}

// With room for one font and one code page, the second of each is refused with a warning and the
// conversion goes on.
TEST(RtfText, FontsAndCodePagesPastTheirLimitsReadAsTheDocuments) {
  RtfLimits limits;
  limits.fonts = 1;
  limits.codePages = 1;
  const RtfText text =
      Convert("{\\rtf1{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset204 B;}}\\f1\\'e9\\ansicpg1251\\f0\\'e9}", limits);
  // Font 1 was not kept, so it reads in 1252; then 1251 is a second code page.
  EXPECT_EQ(text.text, u"\u00E9\u00E9");
  ASSERT_EQ(text.warnings.size(), 2u);
  EXPECT_NE(text.warnings[0].find("fonts"), std::string::npos);
  EXPECT_NE(text.warnings[1].find("code pages"), std::string::npos);
}

// The RTF fuzzer's seeds and every input it found failing end cleanly, with
// no more text than bytes.
TEST(RtfText, FuzzSeedsAndFindingsEndCleanly) {
  namespace fs = std::filesystem;
  // A folder that does not exist is skipped without a failure, so this count is what keeps the
  // test from passing when the path is wrong and nothing was read.
  size_t replayed = 0;
  for (const char* folder : {"rtf_seeds", "rtf_regressions"}) {
    const fs::path path = fs::path(PLANFILTER_RTF_FUZZ_INPUTS) / folder;
    std::vector<fs::path> inputs;
    if (fs::is_directory(path))
      for (const fs::directory_entry& entry : fs::directory_iterator(path))
        if (entry.is_regular_file() && entry.path().filename() != "README.md") inputs.push_back(entry.path());
    // Directory iteration has no defined order; sorting makes the replay the same from run to run.
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& input : inputs) {
      SCOPED_TRACE(input.filename().string());
      // Binary mode keeps line ends and control bytes as they are on platforms that would
      // translate them in text mode.
      std::ifstream in(input, std::ios::binary);
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      const RtfText text = ConvertRtfToText(bytes);
      // The bound compares UTF-16 units with input bytes, so a character outside the 16-bit range
      // counts as two.
      EXPECT_LE(text.text.size(), bytes.size());
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0u);
}

// ---------------------------------------------------------------------------
// The support filter through the host's dispatch.

// What the test's routine table receives, per thread.
struct EmittedRun {
  std::u16string units;
  uint32_t charset;
};
// RecordRun ignores the user words it is given and has no other way to reach the test that is
// running. A record per thread lets the threaded test collect runs without locks and without
// mixing them.
thread_local std::vector<EmittedRun> emittedRuns;

void RecordRun(const uint16_t* units, uint32_t count, uint32_t charset, SoUserWord, SoUserWord) {
  // The units are copied out, so the record does not depend on the caller's buffer once the call
  // returns.
  emittedRuns.push_back({std::u16string(reinterpret_cast<const char16_t*>(units), count), charset});
}

// What the host's sinks hear of the support filter, in order.
class NestedEvents : public planhost::OutputSink {
 public:
  void NestedContent(uint64_t byteCount) override {
    // The number of runs recorded so far is written into the event, which turns the order of size
    // and text into something a test can compare: "after 0" means no text had been emitted yet. It
    // counts the runs of the calling thread only.
    events.push_back("content " + std::to_string(byteCount) + " after " + std::to_string(emittedRuns.size()));
  }
  void NestedWarning(std::string_view message) override { events.push_back("warning " + std::string(message)); }
  std::vector<std::string> events;
};

// What one pass over a range gave. Results stay empty when the filter could not be opened, so a
// comparison with three zeros fails in that case too.
struct SupportRun {
  std::vector<int32_t> results;  // of entries 1, 2 and 5
  std::u16string text;
  std::vector<EmittedRun> runs;
};

// The filter's sequence over one range: open, entries 1 and 2, switch,
// entry 5, close, with the routine table of a nested instance of the test.
SupportRun RunSupportFilter(HostStream* range, planhost::OutputHost& host) {
  // The record lives as long as the thread. Without clearing it, runs of an earlier pass would
  // join this one's text and raise the "after" count of the events.
  emittedRuns.clear();
  NestedFilterContext context{};
  // The table is otherwise zeroed, so emitting a run is the one routine the filter is offered. The
  // cast drops the signature: the caller has to convert the pointer back to exactly RecordRun's
  // parameters before calling it.
  context.routines[SlotOfRoutineId(kSOEmitRun)] = reinterpret_cast<SoRoutine>(&RecordRun);
  // The host enters the sequence only through these two words; neither the open call nor the
  // entries are handed it directly.
  context.userWord1 = host.UserWord1();
  context.userWord2 = host.UserWord2();
  SupportRun run;
  SupportFilterRoutines entries{};
  void* handle = nullptr;
  if (FAOpenSupportFilter(range, kSupportFilterFileId, &entries, &handle) != 0) return run;
  // Entries are numbered from 1 and the array from 0, so entries 1, 2 and 5 are at indexes 0, 1
  // and 4.
  run.results.push_back(entries.entry[0](0x102010, &context));
  run.results.push_back(entries.entry[1](0, &context));
  EXPECT_EQ(FASwitchFilterContext(nullptr, &context), context.owner);
  run.results.push_back(entries.entry[4](0, &context));
  FACloseSupportFilter(handle);
  // Joined, the text can be compared without regard to where runs were split; the runs themselves
  // are kept for the test that checks the splits.
  for (const EmittedRun& r : emittedRuns) run.text += r.units;
  run.runs = emittedRuns;
  return run;
}

class RtfSupportFilter : public ::testing::Test {
 protected:
  void SetUp() override { host.AddSink(&sink); }
  // The registration is made through a free function and outlasts the fixture, so the empty filter
  // that one test registers would otherwise still be in place for the tests run after it.
  void TearDown() override { planhost::RestoreDefaultSupportFilters(); }
  planhost::OutputHost host;
  NestedEvents sink;
};

TEST_F(RtfSupportFilter, RunsOverTheRangeItWasOpenedOnAndEmitsUtf16Runs) {
  // 300 units, a surrogate pair across the 256th: no run splits it.
  std::string rtf = "{\\rtf1 " + std::string(255, 'a') + "\\u-10179?\\u-8704?" + std::string(43, 'b') + "}";
  planfilter_test::ScriptedStream range(Bytes(rtf));
  range.position = 7;  // wherever the filter left it, the whole range is read
  // Compared with the count after the run rather than with zero, so handles held elsewhere in the
  // process do not matter.
  const int64_t open = planhost::OpenSupportFilterCount();
  const SupportRun run = RunSupportFilter(range.stream(), host);
  EXPECT_EQ(run.results, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(run.text, std::u16string(255, u'a') + u"\U0001F600" + std::u16string(43, u'b'));
  ASSERT_EQ(run.runs.size(), 2u);
  // The high surrogate would be unit 256, so the first run stops one short at 255. The pair and
  // the 43 letters after it make the second run, 45 units.
  EXPECT_EQ(run.runs[0].units.size(), 255u);
  for (const EmittedRun& r : run.runs) EXPECT_EQ(r.charset, kCharsetUtf16);
  // The size is told before any text.
  EXPECT_EQ(sink.events, std::vector<std::string>{"content " + std::to_string(rtf.size()) + " after 0"});
  EXPECT_EQ(planhost::OpenSupportFilterCount(), open);
  EXPECT_EQ(range.closes, 0) << "the range is the filter's to close";

  // Closed, its entry points have no range to run over.
  NestedFilterContext context{};
  // Called directly from the filter's own table after the close, the entry has to answer with a
  // nonzero result.
  EXPECT_NE(planhost::RtfSupportFilterRoutines().entry[1](0, &context), 0);
  EXPECT_EQ(planhost::SupportRangeOfThisThread(), nullptr);
}

// Content that is not RTF is no failure: the entries return 0, the size is reported, and the
// single expected event shows that no warning follows.
TEST_F(RtfSupportFilter, OtherContentIsMeasuredAndGivesNoText) {
  planfilter_test::ScriptedStream range(planfilter_test::CountingBytes(5000));
  const SupportRun run = RunSupportFilter(range.stream(), host);
  EXPECT_EQ(run.results, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_TRUE(run.runs.empty());
  EXPECT_EQ(sink.events, std::vector<std::string>{"content 5000 after 0"});

  // A range that cannot seek to its end is measured by reading it.
  sink.events.clear();
  planfilter_test::ScriptedStream unseekable(Bytes("{\\rtf1 x}"), false);
  unseekable.failSeeks = true;
  // Getting x back shows that reading the range to measure it does not cost the conversion its
  // bytes.
  EXPECT_EQ(RunSupportFilter(unseekable.stream(), host).text, u"x");
  EXPECT_EQ(sink.events, std::vector<std::string>{"content 9 after 0"});
}

TEST_F(RtfSupportFilter, DamageAndLimitsReachTheSinksAsWarnings) {
  std::string rtf = "{\\rtf1 a{b";
  rtf.resize(planhost::kMaxSupportContentBytes + 100, 'c');
  planfilter_test::ScriptedStream range(Bytes(rtf));
  const SupportRun run = RunSupportFilter(range.stream(), host);
  // Of the bytes within the limit, the 7 of "{\rtf1 " and the one brace before b are not text,
  // which leaves the limit less 8. The 100 bytes past the limit are dropped.
  EXPECT_EQ(run.text.size(), planhost::kMaxSupportContentBytes - 8);
  ASSERT_EQ(sink.events.size(), 3u);
  // The size reported is that of the whole range, not of the part that is read.
  EXPECT_EQ(sink.events[0], "content " + std::to_string(rtf.size()) + " after 0");
  // The number is the limit written out, so a change of kMaxSupportContentBytes has to be made
  // here as well.
  EXPECT_NE(sink.events[1].find("read to its first 8388608"), std::string::npos);
  EXPECT_NE(sink.events[2].find("2 open groups"), std::string::npos);
}

TEST_F(RtfSupportFilter, IsTheHostsFilterFor1028UntilReplaced) {
  SupportFilterRoutines entries{};
  void* handle = nullptr;
  // Opening works without a range, which is enough to look at the table the host hands out.
  ASSERT_EQ(FAOpenSupportFilter(nullptr, kSupportFilterFileId, &entries, &handle), 0);
  EXPECT_EQ(entries.entry[1], planhost::RtfSupportFilterRoutines().entry[1]);
  FACloseSupportFilter(handle);

  SupportFilterRoutines fake{};
  planhost::RegisterSupportFilter(kSupportFilterFileId, fake);
  ASSERT_EQ(FAOpenSupportFilter(nullptr, kSupportFilterFileId, &entries, &handle), 0);
  // The same entries variable still held the default filter's pointers, so a null here shows that
  // the second open overwrote it with the registered table.
  EXPECT_EQ(entries.entry[1], nullptr);
  FACloseSupportFilter(handle);
}

TEST_F(RtfSupportFilter, ThreadsEachRunOverTheirOwnRange) {
  constexpr int kThreads = 8;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &wrong] {
      planhost::OutputHost threadHost;
      // Odd threads read byte E9 in 1251 and even ones in 1252, and each puts its number first:
      // thread 3 expects "3" and U+0439, thread 2 "2" and U+00E9. A mix-up of ranges or of code
      // pages thus shows in the text. The blank ends the \ansicpg parameter; without it the
      // thread's digit would be read as part of the code page.
      const std::string rtf =
          "{\\rtf1\\ansicpg" + std::string(t % 2 ? "1251" : "1252") + " " + std::to_string(t) + "\\'e9}";
      // The number is written as one UTF-16 unit counted from '0', which holds for up to ten
      // threads.
      const std::u16string expected =
          std::u16string(1, static_cast<char16_t>(u'0' + t)) + (t % 2 ? u"\u0439" : u"\u00E9");
      for (int i = 0; i < 200; ++i) {
        planfilter_test::ScriptedStream range(Bytes(rtf));
        if (RunSupportFilter(range.stream(), threadHost).text != expected) ++wrong[t];
      }
    });
  // All threads have to be joined before their counts are read, and a thread still joinable when
  // the vector is destroyed would end the process.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

}  // namespace
