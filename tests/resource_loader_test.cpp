// The resource loaders of the block-table generations, on resource tables
// the plan builder writes: the numbering with its gaps, the fixed record in
// both layouts, the variable items of both item forms, the derived values,
// the base-calendar lookups, the second fixed data, and exhausted memory.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "blocks/fixed_index.h"
#include "blocks/meta_streams.h"
#include "blocks/var_index.h"
#include "filter/file_types.h"
#include "filter/vw_instance.h"
#include "fixtures/byte_layout.h"
#include "fixtures/resource_table_writer.h"
#include "fixtures/task_table_writer.h"
#include "platform/heap_test_controls.h"
#include "resources/resource_fixed_layouts.h"
#include "resources/resource_item_types.h"
#include "resources/resource_loader.h"
#include "resources/resource_tables.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/holder_text.h"
#include "tests/support/table_streams.h"

namespace planfilter_test {
namespace {

using planfixtures::CalendarSpec;
using planfixtures::Guid;
using planfixtures::ResourceSpec;
using planfixtures::TaskTablePlan;
using planfixtures::VarItem;

// The full set of generations the shared tests loop over. A test that runs over all four has to
// branch where a generation differs: 2000 stores no row guid or kind flags and uses keyed item
// types, and 2013 has its own fixed layout and reads no flag word.
constexpr uint16_t kBlockTableIds[] = {kFileIdProject2000, kFileIdProject2007, kFileIdProject2010,
                                       kFileIdProject2013};
// The generations that use plain item numbers such as 20 or 299 and carry row guids. Tests with
// literal item numbers loop over this list, because under 2000 the same numbers are not the keys
// of those members.
constexpr uint16_t kIdsWithFixed2[] = {kFileIdProject2007, kFileIdProject2010, kFileIdProject2013};

// Yields only the number a slot stands for. The slot's word is not looked at here, so tests that
// care about it compare `word` separately.
double ValueOf(const Slot& slot) { return Slot::Value(&slot); }

// Every text holder of the record.
std::vector<StringHolder*> HoldersOf(ResourceRecord& r) {
  // One list serves both releasing a loaded row and emptying a poisoned record before it is
  // cleared. A text member added to the record has to be added here too, or its string is not
  // released between rows.
  std::vector<StringHolder*> holders = {&r.name,     &r.text2,     &r.text3,   &r.text10,  &r.linkText,
                                        &r.linkAddress, &r.linkSubAddress, &r.text35, &r.notesText, &r.unitLabel,
                                        &r.text311,  &r.text801,   &r.text252};
  // The loop variable must stay a reference: the list holds addresses inside the caller's record,
  // and addresses of loop copies would dangle as soon as the loop moved on.
  for (StringHolder& text : r.texts) holders.push_back(&text);
  return holders;
}

// One loaded row: what the loader returned, the record's values and its
// texts (the holders are released once the row is captured).
struct LoadedRow {
  // The loader's return value, which is the row's number; 0xFFFFFFFF ends the walk and is never
  // stored here.
  uint32_t returned = 0;
  // A byte copy of the record, string holders included. The originals are released right after the
  // capture, so tests take text from the members below and use this copy for numbers, stamps and
  // flags only.
  std::unique_ptr<ResourceRecord> record = std::make_unique<ResourceRecord>();
  std::map<const char*, std::u16string> texts;
  // Indexed by the number in the text's name, not from zero: Text1 is at 1 and Text30 at 30, hence
  // 31 entries. The number, cost and duration arrays of the record count from zero instead, so
  // cost 1 is `costs[0]`.
  std::array<std::u16string, 31> customTexts;
  // Taken from the resource tables' state, since the record itself has no member for it.
  std::u16string baseCalendarName;
  // The copy of the row's guid that the loader keeps outside the record, in `rowGuids.third`.
  RecordGuid thirdGuid{};
  // Byte positions in "Var2Data", the end exclusive. The resource loader leaves them in the task
  // tables' state, so they are captured with the row before the next load can change them.
  uint32_t notesStart = 0, notesEnd = 0;
};

// The streams the readings below install, by path.
PlanStreamReaders::Slots ResourceTableSlots() {
  // Each path is paired with the member of StreamSlots that receives its reader. Tests that alter
  // or erase a stream name it by exactly these paths.
  return {
      {"TBkndRsc/FixedMeta", &StreamSlots::resourceFixedMeta},   {"TBkndRsc/FixedData", &StreamSlots::resourceFixedData},
      {"TBkndRsc/VarMeta", &StreamSlots::resourceVarMeta},       {"TBkndRsc/Var2Data", &StreamSlots::resourceVar2Data},
      {"TBkndRsc/Fixed2Meta", &StreamSlots::resourceFixed2Meta}, {"TBkndRsc/Fixed2Data", &StreamSlots::resourceFixed2Data},
      {"TBkndCal/FixedMeta", &StreamSlots::calendarFixedMeta},   {"TBkndCal/FixedData", &StreamSlots::calendarFixedData},
      {"TBkndCal/VarMeta", &StreamSlots::calendarVarMeta},       {"TBkndCal/Var2Data", &StreamSlots::calendarVar2Data},
  };
}

using Streams = std::map<std::string, std::vector<uint8_t>>;

// The resource streams of a plan under an instance of its generation,
// indexed as the resource section indexes them, read row by row as section
// sequencing reads them.
class ResourceReading {
 public:
  // For plans read just as the builder writes them. Tests that damage or extend bytes call
  // Streams() themselves, change the result and use the other constructor.
  explicit ResourceReading(const TaskTablePlan& plan) : ResourceReading(plan.fileId, plan.Streams()) {}
  // Takes the file id apart from the streams because altered streams no longer belong to a plan
  // object. The id picks the traits, and through them the table shapes, the item form and the row
  // loader.
  ResourceReading(uint16_t fileId, const Streams& planStreams)
      : host_(fileId), readers_(host_.get(), planStreams, ResourceTableSlots()) {
    VwInstance* in = host_.get();
    // Has to be set before the index is built, since DocumentGeneration is asked for the table
    // shape in the very next call.
    in->state.document.generation = &GenerationTraitsOf(fileId);
    StreamSlots& s = in->state.streams;
    // The fixed index comes first and finds the rows through "FixedMeta" and "FixedData"; the
    // variable index is then built into the same index object. `resourceBuilt` receives the
    // outcome of the first step.
    FixedIndex::Build(&in->state.indexes.resource, s.resourceFixedMeta.reader, s.resourceFixedData.reader,
                      *DocumentGeneration(in->state.document).fixedMeta->resources, &in->state.indexes.resourceBuilt,
                      in);
    // A plan without a "VarMeta" stream leaves the reader null, and the rows are then read from
    // the fixed index alone.
    if (s.resourceVarMeta.reader != nullptr)
      VarIndex::Build(&in->state.indexes.resource, kTableResources, s.resourceVarMeta.reader, in);
  }
  // The body runs while host_ and readers_ still exist, so everything the loaders hung on the
  // instance can be given back through it. The strings go first, then the lookup tables, then the
  // index that the rows were read by.
  ~ResourceReading() {
    VwInstance* in = host_.get();
    ReleaseRowStrings();
    ReleaseResourceTables(in);
    FixedIndex::Release(&in->state.indexes.resource);
  }
  // A copy would refer to the same index and tables and release them a second time.
  ResourceReading(const ResourceReading&) = delete;
  ResourceReading& operator=(const ResourceReading&) = delete;

  VwInstance* instance() const { return host_.get(); }
  // The abort codes the instance reported, in order. Tests compare the whole vector, so a damage
  // code reported twice fails just as one not reported does.
  const std::vector<uint32_t>& aborts() const { return host_.aborts(); }

  // Runs the load protocol: clear the record, load, capture, release the strings, store the row
  // number. The limit turns a walk that never ends into a wrong row count instead of a hanging
  // test. A second call on the same reading would go on from the stored row, not from the start.
  std::vector<LoadedRow> Rows(size_t limit = 1000) {
    VwInstance* in = instance();
    // The 2013 traits name a separate row loader. The choice follows `rowLoaders` and not the file
    // id, so the test takes the same path as the generation's own description.
    const bool rows2013 = DocumentGeneration(in->state.document).rowLoaders == RowLoaders::kProject2013;
    std::vector<LoadedRow> rows;
    while (rows.size() < limit) {
      // The loader sets only what the row supplies, so a value of the row before would otherwise
      // show up in a row that lacks it. Gap rows depend on this too: they are expected to be
      // empty.
      ClearResourceRecord(in);
      const uint32_t returned = rows2013 ? LoadResourceRow1233(in) : LoadResourceRow(in);
      // The end marker brings no row, so nothing is captured for it.
      if (returned == 0xFFFFFFFF) break;
      // Capture reads the texts through the live holders, so it has to come before the release on
      // the next line.
      rows.push_back(Capture(returned));
      ReleaseRowStrings();
      // The next load continues after this number. With rows 1, 2 and 4 the stored values run 1,
      // 2, 3, 4, the 3 coming from the empty record for the gap; without the store each load would
      // start from the same place.
      in->save.progress.currentResourceRow = returned;
    }
    // Leaves the record empty after the load that found the end, so the destructor's release meets
    // cleared holders.
    ClearResourceRecord(in);
    return rows;
  }

 private:
  // Runs after each captured row and again from the destructor, so it regularly meets holders that
  // are already empty. The base calendar's name is released separately because it lives in the
  // resource tables and HoldersOf does not list it.
  void ReleaseRowStrings() {
    for (StringHolder* holder : HoldersOf(instance()->state.resourceRecord)) ReleaseStringHolder(holder);
    ReleaseStringHolder(&instance()->state.resourceTables.baseCalendarName);
  }

  // Gathers one row from the four places the loader writes to: the record, the resource tables,
  // the row guids and the notes range in the task tables. It only reads the instance; releasing is
  // left to Rows.
  LoadedRow Capture(uint32_t returned) const {
    ResourceRecord& record = instance()->state.resourceRecord;
    LoadedRow row;
    row.returned = returned;
    // Copies the bytes without taking ownership of the strings, so the record in the instance
    // stays the one whose holders are released.
    std::memcpy(row.record.get(), &record, sizeof record);
    // The names used as keys here are the ones tests pass to `texts.at`, which throws for a name
    // that is not in the table. The notes text has no entry; notes are checked through their byte
    // range instead.
    const std::pair<const char*, const StringHolder*> texts[] = {
        {"name", &record.name},         {"text2", &record.text2},
        {"text3", &record.text3},       {"text10", &record.text10},
        {"text35", &record.text35},     {"unitLabel", &record.unitLabel},
        {"text311", &record.text311},   {"text801", &record.text801},
        {"text252", &record.text252},   {"linkText", &record.linkText},
        {"linkAddress", &record.linkAddress}, {"linkSubAddress", &record.linkSubAddress},
    };
    for (const auto& [name, holder] : texts) row.texts[name] = TextOf(*holder);
    // The array's own size bounds the loop, and entry 0 is copied as well so that the indexes stay
    // equal to the text numbers.
    for (size_t i = 0; i < row.customTexts.size(); ++i) row.customTexts[i] = TextOf(record.texts[i]);
    row.baseCalendarName = TextOf(instance()->state.resourceTables.baseCalendarName);
    row.thirdGuid = instance()->state.rowGuids.third;
    row.notesStart = instance()->state.taskTables.notesStart;
    row.notesEnd = instance()->state.taskTables.notesEnd;
    return row;
  }

  // Declared before readers_ because the readers are constructed on this instance; members are
  // destroyed in reverse order, so the readers go first.
  HostedInstance host_;
  PlanStreamReaders readers_;
};

// Rows get the numbers 1, 2, 3 in list order unless a spec sets `rowNumber` itself, as the
// numbering tests do.
TaskTablePlan PlanOf(uint16_t fileId, std::vector<ResourceSpec> resources) {
  TaskTablePlan plan{.fileId = fileId};
  plan.resources = std::move(resources);
  return plan;
}

// An empty name leaves `spec.name` unset, so no name item is written at all. Tests that count the
// items in the stream or place the name under another key rely on that.
ResourceSpec Resource(uint32_t uniqueId, std::u16string name = u"") {
  ResourceSpec spec{.uniqueId = uniqueId};
  if (!name.empty()) spec.name = std::move(name);
  return spec;
}

// Tells whether item types are keyed (2000) or plain numbers. ResourceItemType needs the form to
// turn a member into the type to write.
VarMetaForm FormOf(uint16_t fileId) { return GenerationTraitsOf(fileId).varMeta; }

// ---------------------------------------------------------------------------

TEST(ResourceRecordClear, DaysStartAbsentTheOtherMembersZero) {
  // Poisons the memory first, so that a byte the clearing skips keeps 0x5A and is caught; on a
  // fresh instance that is zero already, the test would prove nothing.
  HostedInstance host;
  VwInstance* in = host.get();
  std::memset(&in->state.resourceRecord, 0x5A, sizeof in->state.resourceRecord);
  std::memset(&in->state.rowGuids.third, 0x5A, sizeof in->state.rowGuids.third);
  // The pattern is no valid string pointer, so the holders are emptied before anything can treat
  // them as owning text.
  for (StringHolder* holder : HoldersOf(in->state.resourceRecord)) *holder = {};
  ClearResourceRecord(in);
  ResourceRecord& r = in->state.resourceRecord;
  EXPECT_EQ(r.day32, kAbsentCode);
  EXPECT_EQ(r.day33, kAbsentCode);
  // Each of the three arrays holds ten days, one per numbered member, and every entry must start
  // absent rather than zero.
  for (const uint16_t* days : {r.daysC, r.daysA, r.daysB})
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(days[i], kAbsentCode);
  // Everything else is zero: blank out the absent days and compare.
  ResourceRecord copy = r;
  // A member that starts as absent has to be blanked here as well as checked above; otherwise the
  // byte count below reports it as not cleared.
  copy.day32 = copy.day33 = 0;
  for (uint16_t* days : {copy.daysC, copy.daysA, copy.daysB}) std::memset(days, 0, 10 * sizeof(uint16_t));
  const auto* bytes = reinterpret_cast<const uint8_t*>(&copy);
  // Counts zero bytes over the whole record instead of naming members, so a new member that the
  // clearing forgets fails here without any change to the test.
  EXPECT_EQ(std::count(bytes, bytes + sizeof copy, 0), static_cast<std::ptrdiff_t>(sizeof copy));
  const RecordGuid& guid = in->state.rowGuids.third;
  // The bitwise or is zero only if every group is zero, so one comparison covers the whole guid.
  EXPECT_EQ(guid.group1 | guid.group2 | guid.group3 | guid.group4 | guid.group5High | guid.group5Low, 0u);
}

// ---------------------------------------------------------------------------
// The numbering.

struct Numbered {
  // The three things that tell a numbered row from a gap. A gap in front of row 4 reads {3, true,
  // 0}: it has a number of its own, the blank mark and no unique id.
  uint32_t returned;
  bool blank;
  uint32_t uniqueId;  // 0 for a gap
  // Lets a test compare whole vectors, so that a surplus or lacking row fails as clearly as a
  // wrong one.
  bool operator==(const Numbered&) const = default;
};
// GoogleTest prints mismatched values with this operator; row 3 as a gap appears as "{3 blank uid
// 0}".
std::ostream& operator<<(std::ostream& out, const Numbered& n) {
  return out << "{" << n.returned << (n.blank ? " blank" : "") << " uid " << n.uniqueId << "}";
}

// Sets the number explicitly, so the plan can hold gaps, a row 0 or numbers far apart. The name is
// the same for each row because only the unique id tells them apart here.
ResourceSpec NumberedResource(uint32_t uniqueId, uint32_t rowNumber) {
  ResourceSpec spec = Resource(uniqueId, u"R");
  spec.rowNumber = rowNumber;
  return spec;
}

// Covers what the loader does when the stored row numbers do not simply count up from 1. The
// expected lists hold each record the walk returns, blank ones included, so they also fix where it
// stops.
TEST(ResourceNumbering, GapsComeAsEmptyRecordsAndTheWalkAlwaysEnds) {
  struct Case {
    const char* name;
    std::vector<ResourceSpec> resources;
    std::vector<Numbered> expected;
  };
  // The number 0xFFFFFFFF is also the value that ends the walk, so a row stored under it can never
  // be returned by its own number. It yields a single blank row 3 after rows 1 and 2, not billions
  // of gap rows, and the walk ends there.
  const std::vector<Case> cases = {
      {"rows 1, 2, 4", {NumberedResource(11, 1), NumberedResource(12, 2), NumberedResource(14, 4)},
       {{1, false, 11}, {2, false, 12}, {3, true, 0}, {4, false, 14}}},
      {"first row numbered 2", {NumberedResource(12, 2), NumberedResource(13, 3)}, {{1, true, 0}, {2, false, 12}, {3, false, 13}}},
      {"a row 0 at the head is passed over", {NumberedResource(10, 0), NumberedResource(11, 1)}, {{1, false, 11}}},
      {"a row numbered 0xFFFFFFFF is one empty record", {NumberedResource(11, 1), NumberedResource(12, 2), NumberedResource(19, 0xFFFFFFFF)},
       {{1, false, 11}, {2, false, 12}, {3, true, 0}}},
      // Two rows cannot be numbered 1000 apart: no gap runs past the items
      // "FixedMeta" holds, and the row comes under its own number.
      {"a number beyond every item", {NumberedResource(11, 1), NumberedResource(12, 1000), NumberedResource(13, 1001)},
       {{1, false, 11}, {1000, false, 12}, {1001, false, 13}}},
  };
  for (uint16_t fileId : kBlockTableIds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(fileId));
      ResourceReading reading(PlanOf(fileId, c.resources));
      std::vector<Numbered> numbering;
      for (const LoadedRow& row : reading.Rows())
        numbering.push_back({row.returned, row.record->blankRow != 0, row.record->uniqueId});
      // Comparing the whole list also catches a walk that does not stop: Rows would then return
      // 1000 entries.
      EXPECT_EQ(numbering, c.expected);
    }
  }
}

// The first row sets just the tested bit in each flag word and the second sets each bit but that
// one, so a loader that tests the wrong bit, or the whole word, fails on one of them.
TEST(ResourceNumbering, IndexFlagsAreCopiedIntoTheRecord) {
  for (uint16_t fileId : kBlockTableIds) {
    SCOPED_TRACE(fileId);
    ResourceSpec flagged = Resource(1, u"A");
    flagged.flags1 = 0x1000;
    flagged.flags2 = 0x4000;
    ResourceSpec other = Resource(2, u"B");
    other.flags1 = ~0x1000u;
    other.flags2 = static_cast<uint16_t>(~0x4000u);
    ResourceReading reading(PlanOf(fileId, {flagged, other}));
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 2u);
    // The two flags are stored differently. Bit 12 (0x1000) becomes a plain 1, while bit 14
    // (0x4000) is moved to bit 19 and reads 0x80000, so it must not be compared with 1.
    EXPECT_EQ(rows[0].record->indexFlag12, 1);
    EXPECT_EQ(rows[0].record->indexFlag14, 0x80000u);
    EXPECT_EQ(rows[1].record->indexFlag12, 0);
    EXPECT_EQ(rows[1].record->indexFlag14, 0u);
  }
}

// Flag1..Flag20 are bits of the word at byte 28 of the row's "FixedMeta"
// item, as the real plans hold them: Flag10 in bit 5, Flag1..Flag9 in bits
// 6..14, Flag11..Flag20 in bits 15..24; the bits below are no flags. The
// 2013 items keep other bits there, and no flag is read from them.
TEST(ResourceNumbering, FlagsComeFromTheItemsFlagWord) {
  struct Case {
    uint32_t word;
    uint32_t flags;  // Flag k in bit k - 1
  };
  // The single-bit cases sit on the edges of the three runs, where a wrong shift or mask shows
  // first. The last word has bits 5 to 24 set and must give twenty ones.
  const Case cases[] = {
      {0x40, 1u << 0},           // Flag1
      {0x4000, 1u << 8},         // Flag9
      {0x20, 1u << 9},           // Flag10
      {0x8000, 1u << 10},        // Flag11
      {0x1000000, 1u << 19},     // Flag20
      {0x1F, 0},                 // no flags
      {0xFE000000, 0},           // nor above Flag20
      {0x1FFFFE0, 0xFFFFF},      // all twenty
  };
  for (uint16_t fileId : kBlockTableIds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(fileId) + ", word " + std::to_string(c.word));
      Streams streams = PlanOf(fileId, {Resource(1, u"A")}).Streams();
      const FixedTableShape& shape = *GenerationTraitsOf(fileId).fixedMeta->resources;
      // Overwrites the flag word in the finished stream. The plan has one row, so its item is the
      // first one, and the generation's shape says where that begins.
      planfixtures::PutU32(streams["TBkndRsc/FixedMeta"], shape.firstItemOffset + 28, c.word);
      ResourceReading reading(fileId, streams);
      const std::vector<LoadedRow> rows = reading.Rows();
      ASSERT_EQ(rows.size(), 1u);
      // The 2013 run writes the same bits and expects zero, which proves that the word is ignored
      // there and not merely absent.
      EXPECT_EQ(rows[0].record->flags, fileId == kFileIdProject2013 ? 0u : c.flags);
    }
  }
}

// ---------------------------------------------------------------------------
// The fixed record.

// The doubles of the fixed record: where a test plan writes each, where
// the loader puts it, and its place in the layout.
using FixedValues = planfixtures::ResourceFixedValues;
// Ties together three members of the same name in three types, so that one loop can write a value,
// find where it lies and check where it arrived.
struct FixedDouble {
  double FixedValues::*written;
  Slot ResourceRecord::*loaded;
  uint16_t ResourceFixedShape::*offset;
};
#define PLANFILTER_FIXED_DOUBLE(member) \
  FixedDouble { &FixedValues::member, &ResourceRecord::member, &ResourceFixedShape::member }
// The order of this table is part of the tests: WithDistinctFixedValues numbers the members in it,
// and the checks count up in step. Starting at 1.5, rateA gets 1.5, field16Value 7.5, field24Value
// 13.5 and field234Value 20.5. Entries may be moved or added, but only in this one place.
const FixedDouble kFixedDoubles[] = {
    PLANFILTER_FIXED_DOUBLE(rateA),         PLANFILTER_FIXED_DOUBLE(rateB),
    PLANFILTER_FIXED_DOUBLE(field3Value),   PLANFILTER_FIXED_DOUBLE(field6Value),
    PLANFILTER_FIXED_DOUBLE(field13Value),  PLANFILTER_FIXED_DOUBLE(field14Value),
    PLANFILTER_FIXED_DOUBLE(field16Value),  PLANFILTER_FIXED_DOUBLE(field17Value),
    PLANFILTER_FIXED_DOUBLE(field18Value),  PLANFILTER_FIXED_DOUBLE(field19Value),
    PLANFILTER_FIXED_DOUBLE(field20Value),  PLANFILTER_FIXED_DOUBLE(field21Value),
    PLANFILTER_FIXED_DOUBLE(field24Value),  PLANFILTER_FIXED_DOUBLE(field25Value),
    PLANFILTER_FIXED_DOUBLE(field26Value),  PLANFILTER_FIXED_DOUBLE(field27Value),
    PLANFILTER_FIXED_DOUBLE(field28Value),  PLANFILTER_FIXED_DOUBLE(field29Value),
    PLANFILTER_FIXED_DOUBLE(field31Value),  PLANFILTER_FIXED_DOUBLE(field234Value),
};
#undef PLANFILTER_FIXED_DOUBLE

// Distinct values, so that a member read from a neighbour's place shows:
// the doubles count up from first.
ResourceSpec WithDistinctFixedValues(ResourceSpec spec, double first) {
  for (const FixedDouble& member : kFixedDoubles) spec.fixed.*member.written = first++;
  spec.fixed.kindCode = 0xA1;
  spec.fixed.nonWorkKind = 0xB2;
  spec.fixed.calendarId = 0x12345678;
  // A stamp is written as time, then day: 301 is expected in `time32` and 9001 in `day32`.
  spec.fixed.stamp32 = {301, 9001};
  spec.fixed.stamp33 = {302, 9002};
  return spec;
}

TEST(ResourceFixedRecord, EveryMemberComesFromItsPlaceInBothLayouts) {
  for (uint16_t fileId : kBlockTableIds) {
    SCOPED_TRACE(fileId);
    const bool layout2013 = fileId == kFileIdProject2013;
    const ResourceSpec spec = WithDistinctFixedValues(Resource(7, u"Crane"), 1.5);
    ResourceReading reading(PlanOf(fileId, {spec}));
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 1u);
    const ResourceRecord& r = *rows[0].record;
    EXPECT_EQ(r.rowNumber, 1u);
    EXPECT_EQ(r.uniqueId, 7u);
    // Starts again at the value given to the first member and must advance for each entry, even
    // for the two that 2013 leaves out, or all later expectations would be off by one.
    double value = 1.5;
    for (const FixedDouble& member : kFixedDoubles) {
      const auto out = member.loaded;
      const double expected = value++;
      // The 2013 layout keeps neither: its items supply them.
      const bool fromItems = out == &ResourceRecord::field16Value || out == &ResourceRecord::field24Value;
      EXPECT_EQ(ValueOf(r.*out), layout2013 && fromItems ? 0.0 : expected);
      // A double read from the record must leave the slot's word at zero; ValueOf alone would not
      // show a stray one.
      EXPECT_EQ((r.*out).word, 0u);
    }
    EXPECT_EQ(r.kindCode, 0xA1);
    EXPECT_EQ(r.nonWorkKind, 0xB2);
    EXPECT_EQ(r.calendarId, 0x12345678u);
    EXPECT_EQ(r.time32, 301);
    EXPECT_EQ(r.day32, 9001);
    EXPECT_EQ(r.time33, 302);
    EXPECT_EQ(r.day33, 9002);
    EXPECT_EQ(rows[0].texts.at("name"), u"Crane");
  }
}

// A record may be cut by the next record or by the end of the stream:
// what does not lie within the row's own record is not read, in the shape
// its size selects, and a size the application does not write is reported
// as damage, once per such row. Rows: a cut one, a whole one, and a cut one
// at the end.
TEST(ResourceFixedRecord, MembersPastTheRowsOwnRecordAreNotRead) {
  struct Case {
    uint16_t fileId;
    uint16_t firstBytes, lastBytes;
  };
  // The sizes cover both accepted ones (188 and 172), sizes cut inside the record, and two that
  // depend on the layout: 180 is damage in 2007, while 200 is accepted in 2013, where anything
  // above 172 is.
  const Case cases[] = {
      {kFileIdProject2007, 172, 100}, {kFileIdProject2000, 172, 188}, {kFileIdProject2010, 188, 27},
      {kFileIdProject2013, 150, 60},  {kFileIdProject2007, 180, 172}, {kFileIdProject2013, 172, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileId) + ": " + std::to_string(c.firstBytes) + ", " + std::to_string(c.lastBytes));
    const ResourceFixedLayout layout = GenerationTraitsOf(c.fileId).resourceLayout;
    // Each row has its own range: 1.5 to 20.5, 101.5 to 120.5 and 201.5 to 220.5. If the loader
    // read past a cut record into the next one, a value from the wrong range would appear where 0
    // is expected.
    std::vector<ResourceSpec> specs = {WithDistinctFixedValues(Resource(1, u"A"), 1.5),
                                       WithDistinctFixedValues(Resource(2, u"B"), 101.5),
                                       WithDistinctFixedValues(Resource(3, u"C"), 201.5)};
    specs[0].recordBytes = c.firstBytes;
    specs[2].recordBytes = c.lastBytes;
    ResourceReading reading(PlanOf(c.fileId, specs));
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 3u);
    // The middle row has no `recordBytes` of its own and so has the full size of its layout.
    const uint16_t sizes[] = {c.firstBytes, ResourceFixedShapeOf(layout).recordBytes, c.lastBytes};
    for (size_t k = 0; k < rows.size(); ++k) {
      SCOPED_TRACE("row " + std::to_string(k + 1));
      // The size selects the shape as well as the limit: in the older layouts a 172-byte record
      // has its members at other offsets than a 188-byte one, so offsets must not be taken from
      // the layout alone.
      const ResourceFixedShape& shape = ResourceFixedShapeOf(layout, sizes[k]);
      const ResourceRecord& r = *rows[k].record;
      // The end may touch the limit: an 8-byte member at 164 fits a 172-byte record exactly, and
      // one at 165 would not.
      const auto fits = [&](uint32_t offset, uint32_t width) { return offset + width <= sizes[k]; };
      EXPECT_EQ(r.uniqueId, k + 1);
      // The name is a variable item, so it must arrive however short the fixed record is.
      EXPECT_EQ(rows[k].texts.at("name"), std::u16string(1, static_cast<char16_t>(u'A' + k)));
      double value = 1.5 + 100.0 * static_cast<double>(k);
      for (const FixedDouble& member : kFixedDoubles) {
        const uint16_t offset = shape.*member.offset;
        // Advances also for members that are not read, because the plan numbered those as well.
        const double written = value++;
        // The marker for a member that the shape lacks is not an offset, so it is ruled out before
        // the range is tested.
        const bool read = offset != kNoResourceMember && fits(offset, 8);
        EXPECT_EQ(ValueOf(r.*member.loaded), read ? written : 0.0) << "at " << offset;
      }
      EXPECT_EQ(r.kindCode, fits(shape.kindCode, 1) ? 0xA1 : 0);
      EXPECT_EQ(r.nonWorkKind, fits(shape.nonWorkKind, 1) ? 0xB2 : 0);
      EXPECT_EQ(r.calendarId, fits(shape.calendarId, 4) ? 0x12345678u : 0u);
      EXPECT_EQ(r.time32, fits(shape.stamp32, 2) ? 301 : 0);
      // Time and day are two separate 16-bit values, so a cut between them gives the time without
      // the day. An unread day stays absent, as the clearing left it, while an unread time is
      // zero.
      EXPECT_EQ(r.day32, fits(shape.stamp32 + 2u, 2) ? 9001 : kAbsentCode);
      EXPECT_EQ(r.time33, fits(shape.stamp33, 2) ? 302 : 0);
      EXPECT_EQ(r.day33, fits(shape.stamp33 + 2u, 2) ? 9002 : kAbsentCode);
    }
    // The sizes accepted without a report; the last condition holds for the 2013 layout alone.
    const auto known = [&](uint16_t bytes) {
      return bytes == 188 || bytes == 172 || (layout == ResourceFixedLayout::kProject2013 && bytes > 172);
    };
    const size_t damaged = (known(c.firstBytes) ? 0 : 1) + (known(c.lastBytes) ? 0 : 1);
    // Expects one code per damaged row and none for the whole middle row. The 2013 case with 150
    // and 60 bytes gives two, 2010 with 188 and 27 gives one, and 2000 with 172 and 188 gives
    // none.
    EXPECT_EQ(reading.aborts(), std::vector<uint32_t>(damaged, kAbortDamagedData));
  }
}

// The 2013 and later versions write the older layout's records in 172
// bytes: the layout without its two budgeted values (at 68 and 148), each
// later member 8 or 16 bytes up, as in these real records (2013, 1226):
// Remaining Work at 84, Regular Work at 92, Peak at 116. Items 15 and 17
// supply the two values, and the differences come after them.
TEST(ResourceFixedRecord, A172ByteRecordOfTheOlderLayoutIsReadInItsCompactShape) {
  struct Member {
    uint16_t offset;
    Slot ResourceRecord::*loaded;
  };
  // Offsets are written out here rather than taken from the loader's shape, so the test checks
  // that shape instead of repeating it. Eighteen doubles follow one another from 28 to 164, the
  // last ending at byte 172.
  const Member members[] = {
      {28, &ResourceRecord::rateA},         {36, &ResourceRecord::rateB},
      {44, &ResourceRecord::field3Value},   {52, &ResourceRecord::field13Value},
      {60, &ResourceRecord::field25Value},  {68, &ResourceRecord::field27Value},
      {76, &ResourceRecord::field6Value},   {84, &ResourceRecord::field26Value},
      {92, &ResourceRecord::field31Value},  {100, &ResourceRecord::field28Value},
      {108, &ResourceRecord::field29Value}, {116, &ResourceRecord::field234Value},
      {124, &ResourceRecord::field17Value}, {132, &ResourceRecord::field14Value},
      {140, &ResourceRecord::field18Value}, {148, &ResourceRecord::field19Value},
      {156, &ResourceRecord::field20Value}, {164, &ResourceRecord::field21Value},
  };
  for (uint16_t fileId : {kFileIdProject2000, kFileIdProject2007, kFileIdProject2010}) {
    for (const bool items : {false, true}) {
      SCOPED_TRACE(std::to_string(fileId) + (items ? " with items 15 and 17" : ""));
      // The record is built by hand because the builder's own record has the full layout. Its
      // unique id and row number must agree with the spec, which still supplies the items and the
      // index entry.
      std::vector<uint8_t> bytes(172, 0);
      planfixtures::PutU32(bytes, 0, 9);  // unique id
      planfixtures::PutU32(bytes, 4, 1);  // row
      double value = 1;
      // Values count up from 1 in table order, which makes field13Value 4 and field14Value 14, the
      // two numbers the differences below start from.
      for (const Member& m : members) planfixtures::PutF64(bytes, m.offset, value++);
      ResourceSpec spec = Resource(9, u"A");
      spec.rawRecord = bytes;
      // The 2000 generation gets no such items, and `fromItems` further down repeats the
      // condition; the two have to be changed together.
      if (items && fileId != kFileIdProject2000) {
        const VarMetaForm form = FormOf(fileId);
        spec.extraItems = {VarItem::F64(ResourceItemType(form, ResourceItem::kField24), 0.5),
                           VarItem::F64(ResourceItemType(form, ResourceItem::kField16), 0.25)};
      }
      // The second row makes the first record end at byte 172 through the start of the next record
      // and not through the end of the stream.
      ResourceReading reading(PlanOf(fileId, {spec, Resource(10, u"B")}));
      const std::vector<LoadedRow> rows = reading.Rows();
      ASSERT_EQ(rows.size(), 2u);
      const ResourceRecord& r = *rows[0].record;
      value = 1;
      for (const Member& m : members) EXPECT_EQ(ValueOf(r.*m.loaded), value++) << "at " << m.offset;
      const bool fromItems = items && fileId != kFileIdProject2000;
      EXPECT_EQ(ValueOf(r.field24Value), fromItems ? 0.5 : 0.0);
      EXPECT_EQ(ValueOf(r.field16Value), fromItems ? 0.25 : 0.0);
      // With the items the results are 3.5 and 13.75, so in the compact shape the differences have
      // to be formed after the items are applied. The full record of the same generations does it
      // the other way round, as the test of the differences shows.
      EXPECT_EQ(ValueOf(r.field30Value), 4 - (fromItems ? 0.5 : 0.0));    // 13 - 24
      EXPECT_EQ(ValueOf(r.field22Value), 14 - (fromItems ? 0.25 : 0.0));  // 14 - 16
    }
  }
}

// The part is field 25 and the whole is field 13. The fraction is cut off and not rounded, in
// either sign.
TEST(ResourceFixedRecord, PercentOfWorkIsTruncatedAndZeroWithoutAWhole) {
  struct Case {
    double part, whole;
    uint32_t percent;
  };
  // 2.5 of 3 is 83.33 and gives 83. A negative share is kept as a signed value in the unsigned
  // member, so -83 reads 0xFFFFFFAD. A whole of zero gives 0 without a division, and a quotient
  // that no 32-bit integer can hold gives 0x80000000.
  const Case cases[] = {
      {2.5, 3.0, 83},
      {3.0, 3.0, 100},
      {1.0, 0.0, 0},
      {-2.5, 3.0, static_cast<uint32_t>(-83)},
      {1e300, 1e-300, 0x80000000u},  // past 32 bits: the integer indefinite
  };
  for (uint16_t fileId : {kFileIdProject2007, kFileIdProject2013}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.part) + " of " + std::to_string(c.whole));
      ResourceSpec spec = Resource(1, u"A");
      spec.fixed.field25Value = c.part;
      spec.fixed.field13Value = c.whole;
      ResourceReading reading(PlanOf(fileId, {spec}));
      const std::vector<LoadedRow> rows = reading.Rows();
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].record->percentOfWork, c.percent);
    }
  }
}

// Field 30 is 13 - 24 and field 22 is 14 - 16: from the fixed record before
// the items in the older layouts (items 15 and 17 replace 24 and 16 but not
// the differences), from the items in 2013.
TEST(ResourceFixedRecord, TheDifferencesComeFromTheRecordOrFromTheItems) {
  struct Case {
    uint16_t fileId;
    bool items;
    double field24, field16, field30, field22;
  };
  // Record: 13 = 10, 24 = 4, 14 = 20, 16 = 5; items: 15 = 1, 17 = 2.
  const Case cases[] = {
      {kFileIdProject2007, false, 4, 5, 6, 15},  {kFileIdProject2007, true, 1, 2, 6, 15},
      {kFileIdProject2010, true, 1, 2, 6, 15},   {kFileIdProject2013, false, 0, 0, 10, 20},
      {kFileIdProject2013, true, 1, 2, 9, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileId) + (c.items ? " with items" : ""));
    ResourceSpec spec = Resource(3, u"A");
    spec.fixed.field13Value = 10;
    spec.fixed.field24Value = 4;
    spec.fixed.field14Value = 20;
    spec.fixed.field16Value = 5;
    if (c.items) {
      const VarMetaForm form = FormOf(c.fileId);
      // The cases differ only in whether these two items exist; the fixed values are written in
      // all of them, so an item that wrongly fails to replace one shows as 4 or 5.
      spec.extraItems = {VarItem::F64(ResourceItemType(form, ResourceItem::kField24), 1),
                         VarItem::F64(ResourceItemType(form, ResourceItem::kField16), 2)};
    }
    ResourceReading reading(PlanOf(c.fileId, {spec}));
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 1u);
    const ResourceRecord& r = *rows[0].record;
    EXPECT_EQ(ValueOf(r.field24Value), c.field24);
    EXPECT_EQ(ValueOf(r.field16Value), c.field16);
    EXPECT_EQ(ValueOf(r.field30Value), c.field30);
    EXPECT_EQ(ValueOf(r.field22Value), c.field22);
    // Computed slots must have a zero word just like those read from the record.
    EXPECT_EQ(r.field30Value.word | r.field22Value.word, 0u);
  }
}

// ---------------------------------------------------------------------------
// Variable items.

struct ItemCase {
  // One item to write and the check to run on the row that owns it. The check receives the
  // captured row, so it can look at the texts and at the record.
  const char* name;
  VarItem item;
  std::function<void(const LoadedRow&)> check;
};

// Loads three rows and checks the middle one, whose items are neither the first nor the last in
// the stream. The third row's name proves that reading goes on correctly after the tested item,
// and the empty abort list that even an unknown type is not taken for damage.
void CheckItems(uint16_t fileId, const std::vector<ItemCase>& cases) {
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(fileId));
    ResourceSpec spec = Resource(5, u"Owner");
    spec.extraItems = {c.item};
    // Another row's items on both sides, which the row must not take.
    ResourceSpec before = Resource(4, u"Before");
    before.extraItems = {c.item};
    ResourceSpec after = Resource(6, u"After");
    ResourceReading reading(PlanOf(fileId, {before, spec, after}));
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 3u);
    c.check(rows[1]);
    EXPECT_EQ(rows[2].texts.at("name"), u"After");
    EXPECT_TRUE(reading.aborts().empty());
  }
}

// The item numbers of one group are not contiguous: Text5 is 32 but Text6 is 97, number 5 is 116
// but number 6 is 205, and cost 3 is 125 but cost 4 is 166. The cases sit on both sides of such
// jumps, where a wrong base number would fill the neighbouring member.
TEST(ResourceVarItems, EachItemGroupFillsItsMembers) {
  // Fills the first word of the items whose day is in the second one, so that a loader reading the
  // wrong word gets 0x1111 instead of the day.
  constexpr uint16_t kFirstWord = 0x1111;
  // The entry count is a division that drops the rest: 40 bytes hold three entries of 12 and four
  // bytes over. A keyed value counts only with its marker, so the bare number under type 281
  // leaves the member at zero.
  const std::vector<ItemCase> cases = {
      {"text 2", VarItem::Text(2, u"two"), [](const LoadedRow& r) { EXPECT_EQ(r.texts.at("text2"), u"two"); }},
      {"text 3", VarItem::Text(3, u"three"), [](const LoadedRow& r) { EXPECT_EQ(r.texts.at("text3"), u"three"); }},
      {"text 10", VarItem::Text(10, u"ten"), [](const LoadedRow& r) { EXPECT_EQ(r.texts.at("text10"), u"ten"); }},
      {"text 35", VarItem::Text(35, u"x"), [](const LoadedRow& r) { EXPECT_EQ(r.texts.at("text35"), u"x"); }},
      {"Text1", VarItem::Text(8, u"t1"), [](const LoadedRow& r) { EXPECT_EQ(r.customTexts[1], u"t1"); }},
      {"Text5", VarItem::Text(32, u"t5"), [](const LoadedRow& r) { EXPECT_EQ(r.customTexts[5], u"t5"); }},
      {"Text6", VarItem::Text(97, u"t6"), [](const LoadedRow& r) { EXPECT_EQ(r.customTexts[6], u"t6"); }},
      {"Text30", VarItem::Text(244, u"t30"), [](const LoadedRow& r) { EXPECT_EQ(r.customTexts[30], u"t30"); }},
      {"unit label", VarItem::Text(299, u"kg"), [](const LoadedRow& r) { EXPECT_EQ(r.texts.at("unitLabel"), u"kg"); }},
      {"text 311", VarItem::Text(311, u"a"), [](const LoadedRow& r) { EXPECT_EQ(r.texts.at("text311"), u"a"); }},
      {"text 801", VarItem::Text(801, u"b"), [](const LoadedRow& r) { EXPECT_EQ(r.texts.at("text801"), u"b"); }},
      {"text 252", VarItem::Text(252, u"c"), [](const LoadedRow& r) { EXPECT_EQ(r.texts.at("text252"), u"c"); }},
      {"number 5", VarItem::F64(116, 5.5), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->numbers[4]), 5.5); }},
      {"number 6", VarItem::F64(205, 6.5), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->numbers[5]), 6.5); }},
      {"number 19", VarItem::F64(218, 9.5), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->numbers[18]), 9.5); }},
      {"number 20", VarItem::F64(219, 20.5), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->numbers[19]), 20.5); }},
      {"cost 1", VarItem::F64(123, 100), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->costs[0]), 100.0); }},
      {"cost 3", VarItem::F64(125, 300), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->costs[2]), 300.0); }},
      {"cost 4", VarItem::F64(166, 400), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->costs[3]), 400.0); }},
      {"cost 10", VarItem::F64(172, 1000), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->costs[9]), 1000.0); }},
      {"values C 10", VarItem::F64(433, 1.25), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->valuesC[9]), 1.25); }},
      {"values D 1", VarItem::F64(342, 2.25), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->valuesD[0]), 2.25); }},
      {"values E 10", VarItem::F64(797, 3.25), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->valuesE[9]), 3.25); }},
      {"values F 2", VarItem::F64(764, 4.25), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->valuesF[1]), 4.25); }},
      {"single 753", VarItem::F64(753, 7.5), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->single753), 7.5); }},
      {"single 757", VarItem::F64(757, 8.5), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->single757), 8.5); }},
      {"duration 3", VarItem::U32(119, 4800), [](const LoadedRow& r) { EXPECT_EQ(r.record->durations[2], 4800u); }},
      {"duration 4", VarItem::U32(183, 9600), [](const LoadedRow& r) { EXPECT_EQ(r.record->durations[3], 9600u); }},
      {"units of duration 1", VarItem::U16(120, 7), [](const LoadedRow& r) { EXPECT_EQ(r.record->durationUnits[0], 7); }},
      {"units of duration 4", VarItem::U16(245, 9), [](const LoadedRow& r) { EXPECT_EQ(r.record->durationUnits[3], 9); }},
      {"units of duration 10", VarItem::U16(251, 11), [](const LoadedRow& r) { EXPECT_EQ(r.record->durationUnits[9], 11); }},
      {"stamp 10", VarItem::StampValue(182, {123, 8000}),
       [](const LoadedRow& r) {
         // The item holds a time and then a day, and each goes to an array of its own at the same
         // index.
         EXPECT_EQ(r.record->timesC[9], 123);
         EXPECT_EQ(r.record->daysC[9], 8000);
       }},
      {"day A 6", VarItem::SecondU16(220, 7001, kFirstWord), [](const LoadedRow& r) { EXPECT_EQ(r.record->daysA[5], 7001); }},
      {"day B 5", VarItem::SecondU16(111, 7002, kFirstWord), [](const LoadedRow& r) { EXPECT_EQ(r.record->daysB[4], 7002); }},
      {"day B 6", VarItem::SecondU16(190, 7003, kFirstWord), [](const LoadedRow& r) { EXPECT_EQ(r.record->daysB[5], 7003); }},
      {"keyed value 10", VarItem::OutlineCodeKey(297, 0xABCDEF),
       [](const LoadedRow& r) { EXPECT_EQ(r.record->keyedValues[9], 0xABCDEFu); }},
      {"a keyed value without its marker", VarItem::U32(281, 0xABCDEF),
       [](const LoadedRow& r) { EXPECT_EQ(r.record->keyedValues[1], 0u); }},
      {"item 87 counts 12-byte entries", VarItem{87, std::vector<uint8_t>(40, 0)},
       [](const LoadedRow& r) { EXPECT_EQ(r.record->entryCount87, 3u); }},
      {"a type between the groups fills nothing", VarItem::F64(165, 1.0),
       [](const LoadedRow& r) {
         // Type 165 is just below cost 4 at 166, so an off-by-one group start would store the
         // value; members of both number-like groups are therefore checked to be zero.
         EXPECT_EQ(ValueOf(r.record->numbers[0]), 0.0);
         EXPECT_EQ(ValueOf(r.record->costs[9]), 0.0);
       }},
  };
  for (uint16_t fileId : kIdsWithFixed2) CheckItems(fileId, cases);
}

// In a key the high byte is the kind and the low byte must be zero, so 0x0301 is not text 2.
// Within a group the kinds run without jumps: Text1 is 0x0A and Text30 is 0x27, 29 further on, and
// cost 10 is 0x86, nine after cost 1.
TEST(ResourceVarItems, TheKeysOfThe2000GenerationFillTheirMembers) {
  const std::vector<ItemCase> cases = {
      {"text 2", VarItem::Text(0x0300, u"two"), [](const LoadedRow& r) { EXPECT_EQ(r.texts.at("text2"), u"two"); }},
      {"text 3", VarItem::Text(0x0400, u"three"), [](const LoadedRow& r) { EXPECT_EQ(r.texts.at("text3"), u"three"); }},
      {"text 10", VarItem::Text(0x0500, u"ten"), [](const LoadedRow& r) { EXPECT_EQ(r.texts.at("text10"), u"ten"); }},
      {"text 35", VarItem::Text(0x0600, u"x"), [](const LoadedRow& r) { EXPECT_EQ(r.texts.at("text35"), u"x"); }},
      {"Text1", VarItem::Text(0x0A00, u"t1"), [](const LoadedRow& r) { EXPECT_EQ(r.customTexts[1], u"t1"); }},
      {"Text30", VarItem::Text(0x2700, u"t30"), [](const LoadedRow& r) { EXPECT_EQ(r.customTexts[30], u"t30"); }},
      {"day A 1", VarItem::SecondU16(0x2800, 7001, 1), [](const LoadedRow& r) { EXPECT_EQ(r.record->daysA[0], 7001); }},
      {"day B 10", VarItem::SecondU16(0x3B00, 7002, 1), [](const LoadedRow& r) { EXPECT_EQ(r.record->daysB[9], 7002); }},
      {"number 20", VarItem::F64(0x4F00, 2.5), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->numbers[19]), 2.5); }},
      {"duration 10", VarItem::U32(0x5900, 600), [](const LoadedRow& r) { EXPECT_EQ(r.record->durations[9], 600u); }},
      {"entry count", VarItem{0x6500, std::vector<uint8_t>(24, 0)},
       [](const LoadedRow& r) { EXPECT_EQ(r.record->entryCount87, 2u); }},
      {"stamp 1", VarItem::StampValue(0x6700, {12, 8000}),
       [](const LoadedRow& r) {
         // The same order as in the later generations: time first, then day.
         EXPECT_EQ(r.record->timesC[0], 12);
         EXPECT_EQ(r.record->daysC[0], 8000);
       }},
      {"a key with a low byte fills nothing", VarItem::Text(0x0301, u"no"),
       [](const LoadedRow& r) { EXPECT_EQ(r.texts.at("text2"), u""); }},
      {"cost 1", VarItem::F64(0x7D00, 100), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->costs[0]), 100.0); }},
      {"cost 10", VarItem::F64(0x8600, 1000), [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->costs[9]), 1000.0); }},
      {"a key past the costs fills nothing", VarItem::F64(0x8700, 1.0),
       [](const LoadedRow& r) { EXPECT_EQ(ValueOf(r.record->costs[9]), 0.0); }},
  };
  CheckItems(kFileIdProject2000, cases);
}

// The 2013 and later versions write the 2000 generation's keys two kinds
// higher, the table's own item of row 0 under 0x9100. The stream is read in
// that form only when it holds that item and no key of the two lowest
// kinds; otherwise the keys mean what the table says.
TEST(ResourceVarItems, KeysTwoKindsHigherAreReadWhenTheStreamIsOfThatForm) {
  constexpr uint16_t kName = 0x0100, kText2 = 0x0300, kText1 = 0x0A00, kCost1 = 0x7D00;
  constexpr uint16_t kUp = 0x200;
  // The content of the table's own item is left at zero; the cases vary only the key it is stored
  // under.
  const std::vector<uint8_t> tableItem(0x36, 0);
  struct Case {
    const char* name;
    bool tableItemShifted;  // row 0's item under 0x9100, else 0x8F00
    bool lowKindItem;       // a further row with an item under 0x0100
    uint16_t shift;         // how the owner's items are written
    const char16_t* name1;  // what the owner shows
    const char16_t* text2;
    const char16_t* text1;
    double cost1;
  };
  // In the third case the shift is not recognised, so each key means what lies two kinds up: the
  // name under 0x0300 arrives as text 2, while Text1 and cost 1 land in other members and leave
  // theirs empty. In the fourth, Bob's name under 0x0100 is a lowest-kind key and overrules the
  // shifted table item.
  const Case cases[] = {
      {"the later form", true, false, kUp, u"Ann", u"A", u"t1", 100},
      {"the table's form", false, false, 0, u"Ann", u"A", u"t1", 100},
      {"shifted keys without the shifted table item", false, false, kUp, u"", u"Ann", u"", 0},
      {"the shifted table item beside a lowest-kind key", true, true, 0, u"Ann", u"A", u"t1", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has no name from the helper, because that would be written under 0x0100 and by itself rule
    // out the later form. The name is given as an extra item instead, where it can be shifted.
    ResourceSpec owner = Resource(1);
    owner.extraItems = {VarItem::Text(static_cast<uint16_t>(kName + c.shift), u"Ann"),
                        VarItem::Text(static_cast<uint16_t>(kText2 + c.shift), u"A"),
                        VarItem::Text(static_cast<uint16_t>(kText1 + c.shift), u"t1"),
                        VarItem::F64(static_cast<uint16_t>(kCost1 + c.shift), 100)};
    std::vector<ResourceSpec> specs = {owner};
    // Bob's name is what puts a key of the lowest kind into the stream.
    if (c.lowKindItem) specs.push_back(Resource(2, u"Bob"));
    TaskTablePlan plan = PlanOf(kFileIdProject2000, specs);
    // Row 0's item: the table's own, first in the stream.
    ResourceSpec tableRow = Resource(0);
    // A row 0 at the head is passed over by the numbering, so the first row returned is still the
    // owner.
    tableRow.rowNumber = 0;
    tableRow.itemFlags = planfixtures::kLeadingItemFlags;
    tableRow.extraItems = {VarItem{static_cast<uint16_t>(kKeyedTableItem + (c.tableItemShifted ? kUp : 0)), tableItem}};
    // Inserted in front because the plan writes items in the order of its resources.
    plan.resources.insert(plan.resources.begin(), tableRow);
    ResourceReading reading(plan);
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_GE(rows.size(), 1u);
    const LoadedRow& row = rows[0];
    EXPECT_EQ(row.record->uniqueId, 1u);
    EXPECT_EQ(row.texts.at("name"), c.name1);
    EXPECT_EQ(row.texts.at("text2"), c.text2);
    EXPECT_EQ(row.customTexts[1], c.text1);
    EXPECT_EQ(ValueOf(row.record->costs[0]), c.cost1);
    if (c.lowKindItem) {
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(rows[1].texts.at("name"), u"Bob");
    }
    EXPECT_TRUE(reading.aborts().empty());
  }
}

TEST(ResourceVarItems, TheLinkTripleGivesTextAddressAndSubAddress) {
  struct Case {
    std::u16string text, address, subAddress;
  };
  // The second and third cases leave a part empty, which must not let a later part move into its
  // place: with an empty address, "part" still arrives as the sub-address. The row after it has no
  // link and must show none.
  const Case cases[] = {{u"Site", u"http://a", u"part"}, {u"Site", u"", u"part"}, {u"", u"http://a", u""}};
  for (uint16_t fileId : kBlockTableIds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(fileId);
      ResourceSpec spec = Resource(5, u"R");
      spec.extraItems = {VarItem::Hyperlink(ResourceItemType(FormOf(fileId), ResourceItem::kLink), c.text, c.address,
                                            c.subAddress)};
      ResourceReading reading(PlanOf(fileId, {spec, Resource(6, u"S")}));
      const std::vector<LoadedRow> rows = reading.Rows();
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(rows[0].texts.at("linkText"), c.text);
      EXPECT_EQ(rows[0].texts.at("linkAddress"), c.address);
      EXPECT_EQ(rows[0].texts.at("linkSubAddress"), c.subAddress);
      EXPECT_EQ(rows[1].texts.at("linkText"), u"");
    }
  }
}

// Items are applied in stream order, so the extra name item, which comes after the spec's own
// name, wins.
TEST(ResourceVarItems, LaterItemsReplaceEarlierOnesAndTextsKeepTheirUnits) {
  for (uint16_t fileId : kBlockTableIds) {
    SCOPED_TRACE(fileId);
    const VarMetaForm form = FormOf(fileId);
    // The third argument picks the member within a group, here Text1, which ends up in
    // `customTexts[1]`.
    const uint16_t text1 = ResourceItemType(form, ResourceItem::kTexts, 1);
    ResourceSpec spec = Resource(5, u"First");
    // An odd byte size keeps size / 2 units; no zero unit keeps them all.
    spec.extraItems = {VarItem::Text(ResourceItemType(form, ResourceItem::kName), u"Second"),
                       VarItem{text1, {'a', 0, 'b', 0, 'c'}},
                       VarItem{ResourceItemType(form, ResourceItem::kText3), {'x', 0, 'y', 0}}};
    ResourceReading reading(PlanOf(fileId, {spec}));
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].texts.at("name"), u"Second");
    // Five bytes make two whole units, so the single trailing byte of "c" is dropped.
    EXPECT_EQ(rows[0].customTexts[1], u"ab");
    // Text without a closing zero is taken up to the item's size and not beyond it.
    EXPECT_EQ(rows[0].texts.at("text3"), u"xy");
  }
}

// Notes are not copied into the record; the loader reports where their bytes lie. The name's value
// takes 8 bytes and the count of the notes value another 4, so the ten bytes run from 12 up to but
// not including 22.
TEST(ResourceVarItems, Item20GivesTheNotesRange) {
  for (uint16_t fileId : kIdsWithFixed2) {
    SCOPED_TRACE(fileId);
    ResourceSpec spec = Resource(5, u"R");
    spec.extraItems = {VarItem{20, std::vector<uint8_t>(10, 'n')}};
    const TaskTablePlan plan = PlanOf(fileId, {spec});
    const Streams streams = plan.Streams();
    // The notes item's value comes after the name's: u32 count, "R", zero.
    const uint32_t offset = 4 + 4;
    ResourceReading reading(fileId, streams);
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].notesStart, offset + 4);
    EXPECT_EQ(rows[0].notesEnd, offset + 4 + 10);
  }
}

// A row the index found no item for (the header counts none) takes its items
// from where a scan from byte 0 meets them first.
TEST(ResourceVarItems, ARowWithoutAnIndexPositionStillFindsItsItems) {
  for (uint16_t fileId : kIdsWithFixed2) {
    SCOPED_TRACE(fileId);
    Streams streams = PlanOf(fileId, {Resource(5, u"Ann"), Resource(6, u"Bob")}).Streams();
    // Only the count in the header is changed. The items themselves stay in the stream, so a scan
    // can still reach them.
    planfixtures::PutU32(streams["TBkndRsc/VarMeta"], kVarMetaHeader.itemCount, 0);
    ResourceReading reading(fileId, streams);
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].texts.at("name"), u"Ann");
    EXPECT_EQ(rows[1].texts.at("name"), u"Bob");
  }
}

// 2000: every item of the row's low half is the row's, wherever it stands.
TEST(ResourceVarItems, The2000GenerationTakesTheRowsItemsFromAnywhereInTheStream) {
  ResourceSpec ann = Resource(5, u"Ann");
  ResourceSpec bob = Resource(6, u"Bob");
  Streams streams = PlanOf(kFileIdProject2000, {ann, bob}).Streams();
  // A further item of Ann's after Bob's: her name again, replacing the first.
  std::vector<uint8_t>& meta = streams["TBkndRsc/VarMeta"];
  std::vector<uint8_t>& data = streams["TBkndRsc/Var2Data"];
  // Must be taken before the value is appended: it is where the new value will begin.
  const auto offset = static_cast<uint32_t>(data.size());
  // A value is its size in bytes, here 6, followed by the text: two letters and the closing zero
  // at two bytes each.
  for (uint8_t byte : std::initializer_list<uint8_t>{6, 0, 0, 0, 'A', 0, 'l', 0, 0, 0}) data.push_back(static_cast<uint8_t>(byte));
  // An item of this form takes eight bytes: the low half of the unique id, the key, and the offset
  // of the value. The end is fixed first because each write makes the stream longer.
  const size_t at = meta.size();
  planfixtures::PutU16(meta, at, 5);
  planfixtures::PutU16(meta, at + 2, ResourceItemType(VarMetaForm::kKeyedItems, ResourceItem::kName));
  planfixtures::PutU32(meta, at + 4, offset);
  ResourceReading reading(kFileIdProject2000, streams);
  const std::vector<LoadedRow> rows = reading.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].texts.at("name"), u"Al");
  EXPECT_EQ(rows[1].texts.at("name"), u"Bob");
}

// Rows that share the low half of their unique ids (damage: a sound plan's
// ids are distinct) share its items; the items applied in the section never
// come to more than the stream holds.
TEST(ResourceVarItems, RowsSharingALowHalfCannotApplyMoreItemsThanTheStreamHolds) {
  std::vector<ResourceSpec> resources;
  ResourceSpec first = Resource(5, u"Ann");
  // With the name this makes two items in the stream, the number the message below refers to. The
  // twenty other rows have no name and add none.
  first.extraItems = {VarItem::F64(ResourceItemType(VarMetaForm::kKeyedItems, ResourceItem::kNumbers), 1.5)};
  resources.push_back(first);
  for (uint32_t k = 1; k <= 20; ++k) resources.push_back(Resource(5 + 0x10000 * k));
  ResourceReading reading(PlanOf(kFileIdProject2000, resources));
  const std::vector<LoadedRow> rows = reading.Rows();
  // Running out of items must not drop rows: each one is still returned, only without texts and
  // values.
  ASSERT_EQ(rows.size(), 21u);
  EXPECT_EQ(rows[0].texts.at("name"), u"Ann");
  EXPECT_EQ(ValueOf(rows[0].record->numbers[0]), 1.5);
  EXPECT_EQ(rows[1].texts.at("name"), u"") << "the stream's two items are spent";
  EXPECT_EQ(reading.aborts(), std::vector<uint32_t>{kAbortDamagedData}) << "reported once";
}

// Every row's name item pointed at one long name (damage: a sound plan's
// items name values of their own): the rows together read no more text than
// "Var2Data" holds, in both item forms.
TEST(ResourceVarItems, RowsNamingOneValueReadNoMoreTextThanTheStreamHolds) {
  for (uint16_t fileId : {kFileIdProject2000, kFileIdProject2010}) {
    SCOPED_TRACE(fileId);
    const VarMetaForm form = FormOf(fileId);
    const bool keyed = form == VarMetaForm::kKeyedItems;
    std::vector<ResourceSpec> resources = {Resource(5, std::u16string(300, u'x'))};
    for (uint32_t k = 1; k <= 40; ++k) resources.push_back(Resource(5 + k, u"b"));
    Streams streams = PlanOf(fileId, resources).Streams();
    std::vector<uint8_t>& meta = streams["TBkndRsc/VarMeta"];
    // Both item forms are patched by the same loop; only the item size and the places of type and
    // offset differ between them.
    const uint32_t itemBytes = keyed ? kKeyedVarItem.bytes : kIndexedVarItem.bytes;
    const uint32_t typeAt = keyed ? kKeyedVarItem.key : kIndexedVarItem.type;
    const uint32_t offsetAt = keyed ? kKeyedVarItem.dataOffset : kIndexedVarItem.dataOffset;
    const uint16_t nameType = ResourceItemType(form, ResourceItem::kName);
    // Reads a little-endian value byte by byte, as items need not lie at an aligned address.
    auto u16At = [&](size_t at) { return static_cast<uint16_t>(meta[at] | meta[at + 1] << 8); };
    // Zero can stand for "none found yet" because the first item comes after the header and never
    // at offset 0.
    size_t firstName = 0;
    for (size_t item = kVarMetaHeader.firstItem; item + itemBytes <= meta.size(); item += itemBytes) {
      if (u16At(item + typeAt) != nameType) continue;
      if (firstName == 0) firstName = item;
      std::memcpy(&meta[item + offsetAt], &meta[firstName + offsetAt], 4);
    }
    // Guards the test itself: if no name item was found, nothing was damaged and the checks below
    // would be meaningless.
    ASSERT_NE(firstName, 0u);
    ResourceReading reading(fileId, streams);
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), resources.size());
    // The first use of the value lies within the limit and must come through whole; the limit may
    // only affect the repeats.
    EXPECT_EQ(rows[0].texts.at("name"), resources[0].name);
    size_t nameBytes = 0;
    for (const LoadedRow& row : rows) nameBytes += row.texts.at("name").size() * 2;
    // Two bytes per unit, without the sizes and closing zeros, so the sum is what the rows
    // actually kept.
    EXPECT_LE(nameBytes, streams["TBkndRsc/Var2Data"].size());
    EXPECT_EQ(reading.aborts(), std::vector<uint32_t>{kAbortDamagedData}) << "reported once";
  }
}

// ---------------------------------------------------------------------------
// The base calendar.

TEST(ResourceBaseCalendar, TheRowsCalendarNamesItsBaseCalendar) {
  struct Case {
    const char* name;
    std::vector<CalendarSpec> calendars;
    uint32_t calendarId;
    std::u16string expected2007;  // 2007 on
    std::u16string expected2000;
  };
  const CalendarSpec standard{.uniqueId = 1, .name = u"Standard"};
  const CalendarSpec night{.uniqueId = 2, .name = u"Night"};
  // Three entries share the id 9 and differ in their base, so that the cases can show which of
  // several equal ids is used.
  const CalendarSpec own{.uniqueId = 9, .name = u"Ann", .baseCalendarId = 1};
  const CalendarSpec ownOnNight{.uniqueId = 9, .name = u"Ann", .baseCalendarId = 2};
  const CalendarSpec ownUnbased{.uniqueId = 9, .name = u"Ann", .baseCalendarId = 0};
  // In the case with an unbased entry first, 2007 and later skip it and take base 2, "Night",
  // while 2000 stops at it and finds no base. With two based entries the first one wins in each
  // generation.
  const std::vector<Case> cases = {
      {"present", {standard, own}, 9, u"Standard", u"Standard"},
      {"a calendar id no entry carries", {standard, own}, 8, u"", u""},
      {"calendar id 0", {standard, own}, 0, u"", u""},
      {"base id 0", {standard, ownUnbased}, 9, u"", u""},
      {"a base id no name item carries", {CalendarSpec{.uniqueId = 9, .name = u"Ann", .baseCalendarId = 4}}, 9, u"",
       u""},
      // 2007 on, the first entry with a base calendar; 2000, the first entry.
      {"the first entry with a base", {standard, night, ownUnbased, ownOnNight, own}, 9, u"Night", u""},
      {"the first of two bases", {standard, night, own, ownOnNight}, 9, u"Standard", u"Standard"},
  };
  for (uint16_t fileId : kBlockTableIds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(fileId));
      TaskTablePlan plan = PlanOf(fileId, {Resource(5, u"R"), Resource(6, u"S")});
      plan.calendars = c.calendars;
      plan.resources[0].fixed.calendarId = c.calendarId;
      // The second row also shows that the name found for the first one does not carry over.
      plan.resources[1].fixed.calendarId = 1;  // a base calendar itself: no base
      ResourceReading reading(plan);
      const std::vector<LoadedRow> rows = reading.Rows();
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(rows[0].baseCalendarName, fileId == kFileIdProject2000 ? c.expected2000 : c.expected2007);
      EXPECT_EQ(rows[1].baseCalendarName, u"");
      EXPECT_TRUE(reading.aborts().empty());
    }
  }
}

// Unlike an id that is not found, a calendar table that cannot be read is reported. The row's name
// is still checked, because the report must not stop the loading of the rest.
TEST(ResourceBaseCalendar, MissingCalendarStreamsAreDamageAndTheRowLoadsWithoutTheName) {
  for (uint16_t fileId : kBlockTableIds) {
    for (const char* missing : {"TBkndCal/FixedMeta", "TBkndCal/FixedData"}) {
      SCOPED_TRACE(std::string(missing) + " in " + std::to_string(fileId));
      TaskTablePlan plan = PlanOf(fileId, {Resource(5, u"R")});
      plan.calendars = {CalendarSpec{.uniqueId = 1, .name = u"Standard"},
                        CalendarSpec{.uniqueId = 9, .name = u"Ann", .baseCalendarId = 1}};
      plan.resources[0].fixed.calendarId = 9;
      Streams streams = plan.Streams();
      // The plan is otherwise sound and the row does ask for calendar 9, so the single abort code
      // can only come from the erased stream.
      streams.erase(missing);
      ResourceReading reading(fileId, streams);
      const std::vector<LoadedRow> rows = reading.Rows();
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].baseCalendarName, u"");
      EXPECT_EQ(rows[0].texts.at("name"), u"R");
      EXPECT_EQ(reading.aborts(), std::vector<uint32_t>{kAbortDamagedData});
    }
  }
}

// ---------------------------------------------------------------------------
// The second fixed data.

TEST(ResourceFixed2, EachRowHasItsGuidAndKindFlags) {
  const Guid guids[] = {Guid::Parse("{3B94BA7C-903A-4D5B-BC80-CB9C13792B75}"),
                        Guid::Parse("{01020304-0506-0708-090A-0B0C0D0E0F10}"),
                        Guid::Parse("{A0B0C0D0-E0F0-0102-0304-050607080910}")};
  for (uint16_t fileId : kBlockTableIds) {
    SCOPED_TRACE(fileId);
    std::vector<ResourceSpec> resources;
    for (uint32_t k = 0; k < 3; ++k) {
      ResourceSpec spec = Resource(10 + k, u"R");
      spec.guid = guids[k];
      // Gives 0x11, 0x22 and 0x33, and the other byte 0x80, 0x81 and 0x82, so neither the rows nor
      // the two bytes can be mistaken for one another.
      spec.kindFlags = static_cast<uint8_t>(0x11 * (k + 1));
      spec.kindFlags2 = static_cast<uint8_t>(0x80 | k);
      resources.push_back(spec);
    }
    ResourceReading reading(PlanOf(fileId, resources));
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 3u);
    for (uint32_t k = 0; k < 3; ++k) {
      const ResourceRecord& r = *rows[k].record;
      const RecordGuid& g = r.resourceGuid;
      if (fileId == kFileIdProject2000) {
        EXPECT_EQ(g.group1 | g.group2 | r.kindFlags | r.kindFlags2, 0u) << "the generation keeps none";
        continue;
      }
      const Guid& expected = guids[k];
      EXPECT_EQ(g.group1, expected.data1);
      EXPECT_EQ(g.group2, expected.data2);
      EXPECT_EQ(g.group3, expected.data3);
      // The last eight bytes are combined with the high byte first: for the second guid, group 4
      // is 0x090A, the high part of group 5 is 0x0B0C0D0E and the low part 0x0F10.
      EXPECT_EQ(g.group4, expected.data4[0] << 8 | expected.data4[1]);
      // The bytes are promoted to int before shifting, so a top byte such as 0xCB gives a negative
      // number; the cast makes the comparison unsigned.
      EXPECT_EQ(g.group5High, static_cast<uint32_t>(expected.data4[2] << 24 | expected.data4[3] << 16 |
                                                    expected.data4[4] << 8 | expected.data4[5]));
      EXPECT_EQ(g.group5Low, expected.data4[6] << 8 | expected.data4[7]);
      EXPECT_EQ(std::memcmp(&rows[k].thirdGuid, &g, sizeof g), 0) << "the third holder keeps a copy";
      EXPECT_EQ(r.kindFlags, 0x11 * (k + 1));
      EXPECT_EQ(r.kindFlags2, 0x80 | k);
    }
  }
}

// The entry itself is still in the data; only the count says there is none. The kind flags are set
// to 3 so that a loader that ignores the count would show it.
TEST(ResourceFixed2, AnEmptyEntryTableIsDamageAndTheRowLoadsWithoutIt) {
  for (uint16_t fileId : kIdsWithFixed2) {
    SCOPED_TRACE(fileId);
    ResourceSpec spec = Resource(5, u"R");
    spec.kindFlags = 3;
    Streams streams = PlanOf(fileId, {spec}).Streams();
    planfixtures::PutU32(streams["TBkndRsc/Fixed2Meta"], kFixed2Meta.entryCount, 0);
    ResourceReading reading(fileId, streams);
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].record->kindFlags, 0);
    EXPECT_EQ(rows[0].texts.at("name"), u"R");
    EXPECT_EQ(reading.aborts(), std::vector<uint32_t>{kAbortDamagedData});
  }
}

// ---------------------------------------------------------------------------

TEST(ResourceLoading, ExhaustedMemoryIsReportedWithoutACrashOrALeak) {
  for (uint16_t fileId : {kFileIdProject2000, kFileIdProject2010}) {
    SCOPED_TRACE(fileId);
    const VarMetaForm form = FormOf(fileId);
    TaskTablePlan plan = PlanOf(fileId, {Resource(5, u"Ann"), Resource(6, u"Bob")});
    plan.calendars = {CalendarSpec{.uniqueId = 1, .name = u"Standard"},
                      CalendarSpec{.uniqueId = 9, .name = u"Ann", .baseCalendarId = 1}};
    plan.resources[0].fixed.calendarId = 9;
    plan.resources[0].texts[3] = u"three";
    plan.resources[1].extraItems = {
        VarItem::Hyperlink(ResourceItemType(form, ResourceItem::kLink), u"Site", u"http://a", u"part")};
    // Built once outside the loop, so each run reads identical bytes.
    const Streams streams = plan.Streams();
    bool reported = false;
    const uint64_t clean = ForEachAllocationFailure([&](uint64_t n) {
      // The reading is set up with failures switched off and they are armed only just before the
      // rows are read. That way n counts allocations of the row loading and not those of the
      // index.
      PlatformFailAllocation(0);
      ResourceReading reading(fileId, streams);
      PlatformFailAllocation(n);
      const std::vector<LoadedRow> rows = reading.Rows();
      // A run may report nothing, when n is past the last allocation, but what it reports must be
      // the code for exhausted memory and not one for damage.
      for (uint32_t code : reading.aborts()) {
        EXPECT_EQ(code, 30u) << n;
        reported = true;
      }
      // Running out of memory costs a row its texts or lookups but never the row itself.
      EXPECT_EQ(rows.size(), 2u) << n;
      // What memory allowed is right: a base-calendar name is the one named.
      if (!rows.empty() && !rows[0].baseCalendarName.empty()) {
        EXPECT_EQ(rows[0].baseCalendarName, u"Standard") << n;
      }
    });
    // Together with the next check this makes sure the loop did its work: it reached a run that
    // went through, and at least one run before it did report the failure.
    EXPECT_NE(clean, 0u);
    EXPECT_TRUE(reported);
  }
}

}  // namespace
}  // namespace planfilter_test
