// The calendar table of a legacy plan and the base-calendar names it gives
// the resource rows: calendar streams from the legacy plan writer, whole,
// cut short or damaged, read into the table, and the names looked up call
// by call and through the resource writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "blocks/legacy_deferred.h"
#include "filter/vw_instance.h"
#include "fixtures/legacy_plan_writer.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "legacy/legacy_tables.h"
#include "links/legacy_calendar_table.h"
#include "planfilter/generation_traits.h"
#include "platform/heap_test_controls.h"
#include "resources/resource_writer.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/field_recorder.h"
#include "tests/support/recording_host.h"

namespace {

using planfilter_test::FieldRecorder;
using planfilter_test::MemoryReader;
using planfixtures::LegacyCalendarSpec;
using planfixtures::LegacyPlanSpec;
using planfixtures::LegacyTableStreams;

constexpr uint32_t kNoBase = 0xFFFFFFFF;  // what a base calendar stores

LegacyPlanSpec PlanOf(std::vector<LegacyCalendarSpec> calendars) {
  LegacyPlanSpec plan;
  plan.calendars = std::move(calendars);
  return plan;
}

// A legacy document's calendar streams behind an instance, the table built
// from them, and the base-calendar name of any calendar id as written.
class LegacyCalendars {
 public:
  explicit LegacyCalendars(const LegacyPlanSpec& plan) : LegacyCalendars(planfixtures::LegacyCalendarStreams(plan)) {}
  explicit LegacyCalendars(const LegacyTableStreams& streams)
      : fixFix_(streams.fixFix), fixDeferFix_(streams.fixDeferFix) {
    recorder_.get()->state.streams.calendarFixFix.reader = fixFix_.get();
    recorder_.get()->state.streams.calendarFixDeferFix.reader = fixDeferFix_.get();
  }
  ~LegacyCalendars() {
    Release();
    recorder_.get()->state.streams = {};
  }

  // Builds the table as a new document would: the name reads start on a
  // fresh budget.
  void Build() {
    recorder_.get()->save.carry.legacyDeferred[static_cast<unsigned>(DeferredStream::kCalendars)] = {};
    LegacyCalendarTable::Build(recorder_.get());
  }
  void Release() { ReleaseLegacyTables(recorder_.get()); }
  const LegacyCalendarTable* table() const {
    const LegacyTables* tables = ExistingLegacyTables(recorder_.get());
    return tables != nullptr ? &tables->calendars : nullptr;
  }
  uint32_t count() const { return table() != nullptr ? table()->count : 0; }
  const std::vector<uint32_t>& aborts() const { return recorder_.aborts(); }

  std::string BaseName(uint32_t calendarId) {
    recorder_.ClearCalls();
    LegacyCalendarTable::BaseCalendarName(calendarId, recorder_.get());
    return recorder_.Written();
  }
  // Field 8 of a legacy resource row on the calendar, as the resource
  // writer shows it.
  std::string Field8(uint32_t calendarId) {
    recorder_.ClearCalls();
    recorder_.get()->state.resourceRecord.calendarId = calendarId;
    EXPECT_EQ(WriteResourceRecord(recorder_.get()), 1u);
    ReleaseResourceStrings(recorder_.get());
    return recorder_.Field(8);
  }

 private:
  FieldRecorder recorder_{kFileIdProject98};
  MemoryReader fixFix_;
  MemoryReader fixDeferFix_;
};

// Two base calendars, resource calendars on them, and the cases the lookup
// must tell apart.
const std::vector<LegacyCalendarSpec> kCalendars = {
    {.id = 1, .baseId = kNoBase, .name = u"Standard"},
    {.id = 2, .baseId = kNoBase, .name = u"Night Shift"},
    {.id = 3, .baseId = 1, .name = u"Ann"},
    {.id = 4, .baseId = 4, .name = u"Own base"},
    {.id = 5, .baseId = 2},                   // no name of its own
    {.id = 6, .baseId = 5},                   // a base without a name
    {.id = 7, .baseId = 99},                  // a base the plan lacks
    {.id = 3, .baseId = 2, .name = u"Again"},  // an id read twice
    {.id = 8, .baseId = 0},                   // base id 0, which no read calendar has
};

TEST(LegacyCalendarTableTest, NamesTheBaseCalendarOfEachCalendar) {
  struct Case {
    uint32_t calendarId;
    const char* shown;
  } const cases[] = {
      {3, "Standard"},     // the base's name, not the calendar's own; the first entry of id 3 counts
      {4, "Own base"},     // a calendar that is its own base shows its own name
      {5, "Night Shift"},  // a calendar without a name still names its base
      {6, ""},             // the base has no name
      {7, ""},             // the base is in no entry
      {1, ""},             // a base calendar's base id (0xFFFFFFFF) is in no entry
      {42, ""},            // an id in no entry writes nothing, not "NA"
      // Id 0 is in no read entry, but the zeroed spare entries past the
      // count have it: a match without a name.
      {0, ""},
      {8, ""},
  };
  LegacyCalendars calendars(PlanOf(kCalendars));
  calendars.Build();
  ASSERT_EQ(calendars.count(), kCalendars.size());
  for (const Case& c : cases) {
    EXPECT_EQ(calendars.BaseName(c.calendarId), c.shown) << "calendar " << c.calendarId;
    EXPECT_EQ(calendars.Field8(c.calendarId), std::string("|") + c.shown) << "calendar " << c.calendarId;
  }
  EXPECT_TRUE(calendars.aborts().empty());
}

TEST(LegacyCalendarTableTest, ACalendarOfIdZeroIsFoundBeforeTheSpareEntries) {
  // Read entries come before the spare ones, so a named calendar 0 answers
  // for id 0 and for every calendar on base 0, with or without spares
  // after it (9 calendars leave one spare, 10 none).
  for (const uint32_t padding : {0u, 7u, 8u}) {
    std::vector<LegacyCalendarSpec> specs = {{.id = 5, .baseId = 0}};
    for (uint32_t k = 0; k < padding; ++k) specs.push_back({.id = 100 + k, .baseId = kNoBase});
    specs.push_back({.id = 0, .baseId = 0, .name = u"Zero"});
    LegacyCalendars calendars(PlanOf(specs));
    calendars.Build();
    EXPECT_EQ(calendars.BaseName(5), "Zero") << padding;
    EXPECT_EQ(calendars.BaseName(0), "Zero") << padding;
    EXPECT_EQ(calendars.BaseName(100), "") << padding;
  }
  // Without a calendar 0, id 0 finds nothing to write whether spare entries
  // follow the calendars or not.
  for (const uint32_t n : {9u, 10u, 11u, 20u}) {
    std::vector<LegacyCalendarSpec> specs;
    for (uint32_t k = 1; k <= n; ++k) specs.push_back({.id = k, .baseId = 0, .name = u"Named"});
    LegacyCalendars calendars(PlanOf(specs));
    calendars.Build();
    EXPECT_EQ(calendars.BaseName(0), "") << n << " calendars";
    EXPECT_EQ(calendars.BaseName(n), "") << n << " calendars";
  }
}

TEST(LegacyCalendarTableTest, WithoutATableEveryBaseCalendarIsNA) {
  // A stream no longer than its 108-byte head holds no calendar.
  const LegacyTableStreams none = planfixtures::LegacyCalendarStreams(LegacyPlanSpec{});
  ASSERT_EQ(none.fixFix.size(), 108u);
  struct Case {
    const char* what;
    std::vector<uint8_t> fixFix;
  } const cases[] = {
      {"an empty stream", {}},
      {"a stream of its head alone", none.fixFix},
      {"a stream cut in its head", std::vector<uint8_t>(107, 0xAB)},
  };
  for (const Case& c : cases) {
    LegacyCalendars calendars(LegacyTableStreams{c.fixFix, none.fixDeferFix});
    calendars.Build();
    EXPECT_EQ(calendars.table(), nullptr) << c.what;
    for (const uint32_t id : {0u, 1u, kNoBase}) {
      EXPECT_EQ(calendars.BaseName(id), "NA") << c.what;
      EXPECT_EQ(calendars.Field8(id), "|NA") << c.what;
    }
    EXPECT_TRUE(calendars.aborts().empty()) << c.what;
  }
  // A document without the calendar stream, and one whose legacy tables
  // exist for another reader but hold no calendar.
  FieldRecorder recorder(kFileIdProject98);
  LegacyCalendarTable::Build(recorder.get());
  LegacyCalendarTable::BaseCalendarName(1, recorder.get());
  ASSERT_NE(LegacyTablesOf(recorder.get()), nullptr);
  LegacyCalendarTable::BaseCalendarName(0, recorder.get());
  EXPECT_EQ(recorder.Written(), "NANA");
  ReleaseLegacyTables(recorder.get());
}

TEST(LegacyCalendarTableTest, ANameIsItsUnitsUpToItsFirstZeroUnit) {
  // Calendar k + 1 is the base of calendar k + 101.
  struct Case {
    const char* what;
    std::optional<std::u16string> name;
    const char* shown;
  } const cases[] = {
      {"a name", u"Standard", "Standard"},
      {"no name", std::nullopt, ""},
      {"an empty name", u"", ""},
      {"a zero unit inside", std::u16string(u"Day\0Night", 9), "Day"},
      {"units past ASCII", u"\u00C9quipe \u65E5", "\\u00C9quipe \\u65E5"},
      // Several blocks of the heap.
      {"a long name", u"A calendar whose name runs over three blocks of the heap",
       "A calendar whose name runs over three blocks of the heap"},
  };
  std::vector<LegacyCalendarSpec> specs;
  for (uint32_t k = 0; k < std::size(cases); ++k) {
    specs.push_back({.id = k + 1, .baseId = kNoBase, .name = cases[k].name});
    specs.push_back({.id = k + 101, .baseId = k + 1});
  }
  LegacyCalendars calendars(PlanOf(specs));
  calendars.Build();
  for (uint32_t k = 0; k < std::size(cases); ++k)
    EXPECT_EQ(calendars.BaseName(k + 101), cases[k].shown) << cases[k].what;
  EXPECT_TRUE(calendars.aborts().empty());
}

TEST(LegacyCalendarTableTest, ANameReferenceThatNamesNoTextGivesNoName) {
  // Calendar 1 is the base of calendar 2; its name reference is replaced.
  LegacyTableStreams streams = planfixtures::LegacyCalendarStreams(
      PlanOf({{.id = 1, .baseId = kNoBase, .name = u"Standard"}, {.id = 2, .baseId = 1}}));
  const uint32_t heapLength = static_cast<uint32_t>(streams.fixDeferFix.size());
  struct Case {
    const char* what;
    uint32_t reference;
    bool damaged;  // names a value outside the stream: reported
  } const cases[] = {
      {"no value (complement 0)", 0xFFFFFFFF, false},
      {"complement 0xFFFFFFFF", 0, false},
      {"an offset past the stream", ~(heapLength + 36), true},
      {"an offset at the stream's end", ~heapLength, true},
  };
  for (const Case& c : cases) {
    LegacyTableStreams damaged = streams;
    planfilter_test::PutU32(damaged.fixFix, 108 + 20, c.reference);
    LegacyCalendars calendars(damaged);
    calendars.Build();
    EXPECT_EQ(calendars.count(), 2u) << c.what;
    EXPECT_EQ(calendars.BaseName(2), "") << c.what;
    EXPECT_EQ(calendars.aborts().empty(), !c.damaged) << c.what;
  }
}

// The application names each resource calendar by the name value of its
// base calendar, so that one value serves many records, in a heap that may
// hold nothing else (a plan with two resource calendars, as the 2003 version
// saves the oldest generation, names "Standard" three times from a 40-byte
// stream). The value is read once and shared: however many calendars name
// it, the plan is no damaged plan.
TEST(LegacyCalendarTableTest, CalendarsThatShareANameValueReadItOnce) {
  std::vector<LegacyCalendarSpec> specs = {{.id = 1, .baseId = kNoBase, .name = u"Standard"}};
  for (uint32_t id = 2; id <= 7; ++id) specs.push_back({.id = id, .baseId = 1});
  specs.push_back({.id = 8, .baseId = 4});  // on a calendar whose name is shared
  LegacyTableStreams streams = planfixtures::LegacyCalendarStreams(PlanOf(specs));
  uint32_t standard = 0;
  std::memcpy(&standard, streams.fixFix.data() + 108 + 20, 4);
  for (uint32_t k = 1; k < specs.size(); ++k) planfilter_test::PutU32(streams.fixFix, 108 + k * 36 + 20, standard);
  ASSERT_LT(streams.fixDeferFix.size(), specs.size() * 2 * std::u16string(u"Standard").size())
      << "the heap holds the name fewer times than calendars name it";
  LegacyCalendars calendars(streams);
  calendars.Build();
  ASSERT_EQ(calendars.count(), specs.size());
  for (uint32_t id = 2; id <= 8; ++id) EXPECT_EQ(calendars.BaseName(id), "Standard") << "calendar " << id;
  EXPECT_EQ(calendars.Field8(8), "|Standard");
  EXPECT_TRUE(calendars.aborts().empty());
}

TEST(LegacyCalendarTableTest, ARecordCutShortStillMakesAnEntry) {
  // Calendar 1 is on base 2, which is its own base. The stream is cut in
  // the second record: the words past the cut read as 0xFFFFFFFF.
  const LegacyTableStreams whole = planfixtures::LegacyCalendarStreams(
      PlanOf({{.id = 1, .baseId = 2, .name = u"Resource"}, {.id = 2, .baseId = 2, .name = u"Base"}}));
  struct Case {
    uint32_t bytesOfSecond;
    uint32_t entries;
    const char* baseOf1;
    const char* baseOf2;
  } const cases[] = {
      {36, 2, "Base", "Base"},
      {24, 2, "Base", "Base"},
      // The reference's high half, cut off, reads as the 0xFFFF that the
      // complement of a small offset has there.
      {22, 2, "Base", "Base"},
      {20, 2, "", ""},  // no name reference: no name
      {8, 2, "", ""},
      {4, 2, "", ""},  // base 0xFFFFFFFF
      {1, 2, "", ""},
      {0, 1, "", ""},
  };
  for (const Case& c : cases) {
    LegacyTableStreams cut = whole;
    cut.fixFix.resize(108 + 36 + c.bytesOfSecond);
    LegacyCalendars calendars(cut);
    calendars.Build();
    EXPECT_EQ(calendars.count(), c.entries) << c.bytesOfSecond << " bytes";
    EXPECT_EQ(calendars.BaseName(1), c.baseOf1) << c.bytesOfSecond << " bytes";
    EXPECT_EQ(calendars.BaseName(2), c.baseOf2) << c.bytesOfSecond << " bytes";
    EXPECT_TRUE(calendars.aborts().empty());
  }
  // Cut in its first word, the second record is calendar 0xFFFFFF02 on
  // base 0xFFFFFFFF.
  LegacyTableStreams cut = whole;
  cut.fixFix.resize(108 + 36 + 1);
  LegacyCalendars calendars(cut);
  calendars.Build();
  ASSERT_EQ(calendars.count(), 2u);
  EXPECT_EQ(calendars.table()->entries[1].id, 0xFFFFFF02u);
  EXPECT_EQ(calendars.table()->entries[1].baseId, kNoBase);
}

// n calendars: calendar k (1-based) is named "Calendar k" and is on the
// base calendar k - 1 (calendar 1 on itself), so each name shown comes from
// another entry; every id is read a second time under another name.
std::vector<LegacyCalendarSpec> Chain(uint32_t n) {
  std::vector<LegacyCalendarSpec> specs;
  for (uint32_t k = 1; k <= n; ++k) {
    const std::string digits = std::to_string(k);
    const std::u16string number(digits.begin(), digits.end());
    specs.push_back({.id = k, .baseId = k == 1 ? 1 : k - 1, .name = u"Calendar " + number});
  }
  for (uint32_t k = 1; k <= n; ++k) specs.push_back({.id = k, .baseId = k, .name = u"Later"});
  return specs;
}

std::string ChainName(uint32_t calendarId) {
  return "Calendar " + std::to_string(calendarId == 1 ? 1 : calendarId - 1);
}

TEST(LegacyCalendarTableTest, TheTableGrowsPastItsFirstTenEntries) {
  for (const uint32_t n : {5u, 6u, 11u, 100u}) {
    LegacyCalendars calendars(PlanOf(Chain(n)));
    calendars.Build();
    ASSERT_EQ(calendars.count(), 2 * n);
    for (const uint32_t id : {1u, 2u, 10u, 11u, 12u, 21u, n}) {
      if (id <= n) {
        EXPECT_EQ(calendars.BaseName(id), ChainName(id)) << "calendar " << id << " of " << n;
      }
    }
    EXPECT_EQ(calendars.BaseName(n + 1), "");
    EXPECT_EQ(calendars.BaseName(0), "");
    EXPECT_TRUE(calendars.aborts().empty());
  }
}

// The name a scan of every entry up to the capacity finds: the first
// entry of the calendar id, then the first entry of its base id.
std::string ScannedBaseName(const LegacyCalendarTable& table, uint32_t calendarId) {
  auto first = [&](uint32_t id) -> const LegacyCalendar* {
    for (uint32_t i = 0; i < table.capacity; ++i)
      if (table.entries[i].id == id) return &table.entries[i];
    return nullptr;
  };
  const LegacyCalendar* calendar = first(calendarId);
  const LegacyCalendar* base = calendar != nullptr ? first(calendar->baseId) : nullptr;
  std::string shown;
  if (base == nullptr || base->name.buffer == nullptr) return shown;
  for (uint32_t i = 0; i < base->name.length && base->name.buffer[i] != 0; ++i)
    shown += static_cast<char>(base->name.buffer[i]);
  return shown;
}

TEST(LegacyCalendarTableTest, EveryLookupAnswersAsAScanOfEveryEntry) {
  // Ids and bases drawn from a small range, 0 and 0xFFFFFFFF among them, so
  // that ids repeat, bases are missing, and calendars of every count meet
  // the table's spare entries or fill it exactly.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  auto draw = [&](uint32_t range) { return next(8) == 0 ? 0xFFFFFFFF : next(range); };
  uint32_t named = 0;
  for (const uint32_t n : {1u, 9u, 10u, 11u, 20u, 30u, 41u, 160u}) {
    std::vector<LegacyCalendarSpec> specs;
    const uint32_t range = n / 2 + 2;
    for (uint32_t k = 0; k < n; ++k) {
      LegacyCalendarSpec spec{.id = draw(range), .baseId = draw(range)};
      if (next(4) != 0) spec.name = u"Calendar " + std::u16string(1, static_cast<char16_t>(u'A' + k % 26));
      specs.push_back(spec);
    }
    LegacyCalendars calendars(PlanOf(specs));
    calendars.Build();
    ASSERT_EQ(calendars.count(), n);
    for (uint32_t id = 0; id <= range; ++id) {
      const std::string shown = calendars.BaseName(id);
      EXPECT_EQ(shown, ScannedBaseName(*calendars.table(), id)) << "calendar " << id << " of " << n;
      named += shown.empty() ? 0 : 1;
    }
    EXPECT_EQ(calendars.BaseName(0xFFFFFFFF), ScannedBaseName(*calendars.table(), 0xFFFFFFFF)) << n;
    // Every entry past the count is zero.
    const LegacyCalendarTable& table = *calendars.table();
    for (uint32_t i = table.count; i < table.capacity; ++i) {
      EXPECT_EQ(table.entries[i].id | table.entries[i].baseId, 0u);
      EXPECT_EQ(table.entries[i].name.buffer, nullptr);
    }
  }
  // The draw gives names to find, not only misses.
  EXPECT_GT(named, 40u);
}

TEST(LegacyCalendarTableTest, ExhaustedMemoryKeepsWhatWasReadAndReportsIt) {
  const uint32_t n = 12;
  LegacyCalendars calendars(PlanOf(Chain(n)));
  const uint64_t clean = planfilter_test::ForEachAllocationFailure([&](uint64_t run) {
    const size_t abortsBefore = calendars.aborts().size();
    calendars.Build();
    const bool failed = PlatformAllocationFailed() != 0;
    EXPECT_EQ(calendars.aborts().size() > abortsBefore, failed) << "allocation " << run;
    for (size_t i = abortsBefore; i < calendars.aborts().size(); ++i)
      EXPECT_EQ(calendars.aborts()[i], kAbortOutOfMemory) << "allocation " << run;
    // Each name shown is the whole table's, or nothing when the entries
    // that give it were not read; without a table, "NA".
    const bool noTable = calendars.table() == nullptr || calendars.table()->entries == nullptr;
    for (uint32_t id = 0; id <= n + 1; ++id) {
      const std::string shown = calendars.BaseName(id);
      if (noTable) {
        EXPECT_EQ(shown, "NA") << "calendar " << id << ", allocation " << run;
      } else if (!shown.empty()) {
        EXPECT_EQ(shown, ChainName(id)) << "calendar " << id << ", allocation " << run;
      }
      if (!failed) {
        EXPECT_EQ(shown, id >= 1 && id <= n ? ChainName(id) : "") << "calendar " << id;
      }
    }
    calendars.Release();
  });
  EXPECT_GT(clean, 3u);
}

// A legacy plan's calendars go through the filter library: the table is
// built on the first section and given back when the document closes.
TEST(LegacyCalendarTableTest, ALegacyPlanReadsItsCalendarsAndGivesThemBack) {
  LegacyPlanSpec plan = PlanOf(Chain(30));
  plan.resources = {{.uniqueId = 1, .rowNumber = 1, .name = u"Ann", .calendarId = 12},
                    {.uniqueId = 2, .rowNumber = 2, .name = u"Bob", .calendarId = 77}};
  const std::vector<uint8_t> file = plan.Fixture().Bytes();
  const int64_t live = PlatformLiveBlocks();
  HostStream* document = planhost::OpenDocumentMemory(file, "/plans/calendars.mpp");
  ASSERT_NE(document, nullptr);
  const planhost::DocumentReading reading =
      planhost::ReadDocument(planfilter_test::Filter(), document, kFileIdProject98, "calendars.mpp");
  planhost::CloseStream(document);
  EXPECT_TRUE(reading.run.reachedDocumentEnd);
  EXPECT_TRUE(reading.document.warnings.empty());
  EXPECT_EQ(PlatformLiveBlocks(), live);
}

}  // namespace
