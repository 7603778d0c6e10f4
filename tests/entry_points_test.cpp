// The entry points a host calls before and around a document: info requests,
// the entry-point table, the instance and its routine slots, the save area.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "filter/entry_points.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "fixtures/compound_writer.h"
#include "host/compound/host_stream.h"
#include "platform/heap_test_controls.h"
#include "fixtures/plan_fixture.h"

namespace {

// Filler for a buffer before a call: a byte that still holds it afterwards was not written. Being
// non-zero, it also shows up a stray zero.
constexpr uint8_t kUnwritten = 0xAA;

// The expected return value is not stored but follows from the answer: an empty one means
// VwGetInfo returns 0, any other means 1.
struct InfoCase {
  uint16_t request;
  std::vector<uint8_t> answer;  // the bytes written; empty: the request is unknown
};

// The bytes go low first and are built by shifts, so the expectation does not depend on the
// machine's byte order: 1223 is 0x04C7 and becomes C7 04.
std::vector<uint8_t> U16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
std::vector<uint8_t> U32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
// The count includes the terminating NUL, so the eight characters of a time need 9 and the eleven
// of a date need 12.
std::vector<uint8_t> Text(const char* s, size_t withNul) { return std::vector<uint8_t>(s, s + withNul); }

TEST(VwGetInfo, AnswersEachKnownRequestWithExactlyItsBytes) {
  std::vector<uint8_t> ids;
  // The ids are packed as 16-bit words in this order, so request 7 must write 6 * 2 = 12 bytes.
  // Request 6 answers with the same count; a new id changes both rows.
  for (uint16_t id : std::initializer_list<uint16_t>{1223, 1224, 1225, 1226, 1228, 1233}) {
    const auto bytes = U16(id);
    ids.insert(ids.end(), bytes.begin(), bytes.end());
  }
  const InfoCase cases[] = {
      {0, {}},
      {1, U16(49928)},
      {2, U16(62792)},
      {3, U16(3972)},
      {4, U16(400)},
      {5, U16(440)},
      {6, U16(6)},
      {7, ids},
      {8, Text("Oct  8 2024", 12)},
      {9, Text("06:53:08", 9)},
      {10, U16(49928)},
      {11, U16(0)},
      {12, U32(0x12345678)},
      {13, U32(0)},
      {14, {}},
      {0xFFFF, {}},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE("request " + std::to_string(c.request));
    // The longest answer is 12 bytes, so an overrun of up to 52 bytes still lands inside the
    // buffer, where the loop below finds it.
    std::vector<uint8_t> buffer(64, kUnwritten);
    const int32_t known = VwGetInfo(buffer.data(), c.request);
    EXPECT_EQ(known, c.answer.empty() ? 0 : 1);
    // For an unknown request this compares two empty ranges, and the loop after it then demands
    // that the whole buffer is unwritten. Request 13 differs from that: it is known and must write
    // four zero bytes.
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<long>(c.answer.size())), c.answer);
    for (size_t i = c.answer.size(); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kUnwritten) << "byte " << i;
  }
}

// Untouched and Null are different promises: the first leaves the caller's old value in the slot,
// the second overwrites it with null. The table must therefore start with a value that is not
// null.
enum class SlotIs { Untouched, Null, Entry };
struct SlotExpectation {
  SlotIs is;
  VwEntryPoint entry = nullptr;
};

// What VwGetRtns leaves in each of the 36 slots for a table version.
std::vector<SlotExpectation> ExpectedTable(uint16_t version) {
  // Slots start as untouched and each version threshold adds to the ones before. Version 19, for
  // example, fills 0 to 18, nulls 34 and 35, and leaves 19 to 33 as the caller had them.
  std::vector<SlotExpectation> slots(kRtnTableSlots, {SlotIs::Untouched});
  // The routines have different signatures, so they are cast to one pointer type to be compared. A
  // pointer cast like this must not be called without casting it back.
  auto entry = [](auto fn) { return SlotExpectation{SlotIs::Entry, reinterpret_cast<VwEntryPoint>(fn)}; };
  if (version != 0) {
    slots[0] = entry(&VwStreamOpen);
    slots[1] = entry(&VwStreamSection);
    slots[2] = entry(&VwStreamRead);
    slots[3] = entry(&VwDoSpecial);
    slots[4] = entry(&VwDoSpecial);
    slots[5] = entry(&VwGetInfo);
    slots[6] = entry(&VwGetData);
    slots[7] = entry(&VwSetData);
    slots[8] = entry(&VwLocalUp);
    slots[9] = entry(&VwLocalDown);
    slots[10] = entry(&VwAllocProc);
    slots[11] = entry(&VwFreeProc);
    slots[12] = entry(&VwSetUser);
    slots[13] = entry(&VwSetSoRtn);
    slots[14] = entry(&VwStreamClose);
    slots[15] = slots[16] = {SlotIs::Null};
    slots[17] = entry(&SODummy);
  }
  if (version >= 19) slots[18] = entry(&VwDoSpecial);
  if (version >= 23)
    for (int s = 19; s <= 22; ++s) slots[s] = {SlotIs::Null};
  if (version >= 30)
    for (int s = 23; s <= 33; ++s) slots[s] = {SlotIs::Null};
  // These two lie outside the version checks: even version 0, which gets nothing else, has them
  // set to null.
  slots[34] = slots[35] = {SlotIs::Null};
  return slots;
}

TEST(VwGetRtns, FillsTheSlotsThatTheVersionReaches) {
  const auto sentinel = reinterpret_cast<VwEntryPoint>(&VwLocalDown);
  // The values sit on both sides of each threshold: 0 and 1, 18 and 19, 22 and 23, 29 and 30. The
  // 200 shows that a version far above the last threshold adds nothing more.
  for (uint16_t version : std::initializer_list<uint16_t>{0, 1, 18, 19, 22, 23, 29, 30, 200}) {
    SCOPED_TRACE("version " + std::to_string(version));
    std::vector<VwEntryPoint> table(kRtnTableSlots, sentinel);
    VwGetRtns(table.data(), version);
    const auto expected = ExpectedTable(version);
    for (unsigned slot = 0; slot < kRtnTableSlots; ++slot) {
      SCOPED_TRACE("slot " + std::to_string(slot));
      switch (expected[slot].is) {
        case SlotIs::Untouched: EXPECT_EQ(table[slot], sentinel); break;
        case SlotIs::Null: EXPECT_EQ(table[slot], nullptr); break;
        case SlotIs::Entry: EXPECT_EQ(table[slot], expected[slot].entry); break;
      }
    }
  }
}

// An instance freed at the end of each test.
struct Instance {
  // If the allocation fails, p is null and the destructor still passes it to VwFreeProc, which has
  // to accept that. Don't copy an Instance: both copies would free the same block.
  VwInstance* p = VwAllocProc();
  ~Instance() { VwFreeProc(p); }
};

void MarkerRoutine() {}
void OtherRoutine() {}

TEST(VwAllocProc, GivesAZeroedBlockThatKnowsItself) {
  Instance instance;
  ASSERT_NE(instance.p, nullptr);
  EXPECT_EQ(instance.p->self, instance.p);
  const auto* bytes = reinterpret_cast<const uint8_t*>(instance.p);
  // The check stops at self because that field holds the block's own address and so cannot be
  // zero.
  for (size_t i = 0; i < offsetof(VwInstance, self); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  for (SoRoutine routine : instance.p->routines.slot) EXPECT_EQ(routine, nullptr);
}

TEST(VwAllocProc, ReturnsNullWhenTheHeapRefuses) {
  // The count is taken before the forced failure, so the comparison at the end shows that a
  // refused allocation leaves no block behind.
  const int64_t live = PlatformLiveBlocks();
  PlatformFailAllocation(1);
  EXPECT_EQ(VwAllocProc(), nullptr);
  PlatformFailAllocation(0);
  EXPECT_EQ(PlatformLiveBlocks(), live);
}

TEST(VwFreeProc, DoesNothingWithoutASelfPointer) {
  VwInstance* instance = VwAllocProc();
  ASSERT_NE(instance, nullptr);
  const int64_t live = PlatformLiveBlocks();
  instance->self = nullptr;
  VwFreeProc(instance);
  EXPECT_EQ(PlatformLiveBlocks(), live);
  // VwFreeProc declined the block because its self pointer was cleared, so the test has to give it
  // back to the process heap itself or it would leak.
  HeapFree(GetProcessHeap(), 0, instance);
  VwFreeProc(nullptr);
}

TEST(VwSetSoRtn, PutsEachIdInItsOwnSlotInTheHostsOrder) {
  // Anchors of the slot order: each run's first id and the slots around the
  // two that no id reaches.
  const std::pair<uint16_t, int> anchors[] = {{1, 0},     {138, 1},   {139, 2},   {129, 3},   {146, 4},
                                              {131, 5},   {132, 6},   {2, 7},     {26, 31},   {135, 32},
                                              {27, 34},   {113, 38},  {109, 39},  {31, 43},   {104, 48},
                                              {36, 49},   {122, 83},  {70, 84},   {114, 90},  {76, 91},
                                              {105, 119}, {115, 123}, {118, 126}, {121, 129}, {123, 130},
                                              {130, 136}, {133, 137}, {137, 139}, {140, 140}, {143, 141},
                                              {141, 142}, {144, 144}, {147, 146}, {150, 149}};
  for (const auto& [id, slot] : anchors) {
    // Each id gets a fresh instance. With a shared one, routines stored for earlier ids would
    // still be in the table and the scan for a single filled slot would fail.
    Instance instance;
    VwSetSoRtn(id, &MarkerRoutine, instance.p);
    for (int s = 0; s < static_cast<int>(kRoutineSlotCount); ++s)
      ASSERT_EQ(instance.p->routines.slot[s], s == slot ? &MarkerRoutine : nullptr) << "id " << id << " slot " << s;
  }
  std::set<int16_t> slots;
  // Ids 1 to 150 without 119 and 120 are 148 ids. A set of 148 slots therefore means that no two
  // ids share one.
  for (uint16_t id = 1; id <= 150; ++id)
    if (id != 119 && id != 120) slots.insert(SlotOfRoutineId(id));
  EXPECT_EQ(slots.size(), 148u);
  EXPECT_EQ(slots.count(127) + slots.count(128), 0u) << "two slots belong to no id";
}

TEST(VwSetSoRtn, StoresDummyForNullAndIgnoresIdsWithoutASlot) {
  Instance instance;
  // A routine is installed first so that the null call has something to replace: the slot must end
  // up with SODummy, neither keeping the marker nor becoming null.
  VwSetSoRtn(kSOSignalEnd, &MarkerRoutine, instance.p);
  VwSetSoRtn(kSOSignalEnd, nullptr, instance.p);
  EXPECT_EQ(instance.p->routines.slot[SlotOfRoutineId(kSOSignalEnd)], &SODummy);

  // The ids tried next are zero, the two gaps and values past 150. OtherRoutine is not in the
  // table yet, so storing it in any slot would make the comparison with this copy fail.
  const SoRoutineTable before = instance.p->routines;
  for (uint16_t id : std::initializer_list<uint16_t>{0, 119, 120, 151, 0xFFFF}) VwSetSoRtn(id, &OtherRoutine, instance.p);
  EXPECT_EQ(std::memcmp(&before, &instance.p->routines, sizeof before), 0);
}

TEST(VwLocalUp, FillsEveryReachableSlotWithDummy) {
  Instance instance;
  uint64_t cell = 0;
  VwLocalUp(0x1122334455667788, &cell, instance.p);
  EXPECT_EQ(cell, 0x1122334455667788u);
  for (int s = 0; s < static_cast<int>(kRoutineSlotCount); ++s) {
    // No routine id leads to slots 127 and 128, so they keep the null of the freshly zeroed block
    // while the others receive SODummy.
    const bool reachable = s != 127 && s != 128;
    EXPECT_EQ(instance.p->routines.slot[s], reachable ? &SODummy : nullptr) << "slot " << s;
  }
  uint64_t downCell = 0;
  VwLocalDown(42, &downCell);
  EXPECT_EQ(downCell, 42u);
}

TEST(VwSetUser, StoresBothWords) {
  Instance instance;
  // The two values differ, so swapped words would be noticed, and the all-ones value shows that
  // the upper half of the second word is kept.
  VwSetUser(7, 0xFFFFFFFFFFFFFFFF, instance.p);
  EXPECT_EQ(instance.p->userWord1, 7u);
  EXPECT_EQ(instance.p->userWord2, 0xFFFFFFFFFFFFFFFFu);
}

TEST(VwSaveArea, RoundTripsAndTouchesNothingElse) {
  Instance instance;
  std::vector<uint8_t> pattern(kSaveAreaBytes);
  // Since 7 is odd, 256 neighbouring bytes all have different values (1, 8, 15 and so on, wrapping
  // at 256), so data copied to a shifted position does not match.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 1);
  // The working state is filled with a known byte before either call, so a save or restore that
  // strays into it is caught below.
  std::memset(&instance.p->state, 0x5A, sizeof instance.p->state);
  VwSetData(pattern.data(), instance.p);

  // The 16 extra bytes are a guard: VwGetData must write exactly kSaveAreaBytes and leave them
  // alone.
  std::vector<uint8_t> saved(kSaveAreaBytes + 16, kUnwritten);
  VwGetData(saved.data(), instance.p);
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), saved.begin()));
  for (size_t i = kSaveAreaBytes; i < saved.size(); ++i) EXPECT_EQ(saved[i], kUnwritten);

  const auto* state = reinterpret_cast<const uint8_t*>(&instance.p->state);
  for (size_t i = 0; i < sizeof instance.p->state; ++i) ASSERT_EQ(state[i], 0x5A) << "state byte " << i;
  EXPECT_EQ(instance.p->self, instance.p);

  // Putting back what was taken leaves the instance as it was.
  std::vector<uint8_t> whole(sizeof(VwInstance));
  std::memcpy(whole.data(), instance.p, whole.size());
  VwSetData(saved.data(), instance.p);
  EXPECT_EQ(std::memcmp(whole.data(), instance.p, whole.size()), 0);
}

// A document stream over a small compound document that holds the plan
// storage of every generation and a summary information stream, so that it
// opens under any file id; closed at the end.
std::vector<uint8_t> AnyGenerationPlan() {
  planfixtures::CompoundDocumentWriter writer;
  writer.AddStream("\x05" "SummaryInformation", planfixtures::PlanFixture::DefaultSummaryInformation());
  // The three leading blanks are part of the storage names and must stay.
  for (const char* plan : {"   1", "   19", "   112", "   114"}) writer.AddStorage(plan);
  return writer.Bytes();
}

// The stream belongs to this object, which must not be copied. Tests declare it after the Instance
// and call VwStreamClose before the scope ends, while both are alive; the stream then goes first
// and the instance last.
struct Document {
  explicit Document(const std::string& path = "/home/user/plans/Office move.mpp")
      : stream(planhost::OpenDocumentMemory(AnyGenerationPlan(), path)) {}
  ~Document() { planhost::CloseStream(stream); }
  HostStream* stream;
};

TEST(VwStreamOpen, ClearsTheDocumentButKeepsRoutinesAndUserWords) {
  Instance instance;
  uint64_t cell = 0;
  VwLocalUp(0, &cell, instance.p);
  VwSetSoRtn(kSOSignalEnd, &MarkerRoutine, instance.p);
  VwSetUser(11, 22, instance.p);
  // Stale bytes are spread over what lies ahead of the routine table, as if an earlier document
  // had been there. The routines and user words set above are outside that range and must survive
  // the open.
  std::memset(instance.p, 0x77, offsetof(VwInstance, routines));
  const SoRoutineTable routines = instance.p->routines;

  Document document;
  VwFileInformation information;
  // The fields are checked after the open, so filling them with 0xEE first proves that the open
  // wrote them.
  std::memset(&information, 0xEE, sizeof information);
  ASSERT_EQ(VwStreamOpen(document.stream, 1233, 0, &information, instance.p), 0);

  EXPECT_EQ(information.kind, 122u);
  EXPECT_EQ(information.charset, 0x14b00000u);
  EXPECT_STREQ(information.typeName, "Microsoft Project98") << "every generation reports the first entry's name";
  EXPECT_EQ(std::memcmp(&routines, &instance.p->routines, sizeof routines), 0);
  EXPECT_EQ(instance.p->userWord1, 11u);
  EXPECT_EQ(instance.p->userWord2, 22u);
  EXPECT_EQ(instance.p->save.progress.currentTaskNumber, 0u);
  EXPECT_EQ(instance.p->state.document.fileId, 1233);
  EXPECT_STREQ(instance.p->state.document.fileName, "Office move.mpp");
  VwStreamClose(document.stream, instance.p);
}

TEST(VwStreamOpen, NotesTheFormatOfEachFileId) {
  // The document is the same each time, so the format can only follow from the file id: 1223 and
  // 1225 give 0, the other four give 1.
  const std::pair<uint16_t, uint32_t> cases[] = {{1223, 0}, {1224, 1}, {1225, 0}, {1226, 1}, {1228, 1}, {1233, 1}};
  for (const auto& [fileId, blockTable] : cases) {
    Instance instance;
    Document document;
    VwFileInformation information{};
    ASSERT_EQ(VwStreamOpen(document.stream, fileId, 0, &information, instance.p), 0);
    EXPECT_EQ(instance.p->state.document.blockTableFormat, blockTable) << fileId;
    VwStreamClose(document.stream, instance.p);
  }
}

TEST(VwStreamOpen, FileNameIsEmptyWithoutAPathAndCutWhenTooLong) {
  {
    Instance instance;
    Document document("");
    VwFileInformation information{};
    ASSERT_EQ(VwStreamOpen(document.stream, 1224, 0, &information, instance.p), 0);
    EXPECT_STREQ(instance.p->state.document.fileName, "");
    VwStreamClose(document.stream, instance.p);
  }
  {
    Instance instance;
    // The last path component has 400 characters and is cut to 259, which with the terminating NUL
    // makes 260 bytes.
    Document document("/plans/" + std::string(400, 'n'));
    VwFileInformation information{};
    // Counted once the instance and document exist, so the later comparison covers only what the
    // open and close allocate.
    const int64_t live = PlatformLiveBlocks();
    ASSERT_EQ(VwStreamOpen(document.stream, 1224, 0, &information, instance.p), 0);
    EXPECT_EQ(std::string(instance.p->state.document.fileName), std::string(259, 'n'));
    VwStreamClose(document.stream, instance.p);
    EXPECT_EQ(PlatformLiveBlocks(), live) << "the path from the host is freed";
  }
}

TEST(VwStreamOpen, RefusesAStreamThatIsNotACompoundDocument) {
  const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'a', 'n'};
  HostStream* stream = planhost::OpenDocumentMemory(text, "/tmp/notes.txt");
  Instance instance;
  VwFileInformation information{};
  // A refused open returns 12 instead of 0 and is not followed by VwStreamClose. The host's own
  // stream still has to be closed.
  EXPECT_EQ(VwStreamOpen(stream, 1224, 0, &information, instance.p), 12);
  planhost::CloseStream(stream);
}

TEST(VwStreamRead, ReadsADocumentWithNoRoutineInstalled) {
  Instance instance;
  uint64_t cell = 0;
  // This puts SODummy in the reachable slots, so the document must be read to the end with host
  // callbacks that do nothing.
  VwLocalUp(0, &cell, instance.p);
  Document document;
  VwFileInformation information{};
  ASSERT_EQ(VwStreamOpen(document.stream, 1224, 0, &information, instance.p), 0);
  EXPECT_EQ(VwStreamSection(document.stream, instance.p), 0);
  EXPECT_EQ(VwStreamRead(document.stream, instance.p), 0);
  VwStreamClose(document.stream, instance.p);
  EXPECT_EQ(VwDoSpecial(), 0);
  SODummy();
}

}  // namespace
