// The host's output routines called directly, as the filter calls them: the
// typed call each one decodes for its sinks, and the answers the host gives
// back.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "planfilter/host_interface.h"
#include "host/views/call_trace.h"
#include "host/engine/output_host.h"

namespace {

using planhost::CallTrace;
using planhost::OutputHost;
using planhost::PointedBytes;
using Bytes = std::vector<uint8_t>;

// The installed routine of an id, cast back to its own shape.
template <typename Fn>
Fn Routine(uint16_t id) {
  // The table stores its routines under one common pointer type, so the caller names the function
  // type that belongs to the id. Nothing checks that pairing: an Fn of another shape still
  // compiles and would call through the wrong signature.
  for (const planhost::InstalledRoutine& r : OutputHost::Routines())
    if (r.id == id) return reinterpret_cast<Fn>(r.routine);
  // ADD_FAILURE records the missing id and carries on, because a fatal assertion cannot stand in a
  // function that returns a value. The tests call the result unchecked, so pass only ids that are
  // installed.
  ADD_FAILURE() << "no routine " << id;
  return nullptr;
}

// Keeps what the routines with pointers, texts and answers hand their sinks.
class KeptCalls : public planhost::OutputSink {
 public:
  // The third argument is the answer the host has already settled on, so this list can be held
  // against what the routine returned to its caller.
  void SignalEnd(uint16_t, uint16_t, uint16_t answer) override { answers.push_back(answer); }
  void EmitFieldValue(const planhost::FieldValueCell* cell) override {
    // A null cell becomes an empty optional, not an empty byte list, so a call with null still
    // adds an entry and stays distinct from a call with no bytes. Both branches need the same
    // type, hence the spelled-out optional.
    cells.push_back(cell != nullptr ? std::optional<Bytes>(Bytes(cell->begin(), cell->end())) : std::nullopt);
  }
  // Sinks learn only whether the block came with data; the bytes themselves are not part of this
  // call.
  void OpenBlock(uint32_t, uint32_t, bool hasData) override { blockData.push_back(hasData); }
  void RegisterText(std::u16string_view units, uint32_t, uint32_t, uint32_t) override {
    // The view does not own its units, so they are copied into a string that outlives the call.
    registered.emplace_back(units);
  }
  void EmitTypedValue(uint32_t, uint32_t, const PointedBytes& value) override { typedValues.push_back(Copy(value)); }
  void DescribeObject(uint32_t, uint32_t, const PointedBytes& record) override { records.push_back(Copy(record)); }

  // Each list grows by one entry per call of its kind, in call order. Tests compare whole lists,
  // so a call too many fails as surely as a wrong value.
  std::vector<uint16_t> answers;
  std::vector<std::optional<Bytes>> cells, typedValues, records;
  std::vector<bool> blockData;
  std::vector<std::u16string> registered;

 private:
  // Makes an owning copy of bytes that are only lent for the call; absent bytes stay absent.
  static std::optional<Bytes> Copy(const PointedBytes& bytes) {
    if (!bytes) return std::nullopt;
    return Bytes(bytes->begin(), bytes->end());
  }
};

// gtest builds a new fixture for each test, so string ids, counters and traces start afresh. Both
// sinks hear the same calls: trace_ renders them as text lines, kept_ holds the raw values behind
// the pointers.
class OutputHostTest : public ::testing::Test {
 protected:
  OutputHostTest() {
    host_.AddSink(&trace_);
    host_.AddSink(&kept_);
  }
  // The routines are plain functions without an object, so these two words, passed at the end of
  // each call, are what leads a routine to its host.
  SoUserWord u1() const { return host_.UserWord1(); }
  SoUserWord u2() const { return host_.UserWord2(); }

  OutputHost host_;
  CallTrace trace_;
  KeptCalls kept_;
};

TEST(OutputRoutinesTest, EveryRoutineIdIsInstalledOnceWithItsName) {
  // The ids have gaps, and the sets are compared as a whole: a missing id fails, and so does a new
  // routine that is not listed here.
  const std::set<uint16_t> expected = {1,  2,  5,  9,   13,  17,  18,  20,  49,  50,  51,  61,  62, 73,
                                       76, 90, 97, 99, 100, 101, 102, 103, 105, 129, 131, 132, 141};
  std::set<uint16_t> ids;
  for (const planhost::InstalledRoutine& r : OutputHost::Routines()) {
    // A set swallows duplicates silently, so the second member of insert's result is what reveals
    // an id installed twice.
    EXPECT_TRUE(ids.insert(r.id).second) << "id " << r.id << " installed twice";
    EXPECT_NE(r.routine, nullptr) << r.id;
    // Needed before the next check, since EXPECT_STREQ takes two null pointers as equal and a
    // nameless routine would pass.
    ASSERT_NE(r.name, nullptr);
    EXPECT_STREQ(OutputHost::RoutineName(r.id), r.name);
  }
  EXPECT_EQ(ids, expected);
  // 3 lies in the gap between 2 and 5, so an id that is not installed must yield null and not a
  // neighbour's name.
  EXPECT_EQ(OutputHost::RoutineName(3), nullptr);
}

// One call of every routine with typical arguments, and the trace it leaves.
TEST_F(OutputHostTest, EveryRoutineLeavesItsTraceLine) {
  const uint8_t cell[planhost::kFieldValueBytes] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Four different bytes make the byte order visible: the trace expects them lowest first, as 04
  // 03 02 01.
  const int32_t integer = 0x01020304;
  const double real = 1.0;
  // The first word gives the record's size with itself included. Eight bytes cover two words, so
  // 0x11111111 must not show up in the trace or in the kept copy.
  const uint32_t record[3] = {8, 0xAABBCCDD, 0x11111111};  // claims 8 bytes
  // Neither text has a terminating zero, so the count passed with it is the only thing that bounds
  // the read.
  const uint16_t tasks[] = {'T', 'a', 's', 'k', 's'};
  const uint16_t run[] = {'a', '"', '\\', 0xE9, 0x4E2D};
  const int blockData = 0;
  uint32_t stringId = 0;
  uint16_t* buffer = nullptr;

  // The trace writes 'A' as a quoted character but the next two by number. The quote mark is among
  // those, since it would blur with the quotes around it.
  Routine<SOEmitCodeFn>(kSOEmitCode)('A', u1(), u2());
  Routine<SOEmitCodeFn>(kSOEmitCode)(0x263A, u1(), u2());
  Routine<SOEmitCodeFn>(kSOEmitCode)('\'', u1(), u2());
  Routine<SOEmitControlFn>(kSOEmitControl)(13, u1(), u2());
  Routine<SOSignalEndFn>(kSOSignalEnd)(kBreakRecord, 0, u1(), u2());
  Routine<SOEmitFieldValueFn>(kSOEmitFieldValue)(cell, u1(), u2());
  Routine<SOOpenCatalogueFn>(kSOOpenCatalogue)(u1(), u2());
  Routine<SOCloseCatalogueFn>(kSOCloseCatalogue)(u1(), u2());
  Routine<SOOpenSectionFn>(kSOOpenSection)(2, 0, 0, u1(), u2());
  Routine<SOAbortFn>(kSOAbort)(kAbortDamagedData, u1(), u2());
  // The two calls differ in their data pointer: null is traced as null, and a pointer as empty
  // brackets, because no bytes are read through it.
  Routine<SOOpenBlockFn>(kSOOpenBlock)(0x10, 0x2A, nullptr, u1(), u2());
  Routine<SOOpenBlockFn>(kSOOpenBlock)(0x10, 0x2B, &blockData, u1(), u2());
  Routine<SOCloseBlockFn>(kSOCloseBlock)(0x10, 0x2A, u1(), u2());
  Routine<SORegisterTextFn>(kSORegisterText)(tasks, kCharsetUtf16, 5, &stringId, u1(), u2());
  Routine<SOApplyFormatFn>(kSOApplyFormat)(2, 0, 7, u1(), u2());
  // The first argument decides how many bytes are read through the untyped pointer: 1 takes the
  // four of the integer, 4 takes the eight of the double. The value pointed to must be at least
  // that long.
  Routine<SOEmitTypedValueFn>(kSOEmitTypedValue)(1, 0, &integer, u1(), u2());
  Routine<SOEmitTypedValueFn>(kSOEmitTypedValue)(4, 0, &real, u1(), u2());
  Routine<SOEmitObjectRefFn>(kSOEmitObjectRef)(0, 0x1234, 3, u1(), u2());
  Routine<SODescribeObjectFn>(kSODescribeObject)(14, 3, record, u1(), u2());
  Routine<SOSelectCharsetFn>(kSOSelectCharset)(kCharsetUtf16, u1(), u2());
  Routine<SOEmitWordTextFn>(kSOEmitWordText)(79758, u1(), u2());
  Routine<SOAssignAttributeFn>(kSOAssignAttribute)(84, 2445700, 0, 0, u1(), u2());
  Routine<SODeclareFieldNameFn>(kSODeclareFieldName)(10, 1, 1, u1(), u2());
  Routine<SODeclareFieldTypeFn>(kSODeclareFieldType)(0x10, 0x2000, 0x3, u1(), u2());
  Routine<SONameSectionFn>(kSONameSection)(1, 1, u1(), u2());
  Routine<SONextFieldFn>(kSONextField)(u1(), u2());
  Routine<SOAnnouncePropertyFn>(kSOAnnounceProperty)(0x2A, 0, 0, u1(), u2());
  Routine<SOEmitRunFn>(kSOEmitRun)(run, 5, kCharsetUtf16, u1(), u2());
  Routine<SOLeaseTextBufferFn>(kSOLeaseTextBuffer)(&buffer, 16, u1(), u2());
  // Fatal, because the next lines write through the pointer.
  ASSERT_NE(buffer, nullptr);
  buffer[0] = 'x';
  buffer[1] = 'y';
  buffer[2] = 'z';
  // Sixteen units were leased but only three were filled. The count given back limits the text to
  // "xyz", so the unwritten rest is never shown.
  Routine<SOReturnTextBufferFn>(kSOReturnTextBuffer)(3, kCharsetUtf16, u1(), u2());
  Routine<SOToggleAttributeFn>(kSOToggleAttribute)(8, 2, 1, 0, u1(), u2());

  // One line per call above, in the same order. A call added there needs its line at the same
  // place here.
  const std::vector<std::string> expected = {
      "SOEmitCode('A')",
      "SOEmitCode(U+263A)",
      "SOEmitCode(U+0027)",
      "SOEmitControl(0xd)",
      "SOSignalEnd(5, 0) -> 0",
      "SOEmitFieldValue([01 02 03 04 05 06 07 08 09 0a 0b 0c])",
      "SOOpenCatalogue()",
      "SOCloseCatalogue()",
      "SOOpenSection(2, 0, 0)",
      "SOAbort(9)",
      "SOOpenBlock(0x10, 0x2a, null)",
      "SOOpenBlock(0x10, 0x2b, [])",
      "SOCloseBlock(0x10, 0x2a)",
      "SORegisterText(\"Tasks\", 0x14b00000, 5) -> 1",
      "SOApplyFormat(2, 0, 7)",
      "SOEmitTypedValue(1, 0, [04 03 02 01])",
      "SOEmitTypedValue(4, 0, [00 00 00 00 00 00 f0 3f])",
      "SOEmitObjectRef(0, 0x1234, 3)",
      "SODescribeObject(14, 3, [08 00 00 00 dd cc bb aa])",
      "SOSelectCharset(0x14b00000)",
      "SOEmitWordText(79758)",
      "SOAssignAttribute(84, 2445700, 0, 0)",
      "SODeclareFieldName(10, 1, 1)",
      "SODeclareFieldType(0x10, 0x2000, 0x3)",
      "SONameSection(1, 1)",
      "SONextField()",
      "SOAnnounceProperty(0x2a, 0, 0)",
      "SOEmitRun(\"a\\\"\\\\\\u00e9\\u4e2d\", 5, 0x14b00000)",
      "SOLeaseTextBuffer(16) -> 1",
      "SOReturnTextBuffer(3, 0x14b00000, \"xyz\")",
      "SOToggleAttribute(8, 2, 1, 0)",
  };
  EXPECT_EQ(trace_.RoutineLines(), expected);
  EXPECT_EQ(stringId, 1u);
  EXPECT_EQ(host_.Aborts(), 1u);
  EXPECT_EQ(host_.Breaks(), 1u);
  // The bytes behind the pointers, as another sink gets them.
  EXPECT_EQ(kept_.cells, (std::vector<std::optional<Bytes>>{Bytes(cell, cell + sizeof cell)}));
  EXPECT_EQ(kept_.typedValues,
            (std::vector<std::optional<Bytes>>{Bytes{4, 3, 2, 1}, Bytes{0, 0, 0, 0, 0, 0, 0xf0, 0x3f}}));
  EXPECT_EQ(kept_.records, (std::vector<std::optional<Bytes>>{Bytes{8, 0, 0, 0, 0xdd, 0xcc, 0xbb, 0xaa}}));
  EXPECT_EQ(kept_.blockData, (std::vector<bool>{false, true}));
}

// Each call goes to every sink, in the order the sinks were added, before the
// next call; a sink that overrides nothing hears nothing and breaks nothing.
TEST(OutputSinksTest, EverySinkHearsEachCallInTurn) {
  // Overrides two calls and inherits the rest, which do nothing in the base class. Both instances
  // write to one log they do not own, so the order between sinks can be seen as well as the order
  // of calls.
  struct Logging : planhost::OutputSink {
    Logging(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    void Abort(uint32_t code) override { log_->push_back(name_ + " abort " + std::to_string(code)); }
    void EmitCode(uint16_t character) override { log_->push_back(name_ + " code " + std::to_string(character)); }
    std::vector<std::string>* log_;
    std::string name_;
  };
  std::vector<std::string> log;
  Logging first(&log, "first"), second(&log, "second");
  planhost::OutputSink silent;
  OutputHost host;
  host.AddSink(&first);
  // Placed between the two logging sinks, so a sink that ignores a call is shown not to keep it
  // from the next one.
  host.AddSink(&silent);
  host.AddSink(&second);
  Routine<SOAbortFn>(kSOAbort)(kAbortOutOfMemory, host.UserWord1(), host.UserWord2());
  Routine<SOEmitCodeFn>(kSOEmitCode)('A', host.UserWord1(), host.UserWord2());
  Routine<SONextFieldFn>(kSONextField)(host.UserWord1(), host.UserWord2());
  // Were the calls handed over sink by sink, "first code 65" would come before "second abort 30".
  // The list also shows that calls still reach the sinks after an abort, and that SONextField
  // leaves no entry.
  EXPECT_EQ(log, (std::vector<std::string>{"first abort 30", "second abort 30", "first code 65", "second code 65"}));
  // Counted once per call, not once for each of the three sinks.
  EXPECT_EQ(host.Aborts(), 1u);
}

TEST_F(OutputHostTest, RegisteredTextsGetRisingStringIds) {
  const uint16_t units[] = {'a', 'b', 'c'};
  std::vector<uint32_t> ids;
  // The zero is deliberate: an empty text takes an id like any other, so the two-unit text after
  // it gets 4 and not 3.
  for (uint32_t count : {3u, 1u, 0u, 2u}) {
    uint32_t id = 0;
    Routine<SORegisterTextFn>(kSORegisterText)(units, kCharsetUtf16, count, &id, u1(), u2());
    ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4}));
  // Without an out pointer the id is still used up.
  Routine<SORegisterTextFn>(kSORegisterText)(units, kCharsetUtf16, 3, nullptr, u1(), u2());
  uint32_t id = 0;
  Routine<SORegisterTextFn>(kSORegisterText)(units, kCharsetUtf16, 3, &id, u1(), u2());
  // The loop used ids 1 to 4 and the call without an out pointer used 5.
  EXPECT_EQ(id, 6u);
  // Equal texts are not merged: "abc" was registered three times, under ids 1, 5 and 6, and
  // reached the sinks each time.
  EXPECT_EQ(kept_.registered, (std::vector<std::u16string>{u"abc", u"a", u"", u"ab", u"abc", u"abc"}));

  // Each host counts on its own.
  OutputHost other;
  Routine<SORegisterTextFn>(kSORegisterText)(units, kCharsetUtf16, 3, &id, other.UserWord1(), other.UserWord2());
  // id still held 6 from the call before, so the 1 must have been written by this call.
  EXPECT_EQ(id, 1u);
}

TEST_F(OutputHostTest, SignalEndAnswersRecordBreaksAndCountsEachKind) {
  // Stop after the second and the third record break.
  host_.SetRecordBreakAnswer([](uint64_t n) -> uint16_t { return n == 2 || n == 3 ? kBreakAnswerStop : 0; });
  auto signal = Routine<SOSignalEndFn>(kSOSignalEnd);
  struct Step {
    uint16_t kind;
    uint16_t answer;
  };
  const Step steps[] = {
      {kBreakRecord, 0}, {kBreakRecord, 1}, {kBreakSection, 0}, {kBreakRecord, 1},
      {kBreakRecord, 0}, {7, 0},            {kBreakDocument, 0},
  };
  for (const Step& s : steps) EXPECT_EQ(signal(s.kind, 0, u1(), u2()), s.answer) << "kind " << s.kind;
  // All seven signals count here, including the one of kind 7, which none of the three separate
  // counters takes: 4 + 1 + 1 + 1.
  EXPECT_EQ(host_.Breaks(), 7u);
  EXPECT_EQ(host_.RecordBreaks(), 4u);
  EXPECT_EQ(host_.SectionBreaks(), 1u);
  EXPECT_EQ(host_.DocumentBreaks(), 1u);
  // The sinks hear the answers the filter got.
  EXPECT_EQ(kept_.answers, (std::vector<uint16_t>{0, 1, 0, 1, 0, 0, 0}));

  // Without an answer the host never asks to stop.
  OutputHost plain;
  EXPECT_EQ(signal(kBreakRecord, 0, plain.UserWord1(), plain.UserWord2()), 0);
}

TEST_F(OutputHostTest, TextBuffersAreLeasedAndReturnedOnce) {
  auto lease = Routine<SOLeaseTextBufferFn>(kSOLeaseTextBuffer);
  auto giveBack = Routine<SOReturnTextBufferFn>(kSOReturnTextBuffer);
  // Writes no terminator, so the length of the text comes from the count given back alone.
  auto fill = [](uint16_t* buffer, const std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i) buffer[i] = text[i];
  };

  uint16_t* buffer = nullptr;
  lease(&buffer, 4, u1(), u2());
  ASSERT_NE(buffer, nullptr);
  fill(buffer, u"abcd");  // the whole capacity is writable
  giveBack(4, kCharsetUtf16, u1(), u2());
  // The call is still traced with its claimed count of 4, but the text is empty, although the
  // earlier buffer held "abcd".
  giveBack(4, kCharsetUtf16, u1(), u2());  // nothing is leased any more

  // A return that claims more than was leased is cut to the lease.
  lease(&buffer, 3, u1(), u2());
  ASSERT_NE(buffer, nullptr);
  fill(buffer, u"xyz");
  // The trace keeps the claimed 1000 beside the three units that were really leased.
  giveBack(1000, kCharsetUtf16, u1(), u2());

  // A lease of no units still yields a pointer, so null always means refused in this test. The
  // return that follows claims 5 and is cut to nothing.
  lease(&buffer, 0, u1(), u2());
  EXPECT_NE(buffer, nullptr);
  giveBack(5, kCharsetUtf16, u1(), u2());

  lease(&buffer, OutputHost::kMaxLeaseUnits, u1(), u2());
  ASSERT_NE(buffer, nullptr);
  // The largest lease allowed must be writable up to its last unit.
  buffer[OutputHost::kMaxLeaseUnits - 1] = 'z';
  giveBack(0, kCharsetUtf16, u1(), u2());

  lease(&buffer, OutputHost::kMaxLeaseUnits + 1, u1(), u2());
  // buffer still held the pointer of the previous lease, so null here shows that a refusal clears
  // the out pointer instead of leaving a stale one.
  EXPECT_EQ(buffer, nullptr);
  lease(&buffer, 0xFFFFFFFFu, u1(), u2());
  EXPECT_EQ(buffer, nullptr);

  // A refused lease closes the one before it.
  lease(&buffer, 2, u1(), u2());
  ASSERT_NE(buffer, nullptr);
  fill(buffer, u"pq");
  host_.SetRefuseTextBuffers(true);
  lease(&buffer, 2, u1(), u2());
  EXPECT_EQ(buffer, nullptr);
  // Had the refused lease left the earlier one open, this return would hand the sinks "pq"; the
  // trace expects an empty text.
  giveBack(2, kCharsetUtf16, u1(), u2());
  host_.SetRefuseTextBuffers(false);
  lease(&buffer, 2, u1(), u2());
  EXPECT_NE(buffer, nullptr);

  const std::vector<std::string> expected = {
      "SOLeaseTextBuffer(4) -> 1",
      "SOReturnTextBuffer(4, 0x14b00000, \"abcd\")",
      "SOReturnTextBuffer(4, 0x14b00000, \"\")",
      "SOLeaseTextBuffer(3) -> 1",
      "SOReturnTextBuffer(1000, 0x14b00000, \"xyz\")",
      "SOLeaseTextBuffer(0) -> 1",
      "SOReturnTextBuffer(5, 0x14b00000, \"\")",
      "SOLeaseTextBuffer(1048576) -> 1",
      "SOReturnTextBuffer(0, 0x14b00000, \"\")",
      "SOLeaseTextBuffer(1048577) -> 0",
      "SOLeaseTextBuffer(4294967295) -> 0",
      "SOLeaseTextBuffer(2) -> 1",
      "SOLeaseTextBuffer(2) -> 0",
      "SOReturnTextBuffer(2, 0x14b00000, \"\")",
      "SOLeaseTextBuffer(2) -> 1",
  };
  EXPECT_EQ(trace_.RoutineLines(), expected);
}

TEST_F(OutputHostTest, CallsWithAForeignUserWordAreIgnored) {
  const uint16_t units[] = {'a'};
  const uint32_t record[1] = {4};
  // Each pair spoils one word and keeps the other valid: a second word off by one, a second word
  // of zero, a first word of zero. A routine that checked only one of them would let some pair
  // through.
  for (const auto& [w1, w2] : {std::pair{u1(), u2() + 1}, std::pair{u1(), SoUserWord{0}},
                               std::pair{SoUserWord{0}, u2()}}) {
    // Both start with values the routines would overwrite, so an ignored call must leave 99 and
    // null as they are.
    uint32_t id = 99;
    uint16_t* buffer = nullptr;
    Routine<SOEmitCodeFn>(kSOEmitCode)('A', w1, w2);
    EXPECT_EQ(Routine<SOSignalEndFn>(kSOSignalEnd)(kBreakRecord, 0, w1, w2), 0);
    Routine<SOAbortFn>(kSOAbort)(kAbortOutOfMemory, w1, w2);
    Routine<SORegisterTextFn>(kSORegisterText)(units, kCharsetUtf16, 1, &id, w1, w2);
    Routine<SODescribeObjectFn>(kSODescribeObject)(22, 1, record, w1, w2);
    Routine<SOEmitRunFn>(kSOEmitRun)(units, 1, kCharsetUtf16, w1, w2);
    Routine<SOLeaseTextBufferFn>(kSOLeaseTextBuffer)(&buffer, 8, w1, w2);
    Routine<SOReturnTextBufferFn>(kSOReturnTextBuffer)(1, kCharsetUtf16, w1, w2);
    Routine<SONextFieldFn>(kSONextField)(w1, w2);
    EXPECT_EQ(id, 99u);
    EXPECT_EQ(buffer, nullptr);
  }
  EXPECT_TRUE(trace_.RoutineLines().empty());
  EXPECT_EQ(host_.Breaks(), 0u);
  EXPECT_EQ(host_.Aborts(), 0u);
  // The host's own ids were not used up.
  uint32_t id = 0;
  Routine<SORegisterTextFn>(kSORegisterText)(units, kCharsetUtf16, 1, &id, u1(), u2());
  // Three registrations were ignored in the loop, yet the first accepted one gets id 1.
  EXPECT_EQ(id, 1u);
}

TEST_F(OutputHostTest, NullPointersAreRecordedAsNull) {
  uint32_t id = 0;
  Routine<SOEmitFieldValueFn>(kSOEmitFieldValue)(nullptr, u1(), u2());
  Routine<SOEmitTypedValueFn>(kSOEmitTypedValue)(1, 0, nullptr, u1(), u2());
  Routine<SODescribeObjectFn>(kSODescribeObject)(14, 2, nullptr, u1(), u2());
  Routine<SOOpenBlockFn>(kSOOpenBlock)(1, 2, nullptr, u1(), u2());
  // Text routines without units hand over no text.
  Routine<SORegisterTextFn>(kSORegisterText)(nullptr, kCharsetUtf16, 3, &id, u1(), u2());
  // The claimed count of 4 is traced as given, but with null units the text is empty and nothing
  // is read.
  Routine<SOEmitRunFn>(kSOEmitRun)(nullptr, 4, kCharsetUtf16, u1(), u2());
  // With nowhere to put the buffer the call leaves no trace at all, which is why seven calls give
  // six lines.
  Routine<SOLeaseTextBufferFn>(kSOLeaseTextBuffer)(nullptr, 4, u1(), u2());

  const std::vector<std::string> expected = {
      "SOEmitFieldValue(null)",
      "SOEmitTypedValue(1, 0, null)",
      "SODescribeObject(14, 2, null)",
      "SOOpenBlock(0x1, 0x2, null)",
      "SORegisterText(\"\", 0x14b00000, 3) -> 1",
      "SOEmitRun(\"\", 4, 0x14b00000)",
  };
  EXPECT_EQ(trace_.RoutineLines(), expected);
  // Each null arrives at the sinks as one absent value; it is neither dropped nor turned into an
  // empty block.
  EXPECT_EQ(kept_.cells, (std::vector<std::optional<Bytes>>{std::nullopt}));
  EXPECT_EQ(kept_.typedValues, (std::vector<std::optional<Bytes>>{std::nullopt}));
  EXPECT_EQ(kept_.records, (std::vector<std::optional<Bytes>>{std::nullopt}));
  EXPECT_EQ(kept_.blockData, (std::vector<bool>{false}));
  EXPECT_EQ(kept_.registered, (std::vector<std::u16string>{u""}));
  EXPECT_EQ(id, 1u);
}

TEST_F(OutputHostTest, ObjectRecordsAreCopiedAsTheirSizeSays) {
  // The array holds 128 bytes, more than the 84 a copy may reach, so a copy that ran too far would
  // still read inside it and show up as a wrong size.
  uint32_t record[32] = {};
  // Word i consists of four bytes of value i, such as 05050505 for word 5, so a copy shifted by a
  // word differs.
  for (uint32_t i = 1; i < 32; ++i) record[i] = 0x01010101u * i;
  auto describe = Routine<SODescribeObjectFn>(kSODescribeObject);
  struct Case {
    uint32_t claimed;
    size_t copied;
  };
  // Claims are held between 4, the size word itself, and 84. So 2 is raised to 4, 12 is taken as
  // it stands, and 85 is cut to 84.
  const Case cases[] = {{12, 12}, {4, 4}, {0, 4}, {2, 4}, {84, 84}, {85, 84}, {0xFFFFFFFF, 84}};
  for (const Case& c : cases) {
    record[0] = c.claimed;
    describe(22, 1, record, u1(), u2());
    ASSERT_FALSE(kept_.records.empty());
    const std::optional<Bytes>& copied = kept_.records.back();
    // Fatal, since the lines below read through the optional.
    ASSERT_TRUE(copied.has_value()) << c.claimed;
    ASSERT_EQ(copied->size(), c.copied) << c.claimed;
    EXPECT_EQ(std::memcmp(copied->data(), record, c.copied), 0) << c.claimed;
  }
}

}  // namespace
