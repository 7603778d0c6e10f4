// The formatting operations: each writes one value of the current field, a
// number as a float in a value cell of its own and the text after it as
// characters.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "filter/vw_instance.h"
#include "format/value_formatting.h"
#include "tests/support/field_recorder.h"

namespace {

using planfilter_test::FieldRecorder;
using planfilter_test::SetText;
using planfilter_test::ValueAs;

struct DecimalCase {
  uint32_t value;
  const char* shown;
};

TEST(PutDecimal, WritesEveryDigitWithoutLeadingZeros) {
  const DecimalCase cases[] = {{0, "0"}, {7, "7"}, {100, "100"}, {10023, "10023"}, {123456, "123456"},
                               {4294967295u, "4294967295"}};
  for (const DecimalCase& c : cases) {
    FieldRecorder host(kFileIdProject2010);
    PutDecimal(c.value, host.get());
    EXPECT_EQ(host.Written(), c.shown) << c.value;
  }
}

struct HoursCase {
  uint16_t unit;
  uint32_t value;
  uint8_t flag272;
  const char* shown;
};

TEST(PutHours, ShowsExactHoursOrMinutesByUnit) {
  const HoursCase cases[] = {
      // Zero is text, whatever the unit and the estimate flag.
      {5, 0, 0, "|0 hrs"},
      {3, 0, 1, "|0 hrs"},
      {7, 0, 1, "|0 hrs"},
      {5, 8999, 0, "[f 14.99833] hrs"},
      // Every unit but minutes shows the exact hours, the part of an hour
      // included; whole hours stay whole.
      {7, 8999, 0, "[f 14.99833] hrs"},
      {6, 8999, 1, "[f 14.99833] hrs?"},
      {7, 10, 0, "[f 0.01666667] hrs"},  // one minute
      {10, 900, 0, "[f 1.5] hrs"},       // ninety minutes
      {7, 4800, 0, "[f 8] hrs"},
      // Minutes never carry the estimate mark.
      {3, 8999, 1, "[f 899.9] Mins"},
      {5, 4800, 1, "[f 8] hrs?"},
  };
  for (const HoursCase& c : cases) {
    FieldRecorder host(kFileIdProject2010);
    host.get()->state.taskRecord.flag272 = c.flag272;
    PutHours(c.unit, c.value, host.get());
    EXPECT_EQ(host.Written(), c.shown) << "unit " << c.unit << ", value " << c.value << ", flag272 " << +c.flag272;
  }
}

struct DurationCase {
  uint8_t plain;
  uint32_t value;
  uint16_t unit;
  const char* shown;
};

TEST(PutDuration, DividesByTheUnitsLengthAndSuffixesByTheFlag) {
  const DurationCase cases[] = {
      {2, 4800, 7, "[f 0.3333333] days"},  // a day is 24 hours
      {0, 4800, 5, "[f 8] ehrs"},
      {2, 4800, 6, "[f 8] hrs"},
      {0, 14400, 8, "[f 1] edays"},
      {2, 100800, 10, "[f 1] wks"},  // a week is 168 hours
      {0, 100800, 10, "[f 1] ewks"},
      {2, 100, 9, "[f 10] mins"},
      {0, 100, 3, "[f 10] emins"},
      {2, 0, 5, "[f 0] hrs"},  // zero is a number here
  };
  for (const DurationCase& c : cases) {
    FieldRecorder host(kFileIdProject2010);
    PutDuration(c.plain, c.value, c.unit, host.get());
    EXPECT_EQ(host.Written(), c.shown) << "plain " << +c.plain << ", value " << c.value << ", unit " << c.unit;
  }
}

struct VarianceCase {
  uint16_t dayA, timeA, dayB, timeB;
  const char* shown;
};

// Day 0 is a Saturday: day 2 is a Monday, day 6 a Friday, day 7 a Saturday.
TEST(PutVarianceHours, CountsFiveDaysOfEightHoursAWeek) {
  const VarianceCase cases[] = {
      {3, 0, 2, 0, "[f 8] hrs"},     // Tuesday from Monday
      {9, 0, 6, 0, "[f 8] hrs"},     // Monday from the Friday before: the weekend is not worked
      {9, 0, 7, 0, "[f 0] hrs"},     // Monday from the Saturday before
      {9, 0, 8, 0, "[f 0] hrs"},     // Monday from the Sunday before
      {7, 0, 6, 0, "[f -24] hrs"},   // Saturday from Friday
      {2, 0, 9, 0, "[f -40] hrs"},   // a week back
      {16, 0, 2, 0, "[f 80] hrs"},   // two weeks on
      {3, 4800, 3, 600, "[f 7] hrs"},  // whole clock hours of the same day
      {3, 659, 3, 0, "[f 1] hrs"},   // the part of an hour is dropped
      {5, 600, 5, 600, "[f 0] hrs"},   // the same point
      {0, 0, 5, 0, "[f 0] hrs"},     // no date on one side
      {5, 0, 0xFFFF, 0, "[f 0] hrs"},
      {0xFFFF, 0, 0xFFFF, 600, "[f 0] hrs"},
  };
  for (const VarianceCase& c : cases) {
    FieldRecorder host(kFileIdProject2010);
    PutVarianceHours(c.dayA, c.timeA, c.dayB, c.timeB, host.get());
    EXPECT_EQ(host.Written(), c.shown) << "A " << c.dayA << "/" << c.timeA << ", B " << c.dayB << "/" << c.timeB;
  }
}

struct LagCase {
  uint32_t magnitude;
  uint16_t unit;
  const char* shown;
};

TEST(PutLag, WritesAWholeNumberAndTheUnitsSuffixAsCharacters) {
  const LagCase cases[] = {
      {4800, 7, "8 hrs"},  {4800, 5, "8 hrs"},      {4799, 9, "7 hrs"}, {4800, 8, "4800 default"},
      {50, 19, "50%"},     {25, 3, "2 mins"},       {0, 3, "0 mins"},   {600, 10, "600 default"},
  };
  for (const LagCase& c : cases) {
    FieldRecorder host(kFileIdProject2010);
    PutLag(c.magnitude, c.unit, host.get());
    EXPECT_EQ(host.Written(), c.shown) << c.magnitude << ", unit " << c.unit;
  }
}

TEST(PutLinkType, NamesTheFourTypesAndNothingElse) {
  const char* const shown[] = {"FF", "FS", "SF", "SS", "", ""};
  const uint16_t types[] = {0, 1, 2, 3, 4, 0xFFFF};
  for (size_t i = 0; i < std::size(types); ++i) {
    FieldRecorder host(kFileIdProject2010);
    PutLinkType(types[i], host.get());
    EXPECT_EQ(host.Written(), shown[i]) << types[i];
  }
}

constexpr RecordGuid kSampleGuid{0x0123ABCD, 0x00EF, 0xA1B2, 0x0C3D, 0x4E5F6071, 0x0082};
constexpr const char* kSampleGuidText = "0123ABCD-00EF-A1B2-0C3D-4E5F60710082";
constexpr const char* kZeroGuidText = "00000000-0000-0000-0000-000000000000";

struct GuidCase {
  uint16_t kind;
  const char* shown;
  bool taskCleared, resourceCleared, thirdCleared;
};

// Every holder holds the sample; each kind writes its own and clears what it
// owns: the resource GUID has its copy in the third holder.
TEST(PutGuidText, WritesTheKindsHolderInEightFourFourFourTwelveAndClearsIt) {
  const GuidCase cases[] = {
      {kGuidTask, kSampleGuidText, true, false, false},
      {kGuidResource, kSampleGuidText, false, true, true},
      {kGuidThird, kSampleGuidText, false, false, true},
      {2, kZeroGuidText, false, false, false},
  };
  for (const GuidCase& c : cases) {
    FieldRecorder host(kFileIdProject2010);
    VwInstance* instance = host.get();
    instance->state.taskRecord.taskGuid = kSampleGuid;
    instance->state.resourceRecord.resourceGuid = kSampleGuid;
    instance->state.rowGuids.third = kSampleGuid;
    PutGuidText(c.kind, instance);
    EXPECT_EQ(host.Written(), c.shown) << "kind " << c.kind;
    EXPECT_EQ(instance->state.taskRecord.taskGuid.group1 == 0, c.taskCleared) << "kind " << c.kind;
    EXPECT_EQ(instance->state.resourceRecord.resourceGuid.group1 == 0, c.resourceCleared) << "kind " << c.kind;
    EXPECT_EQ(instance->state.rowGuids.third.group1 == 0, c.thirdCleared) << "kind " << c.kind;
  }
}

TEST(PutGuidText, WritesTheAllZeroFormTheSecondTime) {
  FieldRecorder host(kFileIdProject2010);
  host.get()->state.taskRecord.taskGuid = RecordGuid{0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFF};
  PutGuidText(kGuidTask, host.get());
  EXPECT_EQ(host.Written(), "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF");
  host.ClearCalls();
  PutGuidText(kGuidTask, host.get());
  EXPECT_EQ(host.Written(), kZeroGuidText);
}

// A keyed-text table the test owns; the instance sees it while the object
// lives.
class KeyedTexts {
 public:
  explicit KeyedTexts(VwInstance* instance) : instance_(instance) {}
  ~KeyedTexts() {
    for (KeyedTextEntry& entry : entries_) ReleaseStringHolder(&entry.text);
    instance_->state.taskTables.keyedTexts = KeyedTextTable{};
  }
  void Add(uint32_t key, std::u16string_view text, uint32_t length) {
    KeyedTextEntry entry{key, {}};
    if (!text.empty()) SetText(&entry.text, text);
    entry.text.length = length;
    entries_.push_back(entry);
    // A table made by hand has no index of its keys: its entries are searched.
    instance_->state.taskTables.keyedTexts = KeyedTextTable{entries_.data(), static_cast<uint32_t>(entries_.size()), {}, 0};
  }

 private:
  VwInstance* instance_;
  std::vector<KeyedTextEntry> entries_;
};

struct KeyedCase {
  uint32_t key;
  const char* shown;
};

TEST(PutKeyedText, WritesTheFirstEntryOfTheKeyCutToItsLength) {
  FieldRecorder host(kFileIdProject2010);
  KeyedTexts table(host.get());
  table.Add(5, u"Design", 6);
  table.Add(7, u"Build", 5);
  table.Add(5, u"Later", 5);   // the second entry of key 5 is never reached
  table.Add(9, u"Testing", 3);  // the length cuts the text
  table.Add(11, u"A\0B", 3);    // a zero unit ends it sooner
  table.Add(13, u"", 4);        // no text
  table.Add(15, u"Gone", 0);    // length 0
  const KeyedCase cases[] = {{5, "Design"}, {7, "Build"}, {9, "Tes"}, {11, "A"},
                             {13, ""},      {15, ""},     {99, ""}};
  for (const KeyedCase& c : cases) {
    host.ClearCalls();
    PutKeyedText(c.key, host.get());
    EXPECT_EQ(host.Written(), c.shown) << "key " << c.key;
  }
}

TEST(PutKeyedText, WritesNothingBeforeTheTableIsBuilt) {
  FieldRecorder host(kFileIdProject2010);
  PutKeyedText(0, host.get());
  PutKeyedText(5, host.get());
  EXPECT_EQ(host.Written(), "");
}

TEST(PutAnsiText, WritesEachByteAsItsValue) {
  FieldRecorder host(kFileIdProject2010);
  PutAnsiText("a\xE9z", host.get());
  EXPECT_EQ(host.Written(), "a\\u00E9z");
  host.ClearCalls();
  const char unterminated[3] = {'1', '.', '2'};
  PutAnsiTextWithin(unterminated, sizeof unterminated, host.get());
  EXPECT_EQ(host.Written(), "1.2");
}

}  // namespace
