// The task writer on records filled directly in an instance: the record
// frame (one value per catalogue field, each ended by SOEmitControl (13)),
// field 0 and blank rows, and the rules of the task field table.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "filter/vw_instance.h"
#include "format/value_formatting.h"
#include "tasks/task_writer.h"
#include "tests/support/field_recorder.h"

namespace {

using planfilter_test::FieldRecorder;
using planfilter_test::RecordedCall;
using planfilter_test::SetText;
using planfilter_test::ValueAs;

// An instance of a generation holding one visible task, not the project
// summary task.
class TaskRow : public FieldRecorder {
 public:
  // The visible name is what makes the writer emit a record at all; a row without one gets no
  // field. The progress flag is set to 1 so that the row counts as an ordinary task.
  explicit TaskRow(uint16_t fileId) : FieldRecorder(fileId) {
    get()->save.progress.projectSummaryTaskEmitted = 1;
    SetText(&record().name, u"Task");
  }
  // Frees the strings of a row that was filled but never written. After a write the record has
  // already given up its strings and their buffers are null, so this is then a second release.
  ~TaskRow() override { ReleaseTaskStrings(get()); }

  TaskRecord& record() const { return get()->state.taskRecord; }
  // Clears the progress flag again, so the next record written is treated as the project summary
  // row. It has to be called before the write, because the writer looks at the flag while it
  // chooses the values.
  void MakeProjectSummaryRow() const { get()->save.progress.projectSummaryTaskEmitted = 0; }

  // Writes the record and shows one field of it.
  std::string Write(size_t field, ValueAs as = ValueAs::kFloat) {
    // Drops the calls of earlier writes, so that field numbers count from the start of this
    // record. A test that writes several records through one row depends on it.
    ClearCalls();
    // The write releases the record's strings, the name included. A second write on the same row
    // therefore needs a new name first, or it emits nothing.
    WriteTaskRecord(get());
    return Field(field, as);
  }
};

// Copies at most one character less than the array holds. strncpy fills the rest with zeros after
// a short number but adds no terminator to one that fills the whole limit, so the last byte must
// already be zero. The record is taken by reference, and sizeof gives the size of the array member
// itself.
void SetOutlineNumber(TaskRecord& record, const char* number) {
  std::strncpy(record.outlineNumber, number, sizeof record.outlineNumber - 1);
}

// The number of fields in one generation's catalogue. Fields count from 0, so 200 fields end with
// field 199.
struct CountCase {
  uint16_t fileId;
  size_t fields;
};

// Every field of the catalogue gets one value and its end code, and nothing
// comes after the last one.
TEST(WriteTaskRecord, WritesOneValuePerCatalogueFieldEachEndedByCode13) {
  const CountCase cases[] = {{kFileIdProject98, 200},   {kFileIdProject2000, 199}, {kFileIdProject2002, 199},
                             {kFileIdProject2007, 342}, {kFileIdProject2010, 381}, {kFileIdProject2013, 381}};
  for (const CountCase& c : cases) {
    // Each generation gets its own instance, because the file id is fixed when the row is built
    // and the write uses up the name.
    TaskRow row(c.fileId);
    row.ClearCalls();
    EXPECT_EQ(WriteTaskRecord(row.get()), 1u);
    size_t ends = 0;
    for (const RecordedCall& call : row.calls()) ends += call.kind == RecordedCall::kControl ? 1 : 0;
    EXPECT_EQ(ends, c.fields) << c.fileId;
    // Stops the test here if nothing was recorded, since back() on an empty list is undefined.
    ASSERT_FALSE(row.calls().empty());
    // Together with the count of end codes this shows that nothing trails the record: the last
    // call is itself an end code, and there are exactly as many of them as fields.
    EXPECT_EQ(row.calls().back().kind, RecordedCall::kControl) << c.fileId;
    const auto fields = row.Fields();
    ASSERT_EQ(fields.size(), c.fields) << c.fileId;
    // An empty field still has a recorded value, an empty text shown as "|". A field with no call
    // at all before its end code would mean that the writer skipped its value.
    for (size_t i = 0; i < fields.size(); ++i) EXPECT_FALSE(fields[i].empty()) << c.fileId << " field " << i;
    EXPECT_EQ(row.record().name.buffer, nullptr) << "the row's strings are released";
  }
}

// The last field of each catalogue is the one its rule names.
TEST(WriteTaskRecord, EndsEachCatalogueWithItsLastField) {
  {
    TaskRow row(kFileIdProject2000);
    // The custom texts are indexed from 1 by field: field 169 shows entry 1, so field 198 shows
    // entry 198 - 168 = 30.
    SetText(&row.record().customTexts[30], u"Text30");
    EXPECT_EQ(row.Write(198), "|Text30");
  }
  {
    TaskRow row(kFileIdProject2007);
    row.record().flag341 = 1;
    EXPECT_EQ(row.Write(341), "|Yes");
  }
  {
    TaskRow row(kFileIdProject2013);
    row.record().scheduleFlags = 0x8;
    EXPECT_EQ(row.Write(380), "|Manually Scheduled");
  }
}

// Gaps, rows flagged empty, unique ids met before: the name was never made
// visible, and the record gets no field at all.
TEST(WriteTaskRecord, WritesNothingForARowWhoseNameIsNotVisible) {
  TaskRow row(kFileIdProject2010);
  // The last argument leaves the text in the record but not visible, so the row has a name and
  // still must not be written.
  SetText(&row.record().name, u"Hidden", false);
  // A second string, in another field, shows that the release covers more than the name when the
  // record is skipped.
  SetText(&row.record().text56, u"Contact");
  row.ClearCalls();
  // The result is 1 here too, as for a written record, so a caller can't tell from it whether any
  // field was emitted.
  EXPECT_EQ(WriteTaskRecord(row.get()), 1u);
  EXPECT_TRUE(row.calls().empty());
  EXPECT_EQ(row.record().name.buffer, nullptr);
  EXPECT_EQ(row.record().text56.buffer, nullptr);
}

struct NameCase {
  const char* what;
  uint16_t fileId;
  uint32_t outlineLevel;
  uint32_t flag74;
  const char* outlineNumber;
  // A std::string rather than a literal, because the expectation for the deepest level is put
  // together at run time.
  std::string shown;
};

TEST(WriteTaskRecord, StartsFieldZeroWithFourBlanksPerOutlineLevel) {
  // Field 0 is built from left to right: the blanks, then {a 1} if flag74 is set, the name, and {a
  // 0}. Level 3 gives 3 * 4 = 12 blanks. Indentation stops at 1024 blanks, which is 256 levels, so
  // a level of 0xFFFF from a damaged file can't ask for 262140. The 98 generation puts the outline
  // number before the name and emits no attributes even with flag74 set.
  const NameCase cases[] = {
      {"level 3", kFileIdProject2010, 3, 0, "", "|            Task{a 0}"},
      {"level 0", kFileIdProject2007, 0, 0, "", "|Task{a 0}"},
      {"flag74 set", kFileIdProject2013, 1, 1, "", "|    {a 1}Task{a 0}"},
      {"2000 generation", kFileIdProject2000, 1, 0, "", "|    Task{a 0}"},
      {"legacy: outline number, blank, name, no attributes", kFileIdProject98, 2, 1, "1.2", "|        1.2 Task"},
      // A level from the file past the deepest outline indents no deeper.
      {"level 0xFFFF", kFileIdProject2010, 0xFFFF, 0, "", "|" + std::string(1024, ' ') + "Task{a 0}"},
  };
  for (const NameCase& c : cases) {
    TaskRow row(c.fileId);
    row.record().outlineLevel = c.outlineLevel;
    row.record().flag74 = c.flag74;
    SetOutlineNumber(row.record(), c.outlineNumber);
    EXPECT_EQ(row.Write(0), c.shown) << c.what;
  }
}

// A project summary row flagged empty: its indentation, then every other
// field empty.
TEST(WriteTaskRecord, WritesABlankRowAsIndentationAndEmptyFields) {
  TaskRow row(kFileIdProject2007);
  row.MakeProjectSummaryRow();
  row.record().blankRow = 1;
  row.record().outlineLevel = 1;
  // The unique id and flag74 are set on purpose, as is the name by the constructor. Ordinary rows
  // show them, so a blank row that let one through would fail the loop below or the check of field
  // 0.
  row.record().uniqueId = 5;
  row.record().flag74 = 1;
  row.ClearCalls();
  WriteTaskRecord(row.get());
  const auto fields = row.Fields();
  // Has to be an ASSERT: the lines below index the list and would read past its end if the record
  // were short.
  ASSERT_EQ(fields.size(), 342u);
  EXPECT_EQ(FieldRecorder::Show(fields[0], ValueAs::kFloat), "|    ");
  // Starts at 1 because field 0 keeps its indentation. The other fields must hold an empty text,
  // not be missing, so that the columns of the record stay aligned.
  for (size_t i = 1; i < fields.size(); ++i)
    EXPECT_EQ(FieldRecorder::Show(fields[i], ValueAs::kFloat), "|") << "field " << i;
}

// One row setup and the text expected for one field. The function changes a fresh row before the
// write. The kind tells the recorder how to read the bytes of a recorded number and makes no
// difference to a field that is text.
struct RuleCase {
  const char* what;
  uint16_t fileId;
  std::function<void(TaskRow&)> set;
  size_t field;
  ValueAs as;
  const char* shown;
};

void SetDouble(Slot& slot, double value) { Slot::SetValue(&slot, value); }

// Value kinds of the record frame, on the fields that use them.
TEST(WriteTaskRecord, WritesEachValueKind) {
  // In the expected strings a text value starts with "|", and a number stands in brackets after
  // the letter of its type: u, f or d. A 16-bit code of 0xFFFF means absent and is replaced by a
  // text that depends on the field: "NA", a blank, or "NA " with a trailing blank for field 92.
  // Other codes are widened to 32 bits, so 0x21 shows as 33. A word code past its table gives an
  // empty text.
  const RuleCase cases[] = {
      {"code absent, absent text NA", kFileIdProject2010, [](TaskRow& r) { r.record().stamp12.day = 0xFFFF; }, 12,
       ValueAs::kU32, "|NA"},
      {"code 0x21 widened", kFileIdProject2010, [](TaskRow& r) { r.record().stamp12.day = 0x21; }, 12, ValueAs::kU32,
       "[u 33]"},
      {"code absent, absent text blank", kFileIdProject2010, [](TaskRow& r) { r.record().stamp2.day = 0xFFFF; }, 2,
       ValueAs::kU32, "| "},
      {"field 92 has its own absent text", kFileIdProject2010,
       [](TaskRow& r) { r.record().codes89[3] = 0xFFFF; }, 92, ValueAs::kU32, "|NA "},
      {"field 89", kFileIdProject2010, [](TaskRow& r) { r.record().codes89[0] = 0xFFFF; }, 89, ValueAs::kU32, "|NA"},
      {"field 98", kFileIdProject2010, [](TaskRow& r) { r.record().codes89[9] = 4; }, 98, ValueAs::kU32, "[u 4]"},
      {"text stops before a zero unit", kFileIdProject2010,
       [](TaskRow& r) { SetText(&r.record().text56, std::u16string(u"ab\0cd", 5)); }, 56, ValueAs::kFloat, "|ab"},
      {"text cut to its length", kFileIdProject2010,
       [](TaskRow& r) {
         SetText(&r.record().text56, u"abcdef");
         // The buffer still holds six units, so the writer must go by the length and not by the
         // end of the buffer. With the zero unit case above, a text ends at whichever comes first.
         r.record().text56.length = 2;
       },
       56, ValueAs::kFloat, "|ab"},
      {"text without a buffer", kFileIdProject2010, [](TaskRow&) {}, 56, ValueAs::kFloat, "|"},
      {"value of a slot", kFileIdProject2010, [](TaskRow& r) { SetDouble(r.record().field6Value, 2.5); }, 6,
       ValueAs::kDouble, "[d 2.5]"},
      {"value of a slot and a suffix", kFileIdProject2010, [](TaskRow& r) { SetDouble(r.record().field5Value, 2.5); },
       5, ValueAs::kDouble, "[d 2.5] hrs"},
      {"value of a u32", kFileIdProject2010, [](TaskRow& r) { r.record().uniqueId = 17; }, 10, ValueAs::kU32,
       "[u 17]"},
      {"value of a u16 widened", kFileIdProject2010, [](TaskRow& r) { r.record().value273 = 7; }, 273, ValueAs::kU32,
       "[u 7]"},
      {"value of a u32 and a suffix", kFileIdProject2010, [](TaskRow& r) { r.record().duration26 = 4800; }, 26,
       ValueAs::kU32, "[u 4800] hrs"},
      {"word", kFileIdProject2010, [](TaskRow& r) { r.record().code54 = 3; }, 54, ValueAs::kU32, "|{w 79839}"},
      {"word of the task type", kFileIdProject2010, [](TaskRow& r) { r.record().code76 = 2; }, 76, ValueAs::kU32,
       "|{w 79861}"},
      {"word past its table", kFileIdProject2010, [](TaskRow& r) { r.record().code76 = 3; }, 76, ValueAs::kU32, "|"},
      {"literal", kFileIdProject2010, [](TaskRow&) {}, 51, ValueAs::kU32, "|No"},
      {"empty", kFileIdProject2010, [](TaskRow&) {}, 46, ValueAs::kU32, "|"},
      {"flag of a bit", kFileIdProject2010, [](TaskRow& r) { r.record().flag59 = 0x8; }, 59, ValueAs::kU32, "|Yes"},
      {"flag of another bit", kFileIdProject2010, [](TaskRow& r) { r.record().flag59 = 0x1; }, 59, ValueAs::kU32,
       "|No"},
      {"flag of any value", kFileIdProject2010, [](TaskRow& r) { r.record().flag61 = 0x40; }, 61, ValueAs::kU32,
       "|Yes"},
      {"flag of a word bit", kFileIdProject2010, [](TaskRow& r) { r.record().flag63Word = 0x80000; }, 63,
       ValueAs::kU32, "|Yes"},
      {"choice set", kFileIdProject2010, [](TaskRow& r) { r.record().flag278 = 1; }, 278, ValueAs::kU32,
       "|Physical % Complete"},
      {"choice clear", kFileIdProject2010, [](TaskRow&) {}, 278, ValueAs::kU32, "|% Complete"},
      {"hours", kFileIdProject2010,
       [](TaskRow& r) {
         r.record().unit1 = 5;
         // Durations count 600 to the hour, so 4800 shows as 8 hours. The unit code picks the
         // scale and the suffix.
         r.record().duration1 = 4800;
       },
       1, ValueAs::kFloat, "[f 8] hrs"},
      {"hours of nothing", kFileIdProject2010, [](TaskRow&) {}, 1, ValueAs::kFloat, "|0 hrs"},
      {"elapsed duration", kFileIdProject2010,
       [](TaskRow& r) {
         r.record().unit28 = 7;
         // An elapsed day is 24 hours round the clock: 14400 / 600 = 24 hours, which is 1 eday. A
         // working day would be 8 hours.
         r.record().duration28 = 14400;
       },
       28, ValueAs::kFloat, "[f 1] edays"},
      {"variance", kFileIdProject2010,
       [](TaskRow& r) {
         // The variance is the first stamp less the baseline stamp in working time, so one day
         // later shows as 8 hours and not 24.
         r.record().stamp2.day = 3;
         r.record().stamp12.day = 2;
       },
       14, ValueAs::kFloat, "[f 8] hrs"},
      {"notes without a range", kFileIdProject2010, [](TaskRow&) {}, 199, ValueAs::kFloat, "| "},
      {"predecessors without a link table", kFileIdProject2010, [](TaskRow&) {}, 4, ValueAs::kFloat, "| "},
      {"successors without a link table", kFileIdProject2010, [](TaskRow&) {}, 75, ValueAs::kFloat, "| "},
      {"task GUID", kFileIdProject2010,
       [](TaskRow& r) { r.record().taskGuid = RecordGuid{0xA, 0xB, 0xC, 0xD, 0xE, 0xF}; }, 338, ValueAs::kFloat,
       "|0000000A-000B-000C-000D-0000000E000F"},
      {"calendar GUID", kFileIdProject2010,
       [](TaskRow& r) { r.get()->state.rowGuids.third = RecordGuid{1, 2, 3, 4, 5, 6}; }, 339, ValueAs::kFloat,
       "|00000001-0002-0003-0004-000000050006"},
  };
  for (const RuleCase& c : cases) {
    // A new row for each case keeps values set by one case out of the next. The setup must run
    // before the write, which reads the record and then releases its strings.
    TaskRow row(c.fileId);
    c.set(row);
    EXPECT_EQ(row.Write(c.field, c.as), c.shown) << c.what << ", field " << c.field;
  }
}

// The rules of single fields and of groups.
TEST(WriteTaskRecord, WritesEachFieldByItsRule) {
  // Where a rule covers a group, the cases use an entry at its edge to catch an index that is off
  // by one. Most groups count from their first field, so field 88 reads entry 88 - 79 = 9 of its
  // array. The flag word and the custom texts count from 1 instead: field 119 reads bit 1 and
  // field 138 bit 138 - 118 = 20.
  const RuleCase cases[] = {
      // Field 21: the two work values as floats, their difference in hours or minutes.
      {"21 in hours", kFileIdProject2010,
       [](TaskRow& r) {
         // The difference is 9000 - 3000 = 6000, which is 10 hours at 600 to the hour. Unit 3 in
         // the next case divides by 10 instead and gives 600 minutes.
         r.record().duration1 = 9000;
         r.record().duration18 = 3000;
         r.record().unit1 = 5;
       },
       21, ValueAs::kFloat, "[f 10] hrs"},
      {"21 in minutes", kFileIdProject2010,
       [](TaskRow& r) {
         r.record().duration1 = 9000;
         r.record().duration18 = 3000;
         r.record().unit1 = 3;
       },
       21, ValueAs::kFloat, "[f 600] Mins"},
      {"21 below zero", kFileIdProject2010,
       [](TaskRow& r) {
         // The result is -6000 / 600 = -10. The stored values must become floats before the
         // subtraction, as an unsigned difference would wrap to a huge positive number. Unit 7,
         // which gives elapsed days in field 28, gives plain hours here.
         r.record().duration1 = 3000;
         r.record().duration18 = 9000;
         r.record().unit1 = 7;
       },
       21, ValueAs::kFloat, "[f -10] hrs"},
      // Field 27: the smaller of two work values when both are set.
      {"27 both set", kFileIdProject2010,
       [](TaskRow& r) {
         // This field writes the stored number unscaled with the suffix after it, so 2400 stays
         // 2400 and is not turned into 4 hours.
         r.record().duration27a = 4800;
         r.record().duration27b = 2400;
       },
       27, ValueAs::kU32, "[u 2400] hrs"},
      {"27 first smaller", kFileIdProject2010,
       [](TaskRow& r) {
         // The same pair in the other order, so a rule that simply took one of the two would fail.
         // The first value is shown only when both are set and it is the smaller; otherwise the
         // second is shown, even when that is 0.
         r.record().duration27a = 2400;
         r.record().duration27b = 4800;
       },
       27, ValueAs::kU32, "[u 2400] hrs"},
      {"27 first unset", kFileIdProject2010, [](TaskRow& r) { r.record().duration27b = 2400; }, 27, ValueAs::kU32,
       "[u 2400] hrs"},
      {"27 second unset", kFileIdProject2010, [](TaskRow& r) { r.record().duration27a = 4800; }, 27, ValueAs::kU32,
       "[u 0] hrs"},
      {"27 compares signed", kFileIdProject2010,
       [](TaskRow& r) {
         // As a signed number 0x80000000 is below 5, so the first value wins. It is still written
         // as unsigned, hence 2147483648. An unsigned comparison would have picked 5.
         r.record().duration27a = 0x80000000u;
         r.record().duration27b = 5;
       },
       27, ValueAs::kU32, "[u 2147483648] hrs"},
      {"27 legacy", kFileIdProject98, [](TaskRow& r) { r.record().duration27legacy = 600; }, 27, ValueAs::kU32,
       "[u 600] hrs"},
      // Field 35: the block-table files show field 5's value.
      {"35 block", kFileIdProject2010,
       [](TaskRow& r) {
         // The two slots get different values so that the result tells which one was read: 4 from
         // field 5's slot here, 9 from the field's own slot in the 98 generation below.
         SetDouble(r.record().field5Value, 4.0);
         SetDouble(r.record().field35Value, 9.0);
       },
       35, ValueAs::kDouble, "[d 4] hrs"},
      {"35 legacy", kFileIdProject98,
       [](TaskRow& r) {
         SetDouble(r.record().field5Value, 4.0);
         SetDouble(r.record().field35Value, 9.0);
       },
       35, ValueAs::kDouble, "[d 9] hrs"},
      {"7 block", kFileIdProject2010, [](TaskRow& r) { r.record().code7 = 500; }, 7, ValueAs::kU32, "[u 500]"},
      {"7 legacy", kFileIdProject98, [](TaskRow& r) { r.record().code7 = 4; }, 7, ValueAs::kU32, "|{w 79853}"},
      {"74 block", kFileIdProject2010, [](TaskRow& r) { r.record().flag74 = 1; }, 74, ValueAs::kU32, "|Yes"},
      {"74 legacy", kFileIdProject98,
       [](TaskRow& r) {
         // The two flags disagree on purpose. The 98 generation takes field 74 from legacyFlag74,
         // so the answer is "No" although flag74 is set.
         r.record().flag74 = 1;
         r.record().legacyFlag74 = 0;
       },
       74, ValueAs::kU32, "|No"},
      // Accrual: fields 44, 280 and 301..310.
      {"44 code 0", kFileIdProject2010, [](TaskRow&) {}, 44, ValueAs::kU32, "|Prorated"},
      {"44 code 1", kFileIdProject2010, [](TaskRow& r) { r.record().accrualCode = 1; }, 44, ValueAs::kU32, "|Start"},
      {"44 code 2", kFileIdProject2010, [](TaskRow& r) { r.record().accrualCode = 2; }, 44, ValueAs::kU32, "|End"},
      {"44 code 3", kFileIdProject2010, [](TaskRow& r) { r.record().accrualCode = 3; }, 44, ValueAs::kU32,
       "|Prorated"},
      {"280 code 2", kFileIdProject2010, [](TaskRow& r) { r.record().accrualCode = 2; }, 280, ValueAs::kU32, "|End"},
      {"301 reads entry 1", kFileIdProject2010, [](TaskRow& r) { r.record().accrualCodes[0] = 2; }, 301,
       ValueAs::kU32, "|End"},
      {"310 reads entry 10", kFileIdProject2010, [](TaskRow& r) { r.record().accrualCodes[9] = 1; }, 310,
       ValueAs::kU32, "|Start"},
      // Field 47: address and sub-address joined by "#".
      {"47 address alone", kFileIdProject2010, [](TaskRow& r) { SetText(&r.record().linkAddress, u"http://a"); },
       47, ValueAs::kU32, "|http://a"},
      {"47 with sub-address", kFileIdProject2010,
       [](TaskRow& r) {
         SetText(&r.record().linkAddress, u"http://a");
         // The "#" is written only when there is a sub-address; the case above shows the address
         // alone without it.
         SetText(&r.record().linkSubAddress, u"b");
       },
       47, ValueAs::kU32, "|http://a#b"},
      // Fields 68 and 78: the outline number, "0" on the project summary row.
      {"68 project summary", kFileIdProject2007,
       [](TaskRow& r) {
         r.MakeProjectSummaryRow();
         // The record has an outline number of its own, and the summary row must show "0" in spite
         // of it.
         SetOutlineNumber(r.record(), "1");
       },
       68, ValueAs::kU32, "|0"},
      {"68 task", kFileIdProject2007, [](TaskRow& r) { SetOutlineNumber(r.record(), "1.2"); }, 68, ValueAs::kU32,
       "|1.2"},
      {"68 no outline number", kFileIdProject2007, [](TaskRow&) {}, 68, ValueAs::kU32, "|"},
      {"78 text", kFileIdProject2007,
       [](TaskRow& r) {
         // A text in text78 takes precedence over the outline number. Without one, field 78 gives
         // the same results as field 68: "0" on the summary row, the outline number on a task.
         SetText(&r.record().text78, u"WBS");
         SetOutlineNumber(r.record(), "1.2");
       },
       78, ValueAs::kU32, "|WBS"},
      {"78 project summary", kFileIdProject2007, [](TaskRow& r) { r.MakeProjectSummaryRow(); }, 78, ValueAs::kU32,
       "|0"},
      {"78 task", kFileIdProject2007, [](TaskRow& r) { SetOutlineNumber(r.record(), "3.1"); }, 78, ValueAs::kU32,
       "|3.1"},
      // Groups: each field reads its own entry.
      {"79 entry 1", kFileIdProject2010, [](TaskRow& r) { SetDouble(r.record().values79[0], 1.5); }, 79,
       ValueAs::kDouble, "[d 1.5]"},
      {"88 entry 10", kFileIdProject2010, [](TaskRow& r) { SetDouble(r.record().values79[9], 3.0); }, 88,
       ValueAs::kDouble, "[d 3]"},
      {"108 entry 10", kFileIdProject2010,
       [](TaskRow& r) {
         r.record().durationUnits99[9] = 5;
         // Unit and duration sit in two parallel arrays and must be read at the same index, 108 -
         // 99 = 9. The value is 1200 / 600 = 2 hours.
         r.record().durations99[9] = 1200;
       },
       108, ValueAs::kFloat, "[f 2] hrs"},
      {"119 bit 1", kFileIdProject2010, [](TaskRow& r) { r.record().flagWord = 0x2; }, 119, ValueAs::kU32, "|Yes"},
      {"120 not bit 1", kFileIdProject2010, [](TaskRow& r) { r.record().flagWord = 0x2; }, 120, ValueAs::kU32, "|No"},
      {"138 bit 20", kFileIdProject2010, [](TaskRow& r) { r.record().flagWord = 0x100000; }, 138, ValueAs::kU32,
       "|Yes"},
      {"158 entry 20", kFileIdProject2010, [](TaskRow& r) { SetDouble(r.record().numbers[19], 20.0); }, 158,
       ValueAs::kDouble, "[d 20]"},
      {"169 text 1", kFileIdProject2010, [](TaskRow& r) { SetText(&r.record().customTexts[1], u"T1"); }, 169,
       ValueAs::kU32, "|T1"},
      {"249 entry 10", kFileIdProject2010, [](TaskRow& r) { SetDouble(r.record().values240[9], 6.0); }, 249,
       ValueAs::kDouble, "[d 6] hrs"},
      {"251", kFileIdProject2010, [](TaskRow& r) { r.record().code251 = 0xFFFF; }, 251, ValueAs::kU32, "|NA "},
      {"371 entry 10", kFileIdProject2010, [](TaskRow& r) { r.record().codes362[9] = 0xFFFF; }, 371, ValueAs::kU32,
       "|NA"},
      // Field 281..290: the keyed text of a key that is not 0.
      {"281 key 0", kFileIdProject2010, [](TaskRow&) {}, 281, ValueAs::kU32, "|"},
      {"290 key without a table", kFileIdProject2010, [](TaskRow& r) { r.record().keys281[9] = 5; }, 290,
       ValueAs::kU32, "|"},
      // Fields 311..334 only on the project summary row.
      {"311 project summary", kFileIdProject2010,
       [](TaskRow& r) {
         // The slot holds 2.5 both here and in the next case, so only the kind of row decides
         // whether the number or an empty text is written.
         r.MakeProjectSummaryRow();
         SetDouble(r.record().field311Value, 2.5);
       },
       311, ValueAs::kDouble, "[d 2.5]"},
      {"311 task", kFileIdProject2010, [](TaskRow& r) { SetDouble(r.record().field311Value, 2.5); }, 311,
       ValueAs::kDouble, "|"},
      {"312 project summary", kFileIdProject2010,
       [](TaskRow& r) {
         r.MakeProjectSummaryRow();
         SetDouble(r.record().field312Value, 8.0);
       },
       312, ValueAs::kDouble, "[d 8] hrs"},
      {"324 project summary", kFileIdProject2010,
       [](TaskRow& r) {
         r.MakeProjectSummaryRow();
         // Entry 324 - 315 = 9, the last of its group, written as a bare number. The group that
         // starts at field 325 adds the hours suffix.
         SetDouble(r.record().summaryValues315[9], 1.0);
       },
       324, ValueAs::kDouble, "[d 1]"},
      {"334 project summary", kFileIdProject2013,
       [](TaskRow& r) {
         r.MakeProjectSummaryRow();
         SetDouble(r.record().summaryValues325[9], 3.0);
       },
       334, ValueAs::kDouble, "[d 3] hrs"},
      {"334 task", kFileIdProject2013, [](TaskRow& r) { SetDouble(r.record().summaryValues325[9], 3.0); }, 334,
       ValueAs::kDouble, "|"},
      // Field 337: no calendar, or a calendar without a name.
      {"337 calendar 0", kFileIdProject2010, [](TaskRow&) {}, 337, ValueAs::kU32, "| None"},
      {"337 calendar 0xFFFFFFFF", kFileIdProject2010, [](TaskRow& r) { r.record().calendarUid = 0xFFFFFFFF; }, 337,
       ValueAs::kU32, "| None"},
      {"337 calendar without a name", kFileIdProject2010, [](TaskRow& r) { r.record().calendarUid = 3; }, 337,
       ValueAs::kU32, "| None"},
      {"340 file name", kFileIdProject2010,
       [](TaskRow& r) { std::strcpy(r.get()->state.document.fileName, "plan.mpp"); }, 340, ValueAs::kU32,
       "|plan.mpp"},
      {"378", kFileIdProject2010, [](TaskRow& r) { r.record().scheduleFlags = 0x4; }, 378, ValueAs::kU32, "|Yes"},
      {"379", kFileIdProject2010, [](TaskRow& r) { r.record().scheduleFlags = 0x20; }, 379, ValueAs::kU32, "|Yes"},
      {"380 auto", kFileIdProject2010, [](TaskRow& r) { r.record().scheduleFlags = 0x24; }, 380, ValueAs::kU32,
       "|Auto Scheduled"},
  };
  for (const RuleCase& c : cases) {
    TaskRow row(c.fileId);
    c.set(row);
    EXPECT_EQ(row.Write(c.field, c.as), c.shown) << c.what << ", field " << c.field;
  }
}

// The inheritance marker carries a "Yes" from a marked task to the tasks
// below it, until a task at its level or above.
TEST(WriteTaskRecord, InheritsField275DownTheOutline) {
  struct Step {
    uint32_t level;
    uint8_t marked;
    const char* shown;
  };
  // The mark at level 1 reaches levels 2, 3 and 2, and the unmarked task at level 1 ends it, so
  // the level 2 task after it shows "No". The second mark, at level 2, covers the level 3 task and
  // ends at the next unmarked task on level 2. Equal level is enough to end it.
  const Step steps[] = {{1, 1, "|Yes"}, {2, 0, "|Yes"}, {3, 0, "|Yes"}, {2, 0, "|Yes"}, {1, 0, "|No"},
                        {2, 0, "|No"},  {2, 1, "|Yes"}, {3, 0, "|Yes"}, {2, 0, "|No"}};
  // One row serves all the steps, because the marker left by one write has to be there for the
  // next. With a new instance for each step nothing could be inherited.
  TaskRow row(kFileIdProject2010);
  for (const Step& step : steps) {
    // The previous write released the name, and without a visible one the record would be skipped
    // and field 275 would not exist.
    SetText(&row.record().name, u"Task");
    row.record().outlineLevel = step.level;
    row.record().flag275Source = step.marked;
    // The plus sign promotes the uint8_t to int, so a failure message prints a number and not a
    // control character.
    EXPECT_EQ(row.Write(275), step.shown) << "level " << step.level << ", marked " << +step.marked;
  }
}

struct ManualCase {
  const char* what;
  uint16_t fileId;
  uint8_t scheduleFlags;
  const char* start;       // field 2
  const char* finish;      // field 3
  const char* startVar;    // field 14
  const char* finishVar;   // field 17
};

// A manually scheduled task shows the dates kept beside the scheduler's:
// start and finish, and the variances from the baseline, all from them.
TEST(WriteTaskRecord, ShowsTheKeptDatesOfAManuallyScheduledTask) {
  // Bit 0x8 marks a manual task. The second case adds 0x20, the bit behind field 379, to show that
  // it doesn't disturb the choice, and the third sets it alone to show that it doesn't trigger it.
  const ManualCase cases[] = {
      {"2010, manual", kFileIdProject2010, 0x8, "[u 3]", "[u 10]", "[f 8] hrs", "[f 8] hrs"},
      {"2013, manual", kFileIdProject2013, 0x8 | 0x20, "[u 3]", "[u 10]", "[f 8] hrs", "[f 8] hrs"},
      {"2010, auto", kFileIdProject2010, 0x20, "[u 2]", "[u 9]", "[f 0] hrs", "[f 0] hrs"},
      // The 2007 generation has no manual scheduling: the bit means nothing.
      {"2007, bit set", kFileIdProject2007, 0x8, "[u 2]", "[u 9]", "[f 0] hrs", "[f 0] hrs"},
  };
  for (const ManualCase& c : cases) {
    TaskRow row(c.fileId);
    TaskRecord& record = row.record();
    record.scheduleFlags = c.scheduleFlags;
    record.stamp2 = Stamp{480, 2};    // the scheduler's start, a Monday
    // Each kept date is one day after the scheduler's, at the same time of day. A Monday and a
    // Tuesday have no weekend between them, so a variance taken from the kept dates is exactly one
    // working day, 8 hours.
    record.stamp22 = Stamp{480, 3};   // the start shown, a Tuesday
    record.stamp3 = Stamp{1020, 9};   // the scheduler's finish, a Monday
    record.stamp23 = Stamp{1020, 10};
    // The baseline equals the scheduler's dates, so an automatic task has variances of 0, and
    // anything else shows that the kept dates were used.
    record.stamp12 = Stamp{480, 2};   // baseline start
    record.stamp15 = Stamp{1020, 9};  // baseline finish
    row.ClearCalls();
    // Written once, and then several fields are read from the same recording. Calling Write for
    // each field would emit nothing from the second call on, because the first one releases the
    // name.
    WriteTaskRecord(row.get());
    EXPECT_EQ(row.Field(2, ValueAs::kU32), c.start) << c.what;
    EXPECT_EQ(row.Field(3, ValueAs::kU32), c.finish) << c.what;
    EXPECT_EQ(row.Field(14), c.startVar) << c.what;
    EXPECT_EQ(row.Field(17), c.finishVar) << c.what;
    // Field 22 shows its own stamp in all four cases, whatever the manual bit or the generation.
    // The bit changes only what fields 2, 3, 14 and 17 are taken from here.
    EXPECT_EQ(row.Field(22, ValueAs::kU32), "[u 3]") << c.what;
  }
}

}  // namespace
