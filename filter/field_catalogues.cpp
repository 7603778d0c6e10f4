/*
 * Tells the host which fields a table has, with a heading and a type for each. Compact runs of
 * indexes are expanded at compile time into one heading array and one type array per table, where
 * table 0 is tasks, 1 resources and 2 assignments. DeclareFieldCatalogue takes the field count
 * from the open document's generation and passes each index through FieldTypeCode to DefineField,
 * which looks up the heading and makes the host calls. The document's generation must therefore be
 * set first, as OpenDocument does. Static assertions stop the build when the runs and the
 * generations' field counts disagree.
 */
#include "filter/field_catalogues.h"

#include <array>

#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"

namespace {

// A run of field indexes [firstIndex, lastIndex] whose heading ids rise by
// one from firstId.
struct HeadingRun {
  uint16_t firstIndex;
  uint16_t lastIndex;
  // Needs 32 bits: the ids start at 79536, above what 16 bits can hold.
  uint32_t firstId;
};

// Index 60 falls in the run {58, 74, 79593}, so its heading id is 79593 + 2 = 79595. The runs must
// cover each index up to the last without a gap.
constexpr HeadingRun kTaskHeadingRuns[] = {
    {0, 56, 79536},     {57, 57, 79749},    {58, 74, 79593},    {75, 75, 79756},    {76, 198, 79611},
    {199, 199, 79761},  {200, 249, 79936},  {250, 250, 79994},  {251, 251, 79993},  {252, 252, 79996},
    {253, 271, 79998},  {272, 278, 79986},  {279, 279, 79995},  {280, 280, 80025},  {281, 290, 79814},
    {291, 310, 80066},  {311, 312, 79812},  {313, 314, 79833},  {315, 334, 79792},  {335, 336, 80032},
    {337, 337, 79835},  {338, 338, 80017},  {339, 339, 80031},  {340, 340, 80026},  {341, 341, 80028},
    {342, 371, 80036},  {372, 374, 79827},  {375, 377, 79824},  {378, 380, 79830},
};

// Tables share ids where their fields share a heading: resource index 171, task index 200 and
// assignment index 167 all give 79936.
constexpr HeadingRun kResourceHeadingRuns[] = {
    {0, 9, 79734},      {10, 10, 79546},    {11, 12, 79744},    {13, 14, 79541},    {15, 15, 79545},
    {16, 21, 79574},    {22, 23, 79581},    {24, 29, 79565},    {30, 30, 79572},    {31, 31, 79571},
    {32, 33, 79746},    {34, 34, 79549},    {35, 35, 79552},    {36, 36, 79548},    {37, 37, 79551},
    {38, 44, 79583},    {45, 45, 79755},    {46, 46, 79564},    {47, 47, 79598},    {48, 48, 79601},
    {49, 49, 79612},    {50, 50, 79748},    {51, 170, 79614},   {171, 180, 79936},  {181, 190, 79976},
    {191, 210, 79792},  {211, 211, 79761},  {212, 212, 79611},  {213, 219, 80018},  {220, 221, 79812},
    {222, 223, 79833},  {224, 233, 79814},  {234, 234, 79753},  {235, 235, 80028},  {236, 236, 80030},
    {237, 237, 80017},  {238, 238, 80026},
};

constexpr HeadingRun kAssignmentHeadingRuns[] = {
    {0, 0, 79547},      {1, 1, 79536},      {2, 2, 79734},      {3, 4, 79750},      {5, 5, 79754},
    {6, 7, 79538},      {8, 8, 79542},      {9, 9, 79541},      {10, 10, 79545},    {11, 11, 79543},
    {12, 17, 79548},    {18, 25, 79565},    {26, 31, 79574},    {32, 40, 79581},    {41, 41, 79752},
    {42, 42, 79564},    {43, 43, 79598},    {44, 44, 79753},    {45, 45, 79612},    {46, 165, 79614},
    {166, 166, 79761},  {167, 176, 79936},  {177, 186, 79976},  {187, 206, 79956},  {207, 216, 79814},
    {217, 217, 79593},  {218, 218, 79602},  {219, 219, 80029},  {220, 220, 79546},  {221, 221, 80026},
    {222, 223, 79812},  {224, 225, 79833},  {226, 245, 79792},  {246, 265, 80046},
};

// N is given by the caller and R deduced from the runs. A run reaching past N fails to compile, as
// the results are constexpr. An index that no run covers stays 0, and where runs overlap the later
// one wins.
template <size_t N, size_t R>
constexpr std::array<uint32_t, N> ExpandHeadingRuns(const HeadingRun (&runs)[R]) {
  std::array<uint32_t, N> ids{};
  for (const HeadingRun& run : runs)
    for (uint32_t index = run.firstIndex; index <= run.lastIndex; ++index)
      ids[index] = run.firstId + (index - run.firstIndex);
  return ids;
}

// The bounds are the lowest and highest ids in the runs; the highest is 80066 + 19 = 80085, at
// task index 310. A gap left as 0 falls outside them and fails the assertion below.
template <size_t N>
constexpr bool EveryIndexHasAHeading(const std::array<uint32_t, N>& ids) {
  for (uint32_t id : ids)
    if (id < 79536 || id > 80085) return false;
  return true;
}

constexpr auto kTaskHeadings = ExpandHeadingRuns<kTaskHeadingCount>(kTaskHeadingRuns);
constexpr auto kResourceHeadings = ExpandHeadingRuns<kResourceHeadingCount>(kResourceHeadingRuns);
constexpr auto kAssignmentHeadings = ExpandHeadingRuns<kAssignmentHeadingCount>(kAssignmentHeadingRuns);
static_assert(EveryIndexHasAHeading(kTaskHeadings) && EveryIndexHasAHeading(kResourceHeadings) &&
              EveryIndexHasAHeading(kAssignmentHeadings));

// Type codes 0..15, and two that depend on the format: F (4 in the block-table
// format, 5 in the legacy one) and G (12 or 6).
inline constexpr uint8_t kTypeF = 16;
// Both markers lie above the real codes, and FieldTypeCode replaces them before it returns, so
// callers never see 16 or 17.
inline constexpr uint8_t kTypeG = 17;

// Unlike a heading run, the whole run shares one value, and indexes may be left out: those get
// type 5.
struct TypeRun {
  uint16_t firstIndex;
  uint16_t lastIndex;
  uint8_t type;
};

// Grouped by type code, not by index. Task index 26 is type 9, while index 0 is in no run and so
// gets 5.
constexpr TypeRun kTaskTypeRuns[] = {
    {6, 6, 0}, {37, 43, 0}, {45, 45, 0}, {79, 88, 0}, {200, 209, 0}, {279, 279, 0}, {291, 300, 0},
    {311, 311, 0}, {313, 313, 0}, {315, 324, 0},
    {2, 3, 1}, {12, 13, 1}, {15, 16, 1}, {22, 25, 1}, {55, 55, 1}, {57, 57, 1}, {70, 71, 1}, {89, 98, 1},
    {109, 118, 1}, {159, 168, 1}, {220, 239, 1}, {250, 271, 1}, {274, 274, 1}, {335, 336, 1},
    {352, 371, 1}, {373, 374, 1}, {376, 377, 1},
    {29, 30, 2}, {32, 36, 2}, {240, 249, 2}, {312, 312, 2}, {314, 314, 2}, {325, 334, 2},
    {139, 158, 3},
    {4, 4, 4}, {10, 11, 4}, {66, 67, 4}, {75, 75, 4},
    {8, 9, 6},
    {1, 1, 8}, {14, 14, 8}, {17, 21, 8}, {28, 28, 8}, {99, 108, 8}, {210, 219, 8}, {342, 351, 8},
    {372, 372, 8}, {375, 375, 8},
    {26, 27, 9}, {276, 277, 9},
    {5, 5, 13}, {31, 31, 13},
    {273, 273, 14},
    {199, 199, 15},
    {7, 7, kTypeF},
};

constexpr TypeRun kResourceTypeRuns[] = {
    {6, 6, 0}, {14, 14, 0}, {16, 21, 0}, {51, 60, 0}, {171, 180, 0}, {191, 200, 0}, {220, 220, 0},
    {222, 222, 0},
    {32, 35, 1}, {61, 70, 1}, {81, 90, 1}, {131, 140, 1},
    {24, 25, 2}, {27, 30, 2}, {181, 190, 2}, {201, 210, 2}, {221, 221, 2}, {223, 223, 2},
    {111, 130, 3},
    {10, 11, 4}, {48, 48, 4},
    {15, 15, 6},
    {4, 5, 7},
    {71, 80, 8},
    {22, 22, 10},
    {13, 13, 13}, {26, 26, 13}, {31, 31, 13},
    {211, 211, 15},
    {3, 3, kTypeG}, {234, 234, kTypeG},
};

// Indexes 40 and 44 are type 12 in both formats, so they name the code directly instead of using
// kTypeG.
constexpr TypeRun kAssignmentTypeRuns[] = {
    {8, 8, 0}, {26, 31, 0}, {46, 55, 0}, {167, 176, 0}, {222, 222, 0}, {224, 224, 0}, {226, 235, 0},
    {6, 7, 1}, {12, 13, 1}, {15, 16, 1}, {56, 65, 1}, {76, 85, 1}, {126, 135, 1}, {187, 206, 1},
    {246, 265, 1},
    {18, 19, 2}, {21, 23, 2},
    {106, 125, 3},
    {0, 0, 4}, {3, 3, 4}, {218, 218, 4}, {220, 220, 4},
    {10, 10, 6},
    {14, 14, 8}, {17, 17, 8}, {39, 39, 8}, {42, 42, 8}, {66, 75, 8},
    {32, 32, 10},
    {40, 40, 12}, {44, 44, 12},
    {9, 9, 13}, {20, 20, 13}, {24, 25, 13}, {177, 186, 13}, {223, 223, 13}, {225, 225, 13}, {236, 245, 13},
    {166, 166, 15},
    {11, 11, kTypeF},
};

template <size_t N, size_t R>
constexpr std::array<uint8_t, N> ExpandTypeRuns(const TypeRun (&runs)[R]) {
  std::array<uint8_t, N> types{};
  // The default has to be filled in first, because the zero that the array starts with is itself a
  // type code.
  for (auto& t : types) t = 5;
  for (const TypeRun& run : runs)
    for (uint32_t index = run.firstIndex; index <= run.lastIndex; ++index) types[index] = run.type;
  return types;
}

// Each index is listed at most once, so the expansion does not depend on
// the order of the runs.
template <size_t R>
constexpr bool RunsAreDisjoint(const TypeRun (&runs)[R]) {
  // Two inclusive ranges overlap when each starts no later than the other ends: {2, 3} and {3, 5}
  // do, {2, 3} and {4, 4} do not.
  for (size_t a = 0; a < R; ++a)
    for (size_t b = a + 1; b < R; ++b)
      if (runs[a].firstIndex <= runs[b].lastIndex && runs[b].firstIndex <= runs[a].lastIndex) return false;
  return true;
}
static_assert(RunsAreDisjoint(kTaskTypeRuns) && RunsAreDisjoint(kResourceTypeRuns) &&
              RunsAreDisjoint(kAssignmentTypeRuns));

// Sized by the heading counts, so an index that has a heading also has a type.
constexpr auto kTaskTypes = ExpandTypeRuns<kTaskHeadingCount>(kTaskTypeRuns);
constexpr auto kResourceTypes = ExpandTypeRuns<kResourceHeadingCount>(kResourceTypeRuns);
constexpr auto kAssignmentTypes = ExpandTypeRuns<kAssignmentHeadingCount>(kAssignmentTypeRuns);

// In UTF-16 units, terminator included, so a heading keeps at most 255.
constexpr uint32_t kHeadingCapacity = 256;

// No generation declares a field that has no heading.
constexpr bool CataloguesFitTheHeadingTables() {
  for (const GenerationTraits& generation : kGenerations) {
    const CatalogueSizes& sizes = generation.catalogue;
    // A count equal to the heading count is allowed, since the last index is one less.
    if (sizes.tasks > kTaskHeadingCount || sizes.resources > kResourceHeadingCount ||
        sizes.assignments > kAssignmentHeadingCount)
      return false;
  }
  return true;
}
static_assert(CataloguesFitTheHeadingTables());

}  // namespace


// Returns 0 for an unknown table or an index past its end, which no real heading id can be.
uint32_t FieldHeadingId(uint8_t table, uint32_t fieldIndex) {
  switch (table) {
    case 0: return fieldIndex < kTaskHeadings.size() ? kTaskHeadings[fieldIndex] : 0;
    case 1: return fieldIndex < kResourceHeadings.size() ? kResourceHeadings[fieldIndex] : 0;
    case 2: return fieldIndex < kAssignmentHeadings.size() ? kAssignmentHeadings[fieldIndex] : 0;
    default: return 0;
  }
}

uint8_t FieldTypeCode(uint8_t table, uint32_t fieldIndex, bool blockTableFormat) {
  // An unknown table or an index out of range keeps this value, the same one that unlisted fields
  // have.
  uint8_t type = 5;
  switch (table) {
    case 0: if (fieldIndex < kTaskTypes.size()) type = kTaskTypes[fieldIndex]; break;
    case 1: if (fieldIndex < kResourceTypes.size()) type = kResourceTypes[fieldIndex]; break;
    case 2: if (fieldIndex < kAssignmentTypes.size()) type = kAssignmentTypes[fieldIndex]; break;
    default: break;
  }
  // Task index 7 is such a field: 4 in the block-table format, 5 in the legacy one.
  if (type == kTypeF) return blockTableFormat ? 4 : 5;
  if (type == kTypeG) return blockTableFormat ? 12 : 6;
  return type;
}

// Expects a typeCode already resolved by FieldTypeCode for this document's format, as the
// descriptor is looked up from it directly.
void DefineField(uint8_t table, uint8_t typeCode, uint32_t fieldIndex, VwInstance* instance) {
  // Zeroed so that a lookup which writes nothing leaves an empty heading, registered with a length
  // of 0.
  uint16_t heading[kHeadingCapacity] = {};
  UTGetWordString(FieldHeadingId(table, fieldIndex), heading, kHeadingCapacity, 0);
  heading[kHeadingCapacity - 1] = 0;  // a host that fills the buffer leaves no terminator
  uint32_t units = 0;
  while (heading[units] != 0) ++units;

  uint32_t stringId = 0;
  // The text goes first because the field name is declared by the string id that this call fills
  // in. The length leaves out the terminator.
  SORegisterText(instance, heading, kCharsetUtf16, units, &stringId);
  SODeclareFieldName(instance, kFieldNameKind, stringId, 1);
  const FieldTypeDescriptor d =
      FieldTypeDescriptorOf(typeCode, DocumentGeneration(instance->state.document).BlockTableFormat());
  SODeclareFieldType(instance, d.word1, d.word2, d.word3);
  // Ends this field, so it has to follow both the name and the type.
  SOAssignAttribute(instance, kAttributeEndOfField, 2, 0, 0);
}

void DeclareFieldCatalogue(uint8_t table, VwInstance* instance) {
  const GenerationTraits& generation = DocumentGeneration(instance->state.document);
  const bool blockTable = generation.BlockTableFormat();
  // May be smaller than the heading table: the fields this generation lacks are then simply not
  // declared.
  const uint32_t count = generation.catalogue.Of(table);
  SOOpenCatalogue(instance);
  for (uint32_t index = 0; index < count; ++index)
    DefineField(table, FieldTypeCode(table, index, blockTable), index, instance);
  SOCloseCatalogue(instance);
}
