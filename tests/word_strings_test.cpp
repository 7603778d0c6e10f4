// The host's English texts: the headings of every catalogue field and the
// texts that records show for coded values.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "filter/field_catalogues.h"
#include "host/engine/word_strings.h"
#include "planfilter/generation_traits.h"

namespace {

// The first two tests take each section's field count from this generation's catalogue, so they
// look up only the indexes below those counts. The tests with listed cases don't use it.
constexpr uint16_t kFileIdWithAllFields = kFileIdProject2013;

// Indexed by the table number that the tests pass to FieldHeadingId, so the order must stay 0, 1,
// 2. The names appear only in failure messages.
const char* const kSectionNames[] = {"tasks", "resources", "assignments"};

// The table holds plain ASCII; anything else shows as '?' so that a
// failure message stays readable.
std::string Narrow(std::u16string_view text) {
  std::string out;
  // Works on UTF-16 units, not characters, so a surrogate pair gives two question marks. Texts
  // that differ only in non-ASCII units become equal here, and the duplicate check below would
  // then see one heading.
  for (char16_t unit : text) out += unit < 0x80 ? static_cast<char>(unit) : '?';
  return out;
}

// Goes from a field's position in its section to a string id, then to the text. An id without a
// text gives an empty string, which the first test relies on.
std::string Heading(uint8_t table, uint32_t fieldIndex) {
  return Narrow(planhost::WordString(FieldHeadingId(table, fieldIndex)));
}

TEST(WordStringsTest, EveryFieldOfEverySectionHasAHeading) {
  for (uint8_t table = 0; table < 3; ++table) {
    const uint32_t count = GenerationTraitsOf(kFileIdWithAllFields).catalogue.Of(table);
    // With a count of zero the loop below would check nothing and the test would pass. A failure
    // here leaves the whole test, so later sections are not checked.
    ASSERT_GT(count, 0u) << kSectionNames[table];
    for (uint32_t index = 0; index < count; ++index)
      EXPECT_FALSE(Heading(table, index).empty())
          << kSectionNames[table] << " field " << index << ", id " << FieldHeadingId(table, index);
  }
}

TEST(WordStringsTest, NoTwoFieldsOfASectionShareAHeadingUnlessTheyShareTheId) {
  for (uint8_t table = 0; table < 3; ++table) {
    // Starts empty for each section, because sections may share headings: "Unique ID" and "Work"
    // occur in all three.
    std::map<std::string, uint32_t> firstIndexOfHeading;
    const uint32_t count = GenerationTraitsOf(kFileIdWithAllFields).catalogue.Of(table);
    for (uint32_t index = 0; index < count; ++index) {
      // A repeated heading leaves the stored entry alone, and the iterator then points to the
      // first field that had it. If fields 5, 9 and 12 read the same, 9 and 12 are both compared
      // with 5.
      const auto [it, inserted] = firstIndexOfHeading.emplace(Heading(table, index), index);
      if (inserted) continue;
      EXPECT_EQ(FieldHeadingId(table, it->second), FieldHeadingId(table, index))
          << kSectionNames[table] << " fields " << it->second << " and " << index << " both read \""
          << it->first << "\"";
    }
  }
}

TEST(WordStringsTest, WellKnownFieldsCarryTheirNames) {
  // The field index is a position in the section's catalogue, not a string id, so one heading can
  // sit at different places: "Unique ID" is 10 for tasks and 220 for assignments.
  struct Case {
    uint8_t table;
    uint32_t fieldIndex;
    const char* heading;
  };
  // Numbered families are pinned at both ends to catch a shift inside them: task Text1 at 169 and
  // Text30 at 198 leave room for exactly 30 fields.
  const Case cases[] = {
      // Tasks.
      {0, 0, "Task Name"},
      {0, 1, "Duration"},
      {0, 2, "Start"},
      {0, 3, "Finish"},
      {0, 4, "Unique ID Predecessors"},
      {0, 5, "Work"},
      {0, 6, "Cost"},
      {0, 10, "Unique ID"},
      {0, 11, "ID"},
      {0, 14, "Start Variance"},
      {0, 44, "Fixed Cost Accrual"},
      {0, 48, "Hyperlink"},
      {0, 54, "Constraint Type"},
      {0, 55, "Constraint Date"},
      {0, 67, "Outline Level"},
      {0, 68, "Outline Number"},
      {0, 74, "Summary"},
      {0, 75, "Unique ID Successors"},
      {0, 76, "Type"},
      {0, 78, "WBS"},
      {0, 79, "Cost1"},
      {0, 99, "Duration1"},
      {0, 119, "Flag1"},
      {0, 138, "Flag20"},
      {0, 139, "Number1"},
      {0, 169, "Text1"},
      {0, 198, "Text30"},
      {0, 199, "Notes"},
      {0, 276, "Start Slack"},
      {0, 277, "Finish Slack"},
      {0, 278, "Earned Value Method"},
      {0, 281, "Outline Code1"},
      {0, 290, "Outline Code10"},
      {0, 337, "Task Calendar"},
      {0, 338, "GUID"},
      {0, 340, "Project"},
      {0, 380, "Task Mode"},
      // Resources.
      {1, 0, "Resource Name"},
      {1, 4, "Standard Rate"},
      {1, 5, "Overtime Rate"},
      {1, 8, "Base Calendar"},
      {1, 10, "Unique ID"},
      {1, 11, "ID"},
      {1, 13, "Work"},
      {1, 141, "Text1"},
      {1, 170, "Text30"},
      {1, 211, "Notes"},
      {1, 212, "Type"},
      {1, 213, "Material Label"},
      {1, 219, "Booking Type"},
      {1, 234, "Peak"},
      {1, 237, "GUID"},
      // Assignments.
      {2, 1, "Task Name"},
      {2, 2, "Resource Name"},
      {2, 3, "Resource ID"},
      {2, 6, "Start"},
      {2, 7, "Finish"},
      {2, 9, "Work"},
      {2, 45, "Work Contour"},
      {2, 136, "Text1"},
      {2, 166, "Notes"},
      {2, 219, "Resource Type"},
      {2, 220, "Unique ID"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Heading(c.table, c.fieldIndex), c.heading) << kSectionNames[c.table] << " field " << c.fieldIndex;
}

TEST(WordStringsTest, CodedValuesAndSectionNamesHaveTheirTexts) {
  // Coded values map to a base id plus the code, in adjacent blocks: constraint type 7 is 79836 +
  // 7 = 79843, and workgroup 0 follows at 79844. Accrual codes start at 1, so their base is 79861,
  // which is itself the text "Fixed Work"; an accrual of 0 would show that.
  const std::pair<uint32_t, const char*> cases[] = {
      {65837, "Yes"},
      {65838, "No"},
      {79757, "Summary"},
      {79758, "Tasks"},
      {79759, "Resources"},
      {79760, "Assignments"},
      {79836, "As Soon As Possible"},   // constraint type 0
      {79843, "Finish No Later Than"},  // constraint type 7
      {79844, "Default"},               // workgroup 0
      {79849, "Lowest"},                // priority 0
      {79853, "Medium"},
      {79858, "Do Not Level"},          // priority 9
      {79859, "Fixed Units"},           // task type 0
      {79861, "Fixed Work"},
      {79862, "Start"},                 // accrual 1..3
      {79863, "End"},
      {79864, "Prorated"},
      {79865, "Flat"},                  // work contour 0
      {79872, "Turtle"},                // work contour 7
  };
  for (const auto& [id, text] : cases) EXPECT_EQ(Narrow(planhost::WordString(id)), text) << "id " << id;

  // Every id a record writer hands to the host for a coded value.
  for (uint32_t id = 79836; id <= 79872; ++id) EXPECT_FALSE(planhost::WordString(id).empty()) << "id " << id;
}

TEST(WordStringsTest, IdsOutsideTheTableHaveNoText) {
  // 65836 and 65839 lie directly beside the ids of "Yes" and "No", so a range check that is off by
  // one fails here. The first and last values are the limits of the id type.
  for (uint32_t id : {0u, 65836u, 65839u, 79535u, 79997u, 80086u, 0xFFFFFFFFu})
    EXPECT_TRUE(planhost::WordString(id).empty()) << "id " << id;
}

}  // namespace
