// The resource writer on records filled directly in an instance: one value
// per catalogue field, gap rows, the kind tests that empty or suffix fields
// by the resource's kind, the legacy rows' own members, and the rules of the
// resource field table.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "filter/vw_instance.h"
#include "resources/resource_writer.h"
#include "tests/support/field_recorder.h"

namespace {

using planfilter_test::FieldRecorder;
using planfilter_test::RecordedCall;
using planfilter_test::SetText;
using planfilter_test::ValueAs;

// A recorder with its own instance, whose single resource record a test fills by hand and then
// writes. The writer reads everything from the instance state, so a test sets members through
// record() or baseCalendarName(), calls Write(), and reads back the recorded calls field by field.
// A write also empties the row's strings and GUIDs, so set them again before a second write that
// should show them.
class ResourceRow : public FieldRecorder {
 public:
  // Every row starts with the name "Ann", which gives field 0 a known text and lets the gap test
  // tell a written name from an emptied one.
  explicit ResourceRow(uint16_t fileId) : FieldRecorder(fileId) { SetText(&record().name, u"Ann"); }
  // This body runs before the base destructor, while get() still returns a live instance. The
  // keyed text table may point at this file's global arrays, which the instance does not own, so
  // it is detached here and not left for later teardown.
  ~ResourceRow() override {
    // After a completed write the holders are already empty, so this matters for strings set after
    // the last write or never written.
    ReleaseResourceStrings(get());
    // Keyed texts a test lent the instance.
    get()->state.taskTables.keyedTexts = KeyedTextTable{};
  }

  ResourceRecord& record() const { return get()->state.resourceRecord; }
  // The base calendar name is kept beside the resource tables and not in the record, yet it
  // belongs to the current row: the writer shows it as field 8 and releases it with the row's
  // other strings.
  StringHolder& baseCalendarName() const { return get()->state.resourceTables.baseCalendarName; }

  // Earlier calls are dropped first, so field numbers count from 0 again on a second write.
  // Without that, Field(236) after two writes would still show the first one.
  void Write() {
    ClearCalls();
    EXPECT_EQ(WriteResourceRecord(get()), 1u);
  }
  // Writes the record and shows one field of it.
  std::string Write(size_t field, ValueAs as = ValueAs::kDouble) {
    // The text is taken from the recorded calls and not from the record, whose strings the write
    // has already released.
    Write();
    return Field(field, as);
  }
};

// Takes the slot by reference so that the case tables can set a number in one short expression.
void SetDouble(Slot& slot, double value) { Slot::SetValue(&slot, value); }

// Counts all control calls, whatever their code. Comparing the result with the catalogue size
// therefore also catches a stray control call inside a field, not just a missing end.
size_t FieldEnds(const FieldRecorder& recorder) {
  size_t ends = 0;
  for (const RecordedCall& call : recorder.calls()) ends += call.kind == RecordedCall::kControl ? 1 : 0;
  return ends;
}

// The number of fields a file generation writes. Since numbering starts at 0, the last field is
// fields - 1.
struct CountCase {
  uint16_t fileId;
  size_t fields;
};
// 171 fields are numbers 0 to 170 and 239 are numbers 0 to 238. The three older generations share
// a count but not a reader: the gap test below treats Project 2000 like the block-table files, and
// 98 and 2002 as legacy.
constexpr CountCase kCountCases[] = {{kFileIdProject98, 171},   {kFileIdProject2000, 171}, {kFileIdProject2002, 171},
                                     {kFileIdProject2007, 239}, {kFileIdProject2010, 239}, {kFileIdProject2013, 239}};

// Every field of the catalogue gets one value and its end code, and nothing
// comes after the last one: the generations before 2007 end at field 170.
TEST(WriteResourceRecord, WritesOneValuePerCatalogueFieldEachEndedByCode13) {
  // Each generation gets a new row, because a write consumes the strings of the row it shows.
  for (const CountCase& c : kCountCases) {
    ResourceRow row(c.fileId);
    // Texts are shown from field 141 with texts[1], so texts[30] lands on 141 + 29 = 170, the last
    // field of the older generations. Filling it proves that the count stops at the right field
    // and not merely at the right number.
    SetText(&row.record().texts[30], u"Text30");
    // The file name is field 238, the last one of the newer generations, and marks the end of
    // their catalogue in the same way.
    std::strcpy(row.get()->state.document.fileName, "plan.mpp");
    row.Write();
    EXPECT_EQ(FieldEnds(row), c.fields) << c.fileId;
    ASSERT_FALSE(row.calls().empty());
    EXPECT_EQ(row.calls().back().kind, RecordedCall::kControl) << c.fileId;
    const auto fields = row.Fields();
    ASSERT_EQ(fields.size(), c.fields) << c.fileId;
    // A field with an empty value still has a recorded call and shows as "|". A field list without
    // calls would mean that the writer ended a field without giving it a value.
    for (size_t i = 0; i < fields.size(); ++i) EXPECT_FALSE(fields[i].empty()) << c.fileId << " field " << i;
    EXPECT_EQ(row.Field(170), "|Text30") << c.fileId;
    // Field 238 exists only where the catalogue goes past 170.
    if (c.fields > 171) {
      EXPECT_EQ(row.Field(238), "|plan.mpp") << c.fileId;
    }
  }
}

// A gap in a block-table file's numbering: an empty value per field and
// nothing else, whatever the record holds. The legacy reader's rows are
// never gaps.
TEST(WriteResourceRecord, WritesAGapRowAsEmptyFields) {
  for (const CountCase& c : kCountCases) {
    ResourceRow row(c.fileId);
    // The values set after this mark would all be visible in an ordinary row, so an empty field
    // proves that the mark wins over the data and not that there was nothing to show.
    row.record().blankRow = 1;
    row.record().kindFlags = 0x60;
    row.record().uniqueId = 4;
    SetDouble(row.record().field234Value, 50);
    SetText(&row.record().texts[1], u"T1");
    SetText(&row.baseCalendarName(), u"Standard");
    row.Write();
    const auto fields = row.Fields();
    ASSERT_EQ(fields.size(), c.fields) << c.fileId;
    // These two ids are the legacy reader's. Their rows ignore the blank mark, so the name still
    // appears; the other fields are not checked here.
    if (c.fileId == kFileIdProject98 || c.fileId == kFileIdProject2002) {
      EXPECT_EQ(row.Field(0), "|Ann") << c.fileId;
    } else {
      for (size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(FieldRecorder::Show(fields[i], ValueAs::kDouble), "|") << c.fileId << " field " << i;
    }
    // A gap row shows none of its strings but must still release them, or they would stay in the
    // record when the next row is filled.
    EXPECT_EQ(row.record().name.buffer, nullptr) << c.fileId;
    EXPECT_EQ(row.record().texts[1].buffer, nullptr) << c.fileId;
    EXPECT_EQ(row.baseCalendarName().buffer, nullptr) << c.fileId;
  }
}

// Every holder of the row, the base-calendar name included, is freed and
// left empty after the write.
TEST(WriteResourceRecord, ReleasesEveryStringOfTheRow) {
  ResourceRow row(kFileIdProject2013);
  ResourceRecord& r = row.record();
  // A string member added to the record has to be added to this list too, since the test sees only
  // the holders named here and the texts array.
  std::vector<StringHolder*> holders = {&r.name, &r.text2, &r.text3, &r.text10, &r.linkText, &r.linkAddress,
                                        &r.linkSubAddress, &r.text35, &r.notesText, &r.unitLabel, &r.text311,
                                        &r.text801, &r.text252, &row.baseCalendarName()};
  // The whole array is included, even texts[0], which field 141 does not show: a holder that is
  // never written still has to be freed.
  for (StringHolder& text : r.texts) holders.push_back(&text);
  for (StringHolder* holder : holders) SetText(holder, u"held");
  row.Write();
  for (size_t i = 0; i < holders.size(); ++i) {
    // Both members are checked because a freed buffer with a length left behind would describe
    // text that no longer exists.
    EXPECT_EQ(holders[i]->buffer, nullptr) << "holder " << i;
    EXPECT_EQ(holders[i]->length, 0u) << "holder " << i;
  }
}

// ---------------------------------------------------------------------------
// The kinds of resource.

// A value in every field that a kind test empties or suffixes, each telling
// its field by its number.
void FillKindFields(ResourceRecord& r) {
  // Code 1 gives field 7 its plain work value. The alternate cases keep this code and still expect
  // the value that code 3 gives, so there the flag decides and not the code.
  r.kindCode = 1;
  SetDouble(r.field3Value, 100);
  // Fields 3 and 234 are the exceptions to the numbering. With 100 here and a peak of 150 the peak
  // is above, so field 235 reads Yes for a work resource.
  SetDouble(r.rateA, 4);
  SetDouble(r.rateB, 5);
  SetDouble(r.field6Value, 6);
  SetDouble(r.field13Value, 13);
  SetDouble(r.field14Value, 14);
  SetDouble(r.field16Value, 16);
  SetDouble(r.field19Value, 19);
  SetDouble(r.field20Value, 20);
  SetDouble(r.field21Value, 21);
  SetDouble(r.field22Value, 22);
  SetDouble(r.field24Value, 24);
  SetDouble(r.field29Value, 29);
  SetDouble(r.field31Value, 31);
  // The four groups hold ten entries each: C is fields 171 to 180, D 181 to 190, E 191 to 200 and
  // F 201 to 210. An entry's field is the group's first field plus its index, so valuesD[9] is 181
  // + 9 = 190.
  SetDouble(r.valuesC[0], 171);
  SetDouble(r.valuesD[9], 190);
  SetDouble(r.valuesE[0], 191);
  SetDouble(r.valuesF[0], 201);
  SetDouble(r.valuesF[9], 210);
  // The numbers in these member names are not field numbers and do not follow the field order: 754
  // is shown as field 220, 753 as 221, 757 as 222 and 756 as 223.
  SetDouble(r.single754, 220);
  SetDouble(r.single753, 221);
  SetDouble(r.single757, 222);
  SetDouble(r.single756, 223);
  SetDouble(r.field234Value, 150);
}

// One expected field in the recorder's notation: "|" starts a text, so "|" alone is an empty
// value, and "[d 13] hrs" is a double followed by a text suffix.
struct Shown {
  size_t field;
  const char* shown;
};

// One combination of kind inputs with the fields it decides. Only the listed fields are compared,
// so a field left out of a case is simply not tested there.
struct KindCase {
  const char* what;
  uint16_t fileId;
  uint8_t kindFlags;
  uint16_t nonWorkKind;
  const char16_t* unitLabel;  // null: none
  std::vector<Shown> fields;
};

// Two members decide the kind. nonWorkKind 0 is work; nonWorkKind 1 is cost when kindFlags has
// 0x10 and material otherwise. A further bit, 0x20 or in the 2013 layout 0x40, makes the resource
// an alternate of that kind.
TEST(WriteResourceRecord, ShowsEachKindOfResourceByItsRules) {
  // An alternate resource empties the ordinary numbers and opens fields 191 to 210 and 220 to 223
  // instead. Of these, 191, 220 and 222 need the cost flag whatever nonWorkKind is, while 201, 221
  // and 223 need a work resource. That is why alternate work with the cost flag shows both sets
  // and alternate material shows neither.
  const KindCase cases[] = {
      {"work", kFileIdProject2010, 0, 0, nullptr,
       {{3, "[d 100]%"}, {4, "[d 4]/hr"}, {5, "[d 5]/hr"}, {6, "[d 6]"}, {7, "|{w 79862}"}, {8, "|Standard"},
        {13, "[d 13] hrs"}, {14, "[d 14]"}, {19, "[d 19]"}, {21, "[d 21]"}, {22, "[d 22]"}, {24, "[d 24] hrs"},
        {29, "[d 29] hrs"}, {31, "[d 31] hrs"}, {171, "[d 171]"}, {190, "[d 190] hrs"}, {191, "|"}, {201, "|"},
        {212, "|Work"}, {217, "|No"}, {220, "|"}, {221, "|"}, {222, "|"}, {223, "|"}, {234, "[d 150]%"}, {235, "|Yes"}}},
      // The unit label is what a work value counts, and the peak is per day.
      {"material with a unit label", kFileIdProject2010, 0, 1, u"t",
       {{3, "|"}, {4, "[d 4]"}, {5, "|"}, {6, "[d 6]"}, {8, "|"}, {13, "[d 13] t"}, {19, "|"}, {20, "|"}, {21, "|"},
        {24, "[d 24] t"}, {29, "|"}, {190, "[d 190] t"}, {212, "|Material"}, {217, "|No"}, {234, "[d 1.5] t/day"}}},
      {"material without a unit label", kFileIdProject2010, 0, 1, nullptr,
       {{4, "[d 4]"}, {13, "[d 13] "}, {29, "|"}, {212, "|Material"}, {234, "[d 150]%"}}},
      {"cost", kFileIdProject2010, 0x10, 1, nullptr,
       {{3, "|"}, {4, "|"}, {5, "|"}, {6, "|"}, {8, "|"}, {13, "[d 13] "}, {19, "[d 19]"}, {20, "[d 20]"},
        {21, "[d 21]"}, {29, "[d 29] "}, {191, "|"}, {212, "|Cost"}, {220, "|"}, {234, "[d 150]%"}}},
      // The cost flag alone makes no cost resource of a work resource.
      {"work with the cost flag", kFileIdProject2010, 0x10, 0, nullptr,
       {{4, "[d 4]/hr"}, {6, "[d 6]"}, {13, "[d 13] hrs"}, {212, "|Work"}, {220, "|"}}},
      {"alternate work", kFileIdProject2010, 0x20, 0, nullptr,
       {{3, "|"}, {4, "|"}, {5, "|"}, {6, "|"}, {7, "|{w 79864}"}, {8, "|Standard"}, {13, "|"}, {14, "|"}, {16, "|"},
        {19, "|"}, {21, "|"}, {22, "|"}, {24, "|"}, {29, "|"}, {31, "|"}, {171, "|"}, {190, "|"}, {191, "|"},
        {201, "[d 201] hrs"}, {210, "[d 210] hrs"}, {212, "|Work"}, {217, "|Yes"}, {220, "|"}, {221, "[d 221] hrs"},
        {222, "|"}, {223, "[d 223] hrs"}, {234, "|"}, {235, "|Yes"}}},
      {"alternate work with the cost flag", kFileIdProject2010, 0x30, 0, nullptr,
       {{191, "[d 191]"}, {201, "[d 201] hrs"}, {220, "[d 220]"}, {221, "[d 221] hrs"}, {222, "[d 222]"}}},
      {"alternate material", kFileIdProject2010, 0x20, 1, u"t",
       {{4, "|"}, {6, "|"}, {7, "|{w 79864}"}, {13, "|"}, {191, "|"}, {201, "|"}, {212, "|Material"}, {217, "|Yes"},
        {221, "|"}, {234, "|"}}},
      {"alternate cost", kFileIdProject2010, 0x30, 1, nullptr,
       {{19, "|"}, {191, "[d 191]"}, {201, "|"}, {212, "|Cost"}, {217, "|Yes"}, {220, "[d 220]"}, {221, "|"}}},
      // The 2013 layout keeps the alternate kind one bit higher.
      {"2013, alternate work", kFileIdProject2013, 0x40, 0, nullptr,
       {{7, "|{w 79864}"}, {13, "|"}, {201, "[d 201] hrs"}, {217, "|Yes"}}},
      {"2013, the earlier bit", kFileIdProject2013, 0x20, 0, nullptr,
       {{7, "|{w 79862}"}, {13, "[d 13] hrs"}, {201, "|"}, {217, "|No"}}},
      {"2010, the 2013 bit", kFileIdProject2010, 0x40, 0, nullptr,
       {{13, "[d 13] hrs"}, {217, "|No"}}},
  };
  for (const KindCase& c : cases) {
    ResourceRow row(c.fileId);
    // All cases start from the same values, so a difference between them can come only from the
    // flags, the kind, the unit label and the file id.
    FillKindFields(row.record());
    row.record().kindFlags = c.kindFlags;
    row.record().nonWorkKind = c.nonWorkKind;
    if (c.unitLabel != nullptr) SetText(&row.record().unitLabel, c.unitLabel);
    // The calendar is set for material and cost too, so their empty field 8 shows that the kind
    // hides the name.
    SetText(&row.baseCalendarName(), u"Standard");
    row.Write();
    for (const Shown& f : c.fields)
      EXPECT_EQ(row.Field(f.field, ValueAs::kDouble), f.shown) << c.what << ", field " << f.field;
  }
}

// ---------------------------------------------------------------------------
// The rules of single fields and groups.

struct RuleCase {
  // One rule: set prepares the row, then a single field is written and compared. The as member
  // must match the type the field is written with, such as kFloat for durations and kDouble for
  // slots, because it decides how the recorded number is read.
  const char* what;
  uint16_t fileId;
  std::function<void(ResourceRow&)> set;
  size_t field;
  ValueAs as;
  const char* shown;
};

// A new row for each case keeps values from leaking into the next, so a case with an empty set
// function shows what an untouched record gives.
void RunCases(const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    ResourceRow row(c.fileId);
    c.set(row);
    EXPECT_EQ(row.Write(c.field, c.as), c.shown) << c.what << ", field " << c.field;
  }
}

// The legacy reader's rows keep their own members for fields 3..6, 8, 45 and
// 91..110, and are shown whatever the kind members hold.
TEST(WriteResourceRecord, ShowsTheLegacyRowsOwnMembers) {
  // The same member is tried under both ids in several cases, because each reader fills its own
  // member for these fields and the writer must ignore the other's.
  const uint16_t legacy = kFileIdProject98;
  const uint16_t block = kFileIdProject2010;
  // Each flag case sets one bit, so a Yes ties the field to exactly that bit. The block rows'
  // flags run evenly, bit = field - 91: field 100 is bit 9, 0x200, and field 110 is bit 19,
  // 0x80000. The legacy word has no such single run: field 100 is 0x8000 but field 101 is
  // 0x200000, and 0x10000 does not set it.
  RunCases({
      {"3 without %", legacy, [](ResourceRow& r) { SetDouble(r.record().field3Value, 100); }, 3, ValueAs::kDouble,
       "[d 100]"},
      {"4", legacy, [](ResourceRow& r) { SetDouble(r.record().rateA, 4); }, 4, ValueAs::kDouble, "[d 4]/hr"},
      {"5", legacy, [](ResourceRow& r) { SetDouble(r.record().rateB, 5); }, 5, ValueAs::kDouble, "[d 5]/hr"},
      {"6", legacy, [](ResourceRow& r) { SetDouble(r.record().field6Value, 6); }, 6, ValueAs::kDouble, "[d 6]"},
      // No legacy calendar table is read: the base calendar reads "NA".
      {"8", legacy, [](ResourceRow& r) { SetText(&r.baseCalendarName(), u"Standard"); }, 8, ValueAs::kDouble,
       "|NA"},
      {"45 legacy bit", legacy, [](ResourceRow& r) { r.record().legacyFlagWord = 0x800; }, 45, ValueAs::kU32,
       "|Yes"},
      {"45 legacy, index flag", legacy, [](ResourceRow& r) { r.record().indexFlag12 = 1; }, 45, ValueAs::kU32, "|No"},
      {"45 block, index flag", block, [](ResourceRow& r) { r.record().indexFlag12 = 1; }, 45, ValueAs::kU32, "|Yes"},
      {"45 block, legacy bit", block, [](ResourceRow& r) { r.record().legacyFlagWord = 0x800; }, 45, ValueAs::kU32,
       "|No"},
      {"91 bit 0x40", legacy, [](ResourceRow& r) { r.record().legacyFlagWord = 0x40; }, 91, ValueAs::kU32, "|Yes"},
      {"92 not bit 0x40", legacy, [](ResourceRow& r) { r.record().legacyFlagWord = 0x40; }, 92, ValueAs::kU32, "|No"},
      {"100 bit 0x8000", legacy, [](ResourceRow& r) { r.record().legacyFlagWord = 0x8000; }, 100, ValueAs::kU32,
       "|Yes"},
      {"101 bit 0x200000", legacy, [](ResourceRow& r) { r.record().legacyFlagWord = 0x200000; }, 101, ValueAs::kU32,
       "|Yes"},
      {"101 not bit 0x10000", legacy, [](ResourceRow& r) { r.record().legacyFlagWord = 0x10000; }, 101,
       ValueAs::kU32, "|No"},
      {"110 bit 0x40000000", legacy, [](ResourceRow& r) { r.record().legacyFlagWord = 0x40000000; }, 110,
       ValueAs::kU32, "|Yes"},
      {"110 block", block, [](ResourceRow&) {}, 110, ValueAs::kU32, "|No"},
      {"91 block, Flag1", block, [](ResourceRow& r) { r.record().flags = 0x1; }, 91, ValueAs::kU32, "|Yes"},
      {"100 block, Flag10", block, [](ResourceRow& r) { r.record().flags = 0x200; }, 100, ValueAs::kU32, "|Yes"},
      {"110 block, Flag20", block, [](ResourceRow& r) { r.record().flags = 0x80000; }, 110, ValueAs::kU32, "|Yes"},
      {"109 block, not Flag20", block, [](ResourceRow& r) { r.record().flags = 0x80000; }, 109, ValueAs::kU32,
       "|No"},
      {"91 block, legacy bit", block, [](ResourceRow& r) { r.record().legacyFlagWord = 0x40; }, 91, ValueAs::kU32,
       "|No"},
      {"91 legacy, block bit", legacy, [](ResourceRow& r) { r.record().flags = 0x1; }, 91, ValueAs::kU32, "|No"},
      {"50 entry 12", legacy, [](ResourceRow& r) { r.record().kindCode2 = 12; }, 50, ValueAs::kU32, "|{w 79872}"},
      {"50 past the table", legacy, [](ResourceRow& r) { r.record().kindCode2 = 13; }, 50, ValueAs::kU32, "|"},
      {"51 entry 1", legacy, [](ResourceRow& r) { SetDouble(r.record().costs[0], 1); }, 51, ValueAs::kDouble,
       "[d 1]"},
      {"60 entry 10", legacy, [](ResourceRow& r) { SetDouble(r.record().costs[9], 10); }, 60,
       ValueAs::kDouble, "[d 10]"},
  });
}

// Two entries with a missing key between them, so that a lookup by key can be told from one by
// position. They have static storage because the instance is lent a pointer to them and must not
// outlive or free them.
KeyedTextEntry gKeyedTexts[] = {{7, {nullptr, nullptr, 0}}, {9, {nullptr, nullptr, 0}}};
// These units have no terminating zero, so the lengths given when they are lent, 6 and 5, are what
// bounds the text.
uint16_t gDesign[] = {'D', 'e', 's', 'i', 'g', 'n'};
uint16_t gBuild[] = {'B', 'u', 'i', 'l', 'd'};

// Points the instance at the global entries without copying them. The table sits among the task
// tables although resource fields 224 to 233 read it, and the destructor of ResourceRow detaches
// it again.
void LendKeyedTexts(ResourceRow& row) {
  gKeyedTexts[0].text = {gDesign, gDesign, 6};
  gKeyedTexts[1].text = {gBuild, gBuild, 5};
  KeyedTextTable& table = row.get()->state.taskTables.keyedTexts;
  table.entries = gKeyedTexts;
  // The count must match the number of entries in gKeyedTexts.
  table.count = 2;
}

TEST(WriteResourceRecord, WritesEachFieldByItsRule) {
  const uint16_t id = kFileIdProject2010;
  // Untouched members do not all show as empty: fields 34 and 37 read NA, 23, 44, 46 and 49 a
  // single space, 42 No. In the day fields 0xFFFF stands for no day and reads NA, while other
  // values, such as 0x21, are written as the number 33.
  RunCases({
      {"0", id, [](ResourceRow&) {}, 0, ValueAs::kU32, "|Ann"},
      {"1", id, [](ResourceRow& r) { SetText(&r.record().text2, u"A"); }, 1, ValueAs::kU32, "|A"},
      {"2", id, [](ResourceRow& r) { SetText(&r.record().text3, u"Crew"); }, 2, ValueAs::kU32, "|Crew"},
      {"7 code 0", id, [](ResourceRow&) {}, 7, ValueAs::kU32, "|{w 79843}"},
      {"7 code 3", id, [](ResourceRow& r) { r.record().kindCode = 3; }, 7, ValueAs::kU32, "|{w 79864}"},
      {"7 code 4", id, [](ResourceRow& r) { r.record().kindCode = 4; }, 7, ValueAs::kU32, "|"},
      {"8 no name", id, [](ResourceRow&) {}, 8, ValueAs::kU32, "|"},
      {"9", id, [](ResourceRow& r) { SetText(&r.record().text10, u"ann@x"); }, 9, ValueAs::kU32, "|ann@x"},
      {"10", id, [](ResourceRow& r) { r.record().uniqueId = 17; }, 10, ValueAs::kU32, "[u 17]"},
      {"11", id, [](ResourceRow& r) { r.record().rowNumber = 3; }, 11, ValueAs::kU32, "[u 3]"},
      {"12", id, [](ResourceRow& r) { SetText(&r.record().text35, u"G"); }, 12, ValueAs::kU32, "|G"},
      {"15", id, [](ResourceRow& r) { r.record().percentOfWork = 80; }, 15, ValueAs::kU32, "[u 80]"},
      {"23", id, [](ResourceRow&) {}, 23, ValueAs::kU32, "| "},
      {"32 absent", id, [](ResourceRow& r) { r.record().day32 = 0xFFFF; }, 32, ValueAs::kU32, "|NA"},
      {"33 a day", id, [](ResourceRow& r) { r.record().day33 = 0x21; }, 33, ValueAs::kU32, "[u 33]"},
      {"34", id, [](ResourceRow&) {}, 34, ValueAs::kU32, "|NA"},
      {"37", id, [](ResourceRow&) {}, 37, ValueAs::kU32, "|NA"},
      {"38 address alone, as field 40", id, [](ResourceRow& r) { SetText(&r.record().linkAddress, u"http://a"); },
       38, ValueAs::kU32, "|http://a"},
      {"38 with a sub-address", id,
       [](ResourceRow& r) {
         // With both parts present field 38 joins them with a '#'; the address alone is shown
         // without one.
         SetText(&r.record().linkAddress, u"http://a");
         SetText(&r.record().linkSubAddress, u"b");
       },
       38, ValueAs::kU32, "|http://a#b"},
      {"39", id, [](ResourceRow& r) { SetText(&r.record().linkText, u"site"); }, 39, ValueAs::kU32, "|site"},
      {"40", id, [](ResourceRow& r) { SetText(&r.record().linkAddress, u"http://a"); }, 40, ValueAs::kU32,
       "|http://a"},
      {"41", id, [](ResourceRow& r) { SetText(&r.record().linkSubAddress, u"b"); }, 41, ValueAs::kU32, "|b"},
      {"42", id, [](ResourceRow&) {}, 42, ValueAs::kU32, "|No"},
      {"44", id, [](ResourceRow&) {}, 44, ValueAs::kU32, "| "},
      {"46", id, [](ResourceRow&) {}, 46, ValueAs::kU32, "| "},
      {"47 set", id, [](ResourceRow& r) { r.record().indexFlag14 = 0x80000; }, 47, ValueAs::kU32, "|Yes"},
      {"47 another bit", id, [](ResourceRow& r) { r.record().indexFlag14 = 0x40000; }, 47, ValueAs::kU32, "|No"},
      {"48", id, [](ResourceRow& r) { r.record().entryCount87 = 2; }, 48, ValueAs::kU32, "[u 2]"},
      {"49", id, [](ResourceRow&) {}, 49, ValueAs::kU32, "| "},
      {"50 block rows", id, [](ResourceRow&) {}, 50, ValueAs::kU32, "|{w 79844}"},
      {"61 entry 1", id, [](ResourceRow& r) { r.record().daysC[0] = 0xFFFF; }, 61, ValueAs::kU32, "|NA"},
      {"70 entry 10", id, [](ResourceRow& r) { r.record().daysC[9] = 70; }, 70, ValueAs::kU32, "[u 70]"},
      {"71 entry 1", id,
       [](ResourceRow& r) {
         // Durations count tenths of a minute and the unit code only selects how they are shown.
         // Unit 5 is hours: 4800 / 600 = 8.
         r.record().durationUnits[0] = 5;
         r.record().durations[0] = 4800;
       },
       71, ValueAs::kFloat, "[f 8] hrs"},
      {"80 entry 10", id,
       [](ResourceRow& r) {
         // Unit 3 is minutes: 100 / 10 = 10. Index 9 is the last of the ten durations, field 71 +
         // 9 = 80.
         r.record().durationUnits[9] = 3;
         r.record().durations[9] = 100;
       },
       80, ValueAs::kFloat, "[f 10] Mins"},
      {"80 nothing", id, [](ResourceRow&) {}, 80, ValueAs::kFloat, "|0 hrs"},
      {"81 entry 1", id, [](ResourceRow& r) { r.record().daysB[0] = 81; }, 81, ValueAs::kU32, "[u 81]"},
      {"90 entry 10", id, [](ResourceRow& r) { r.record().daysB[9] = 0xFFFF; }, 90, ValueAs::kU32, "|NA"},
      {"111 entry 1", id, [](ResourceRow& r) { SetDouble(r.record().numbers[0], 1.5); }, 111, ValueAs::kDouble,
       "[d 1.5]"},
      {"130 entry 20", id, [](ResourceRow& r) { SetDouble(r.record().numbers[19], 20); }, 130, ValueAs::kDouble,
       "[d 20]"},
      {"131 entry 1", id, [](ResourceRow& r) { r.record().daysA[0] = 131; }, 131, ValueAs::kU32, "[u 131]"},
      {"140 entry 10", id, [](ResourceRow& r) { r.record().daysA[9] = 0xFFFF; }, 140, ValueAs::kU32, "|NA"},
      {"141 text 1", id, [](ResourceRow& r) { SetText(&r.record().texts[1], u"T1"); }, 141, ValueAs::kU32, "|T1"},
      {"141 not text 0", id, [](ResourceRow& r) { SetText(&r.record().texts[0], u"T0"); }, 141, ValueAs::kU32, "|"},
      {"180 entry 10", id, [](ResourceRow& r) { SetDouble(r.record().valuesC[9], 180); }, 180, ValueAs::kDouble,
       "[d 180]"},
      {"181 entry 1", id, [](ResourceRow& r) { SetDouble(r.record().valuesD[0], 181); }, 181, ValueAs::kDouble,
       "[d 181] hrs"},
      {"200 entry 10", id,
       [](ResourceRow& r) {
         // Both bits are needed: 0x20 makes the resource an alternate and 0x10 opens the cost
         // values. Without them field 200 would be empty, whatever valuesE holds.
         r.record().kindFlags = 0x30;
         SetDouble(r.record().valuesE[9], 200);
       },
       200, ValueAs::kDouble, "[d 200]"},
      {"211 no notes", id, [](ResourceRow&) {}, 211, ValueAs::kU32, "| "},
      {"213", id, [](ResourceRow& r) { SetText(&r.record().unitLabel, u"t"); }, 213, ValueAs::kU32, "|t"},
      {"214", id, [](ResourceRow& r) { SetText(&r.record().text311, u"c"); }, 214, ValueAs::kU32, "|c"},
      {"215", id, [](ResourceRow& r) { SetText(&r.record().text801, u"d"); }, 215, ValueAs::kU32, "|d"},
      {"216", id, [](ResourceRow& r) { SetText(&r.record().text252, u"e"); }, 216, ValueAs::kU32, "|e"},
      {"218 set", id, [](ResourceRow& r) { r.record().kindFlags2 = 0x04; }, 218, ValueAs::kU32, "|Yes"},
      {"218 clear", id, [](ResourceRow& r) { r.record().kindFlags2 = 0x08; }, 218, ValueAs::kU32, "|No"},
      {"219 proposed", id, [](ResourceRow& r) { r.record().kindFlags2 = 0x08; }, 219, ValueAs::kU32, "|Proposed"},
      {"219 committed", id, [](ResourceRow& r) { r.record().kindFlags2 = 0x04; }, 219, ValueAs::kU32,
       "|Committed"},
      // Keyed texts: field 224 + k reads key k + 1; key 0 shows nothing.
      {"224 key 0", id, [](ResourceRow& r) { LendKeyedTexts(r); }, 224, ValueAs::kU32, "|"},
      {"224 entry 1", id,
       [](ResourceRow& r) {
         // Key 9 is the second entry of the table, so reading Build shows that the value is
         // matched against the keys and not used as an index.
         LendKeyedTexts(r);
         r.record().keyedValues[0] = 9;
       },
       224, ValueAs::kU32, "|Build"},
      {"233 entry 10", id,
       [](ResourceRow& r) {
         // Field 233 is 224 + 9 and so reads the last key, keyedValues[9].
         LendKeyedTexts(r);
         r.record().keyedValues[9] = 7;
       },
       233, ValueAs::kU32, "|Design"},
      {"233 unknown key", id,
       [](ResourceRow& r) {
         // Key 8 lies between the two existing keys, so the empty result also rules out taking the
         // nearest entry.
         LendKeyedTexts(r);
         r.record().keyedValues[9] = 8;
       },
       233, ValueAs::kU32, "|"},
      // Field 235 compares the peak with field 3's value.
      {"235 no peak", id, [](ResourceRow& r) { SetDouble(r.record().field3Value, 100); }, 235, ValueAs::kU32, "|NA"},
      {"235 above", id,
       [](ResourceRow& r) {
         // A peak whose bytes are all zero gives NA before any comparison; otherwise the field is
         // Yes when the peak is greater than field 3, here 120 against 100.
         SetDouble(r.record().field234Value, 120);
         SetDouble(r.record().field3Value, 100);
       },
       235, ValueAs::kU32, "|Yes"},
      {"235 equal", id,
       [](ResourceRow& r) {
         // The comparison is strict, so a peak that just reaches field 3's value is not above it.
         SetDouble(r.record().field234Value, 100);
         SetDouble(r.record().field3Value, 100);
       },
       235, ValueAs::kU32, "|No"},
      // -0.0 is a value whose bytes are not all zero.
      {"235 negative zero", id, [](ResourceRow& r) { SetDouble(r.record().field234Value, -0.0); }, 235,
       ValueAs::kU32, "|No"},
      {"236 the GUID copy", id, [](ResourceRow& r) { r.get()->state.rowGuids.third = RecordGuid{1, 2, 3, 4, 5, 6}; },
       236, ValueAs::kU32, "|00000001-0002-0003-0004-000000050006"},
      {"237 the resource GUID", id,
       [](ResourceRow& r) { r.record().resourceGuid = RecordGuid{0xA, 0xB, 0xC, 0xD, 0xE, 0xF}; }, 237,
       ValueAs::kU32, "|0000000A-000B-000C-000D-0000000E000F"},
      {"238 file name", id, [](ResourceRow& r) { std::strcpy(r.get()->state.document.fileName, "plan.mpp"); }, 238,
       ValueAs::kU32, "|plan.mpp"},
  });
}

// Both GUIDs are written once: the holders are clear after the record.
TEST(WriteResourceRecord, ClearsTheGuidHoldersItWrites) {
  ResourceRow row(kFileIdProject2013);
  // The six members print as 8, 4, 4, 4 and 12 hex digits; the last group joins the fifth member,
  // 56789ABC, with the sixth, DEF0.
  const RecordGuid guid{0x12345678, 0x9ABC, 0xDEF0, 0x1234, 0x56789ABC, 0xDEF0};
  row.record().resourceGuid = guid;
  // Field 236 comes from the instance's row GUIDs and field 237 from the record, so the two
  // holders have to be cleared separately and both are filled here.
  row.get()->state.rowGuids.third = guid;
  row.Write();
  EXPECT_EQ(row.Field(236), "|12345678-9ABC-DEF0-1234-56789ABCDEF0");
  EXPECT_EQ(row.Field(237), "|12345678-9ABC-DEF0-1234-56789ABCDEF0");
  // Nothing is set between the two writes. A cleared GUID is still written, as all zeros and not
  // as an empty value, so a holder that kept its old value would show up here.
  row.Write();
  EXPECT_EQ(row.Field(236), "|00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(row.Field(237), "|00000000-0000-0000-0000-000000000000");
}

}  // namespace
