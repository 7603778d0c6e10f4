// The generation traits against the figures of the file format: the order
// and names of the file-type table, storage names, format, FixedData word
// order, VarMeta form, row loaders, catalogue sizes, the task layout chosen
// for each record size, the legacy task record, and the CompObj names and
// plan storages by which the host identifies a file. Also that VwStreamOpen
// chooses the entry once and that an unknown id reads as legacy in "   1".
#include "planfilter/generation_traits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "filter/entry_points.h"
#include "filter/field_catalogues.h"
#include "filter/file_types.h"
#include "filter/vw_instance.h"
#include "fixtures/compobj_writer.h"
#include "fixtures/compound_writer.h"
#include "fixtures/plan_fixture.h"
#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "storage/buffered_stream.h"

namespace {

// One generation as the file format describes it.
struct GenerationCase {
  uint16_t fileId;
  const char* typeName;
  const char* planStorage;
  const char* viewStorage;
  bool blockTable;
  bool rowIdFirst;  // tasks and resources store the row id first in FixedData
  VarMetaForm varMeta;
  RowLoaders loaders;
  ResourceFixedLayout resourceLayout;
  AssignmentFixedLayout assignmentLayout;
  uint32_t tasks, resources, assignments;  // fields of each catalogue
  // Task "Fixed2Meta" entry sizes, the usual one first; 0: no second fixed
  // data, calendar or outline-code lookups.
  uint16_t fixed2EntryBytes, otherFixed2EntryBytes;
  // Resource "Fixed2Meta" entry size; 0: none.
  uint16_t resourceFixed2EntryBytes;
};

constexpr auto kNoResourceRecord = ResourceFixedLayout::kNone;
constexpr auto kNoAssignmentRecord = AssignmentFixedLayout::kNone;

// In the order of the file-type table.
const GenerationCase kCases[] = {
    {1223, "Microsoft Project98", "   1", "   1", false, false, VarMetaForm::kNone, RowLoaders::kLegacy,
     kNoResourceRecord, kNoAssignmentRecord, 200, 171, 166, 0, 0, 0},
    {1224, "Microsoft Project 2000", "   19", "   29", true, false, VarMetaForm::kKeyedItems, RowLoaders::kBlockTable,
     ResourceFixedLayout::kProject2000, AssignmentFixedLayout::kProject2000, 199, 171, 166, 0, 0, 0},
    {1225, "Microsoft Project 2002", "   1", "   1", false, false, VarMetaForm::kNone, RowLoaders::kLegacy,
     kNoResourceRecord, kNoAssignmentRecord, 199, 171, 166, 0, 0, 0},
    {1226, "Microsoft Project 2007", "   112", "   212", true, false, VarMetaForm::kIndexedItems,
     RowLoaders::kBlockTable, ResourceFixedLayout::kProject2000, AssignmentFixedLayout::kProject2000, 342, 239, 246, 86, 0,
     49},
    {1228, "Microsoft Project 2010", "   114", "   214", true, false, VarMetaForm::kIndexedItems,
     RowLoaders::kBlockTable, ResourceFixedLayout::kProject2000, AssignmentFixedLayout::kProject2010, 381, 239, 266, 92, 0,
     50},
    {1233, "Microsoft Project 2013", "   114", "   214", true, true, VarMetaForm::kIndexedItems,
     RowLoaders::kProject2013, ResourceFixedLayout::kProject2013, AssignmentFixedLayout::kProject2013, 381, 239, 266, 93, 94,
     50},
};

TEST(GenerationTraits, EachGenerationIsWhatItsFilesAre) {
  ASSERT_EQ(kGenerationCount, std::size(kCases));
  for (size_t i = 0; i < kGenerationCount; ++i) {
    const GenerationCase& c = kCases[i];
    const GenerationTraits& g = kGenerations[i];
    SCOPED_TRACE(c.fileId);
    EXPECT_EQ(g.fileId, c.fileId) << "the file-type table's order";
    EXPECT_EQ(&GenerationTraitsOf(c.fileId), &g);
    EXPECT_STREQ(g.typeName, c.typeName);
    EXPECT_STREQ(g.planStorage, c.planStorage);
    EXPECT_STREQ(g.viewStorage, c.viewStorage);
    EXPECT_EQ(g.BlockTableFormat(), c.blockTable);
    EXPECT_EQ(g.varMeta, c.varMeta);
    EXPECT_EQ(g.rowLoaders, c.loaders);
    EXPECT_EQ(g.resourceLayout, c.resourceLayout);
    EXPECT_EQ(g.assignmentLayouts.Native(), c.assignmentLayout);
    for (const auto& [table, count] : {std::pair{kTableTasks, c.tasks}, std::pair{kTableResources, c.resources},
                                       std::pair{kTableAssignments, c.assignments}}) {
      EXPECT_EQ(g.catalogue.Of(table), count) << "table " << int{table};
      EXPECT_EQ(GenerationTraitsOf(c.fileId).catalogue.Of(table), count) << "table " << int{table};
    }
    EXPECT_EQ(g.catalogue.Of(3), 0u);
    EXPECT_EQ(g.taskSideTables.fixed2EntryBytes[0], c.fixed2EntryBytes);
    EXPECT_EQ(g.taskSideTables.fixed2EntryBytes[1], c.otherFixed2EntryBytes);
    EXPECT_EQ(g.taskSideTables.Present(), c.fixed2EntryBytes != 0);
    EXPECT_EQ(g.resourceFixed2EntryBytes, c.resourceFixed2EntryBytes);

    // The block-table generations share their tables' FixedMeta items; only
    // the word order of tasks and resources differs, and assignments always
    // store the unique id first.
    if (!c.blockTable) {
      EXPECT_EQ(g.fixedMeta, nullptr);
      EXPECT_EQ(g.legacyTaskRecords, &kLegacyTaskRecord);
      continue;
    }
    ASSERT_NE(g.fixedMeta, nullptr);
    EXPECT_EQ(g.legacyTaskRecords, nullptr);
    const IdWordOrder order = c.rowIdFirst ? IdWordOrder::kRowIdFirst : IdWordOrder::kUniqueIdFirst;
    struct ShapeCase {
      const FixedTableShape* shape;
      FixedTableShape expected;
    };
    // 2010 keeps the task flag word 15 bits lower in the item; 2013 keeps
    // the flags in two runs of ten, at offsets 24 and 33.
    const FixedTableShape taskShape = c.fileId == 1228   ? FixedTableShape{204, 47, 2, 35, kKeyRowId, order, 5}
                                      : c.fileId == 1233 ? FixedTableShape{204, 47, 2, 24, kKeyRowId, order, 0, 33}
                                                         : FixedTableShape{204, 47, 2, 37, kKeyRowId, order, 4};
    const ShapeCase shapes[] = {
        {g.fixedMeta->tasks, taskShape},
        {g.fixedMeta->resources,
         {53, 37, 6, 28, kKeyRowId, order, c.fileId == kFileIdProject2013 ? kNoFlagWord : uint8_t{0}}},
        // The assignment flags: Flag10 in bit 6 of the item's word at 28,
        // in bit 1 in 2010; none there in 2013.
        {g.fixedMeta->assignments,
         {16, 34, 2, 28, kKeyUniqueId, IdWordOrder::kUniqueIdFirst,
          c.fileId == 1233 ? kNoFlagWord : static_cast<uint8_t>(c.fileId == 1228 ? 0 : 5), 0, true}},
    };
    for (const ShapeCase& s : shapes) {
      EXPECT_EQ(s.shape->firstItemOffset, s.expected.firstItemOffset);
      EXPECT_EQ(s.shape->itemSize, s.expected.itemSize);
      EXPECT_EQ(s.shape->skipMask, s.expected.skipMask);
      EXPECT_EQ(s.shape->extraWordOffset, s.expected.extraWordOffset);
      EXPECT_EQ(s.shape->key, s.expected.key);
      EXPECT_EQ(s.shape->idOrder, s.expected.idOrder);
      EXPECT_EQ(s.shape->flagWordShift, s.expected.flagWordShift);
      EXPECT_EQ(s.shape->indexesUniqueIdZero, s.expected.indexesUniqueIdZero);
      EXPECT_EQ(s.shape->highFlagsOffset, s.expected.highFlagsOffset);
    }
  }
}

TEST(GenerationTraits, TheFileTypeTableIsMadeFromTheEntries) {
  for (size_t i = 0; i < kFileTypeCount; ++i) {
    const FileTypeEntry& entry = kFileTypeTable[i];
    EXPECT_EQ(entry.fileId, kGenerations[i].fileId);
    EXPECT_EQ(entry.marker, kFileTypeMarker);
    const std::string name(entry.typeName, strnlen(entry.typeName, sizeof entry.typeName));
    EXPECT_EQ(name, kGenerations[i].typeName);
    for (size_t c = name.size(); c < sizeof entry.typeName; ++c) EXPECT_EQ(entry.typeName[c], 0) << "padding of " << i;
    EXPECT_EQ(planhost::FormatName(entry.fileId), name);
  }
}

TEST(GenerationTraits, AnIdOfNoGenerationReadsAsLegacyInTheOldestStorage) {
  for (const uint16_t fileId : {uint16_t{0}, uint16_t{1028}, uint16_t{1222}, uint16_t{1227}, uint16_t{0xFFFF}}) {
    SCOPED_TRACE(fileId);
    EXPECT_EQ(FindGeneration(fileId), nullptr);
    const GenerationTraits& g = GenerationTraitsOf(fileId);
    EXPECT_EQ(&g, &kUnknownGeneration);
    EXPECT_EQ(g.typeName, nullptr);
    EXPECT_EQ(planhost::FormatName(fileId), "");
    EXPECT_FALSE(g.BlockTableFormat());
    EXPECT_FALSE(g.taskSideTables.Present());
    EXPECT_STREQ(g.planStorage, "   1");
    EXPECT_STREQ(g.viewStorage, "   1");
    EXPECT_EQ(g.nextGenerationPlanStorage, nullptr);
    EXPECT_EQ(g.legacyTaskRecords, &kLegacyTaskRecord);
    EXPECT_EQ(g.rowLoaders, RowLoaders::kLegacy);
    EXPECT_EQ(GenerationTraitsOf(fileId).catalogue.Of(kTableTasks), 199u);
    EXPECT_EQ(GenerationTraitsOf(fileId).catalogue.Of(kTableResources), 171u);
    EXPECT_EQ(GenerationTraitsOf(fileId).catalogue.Of(kTableAssignments), 166u);
  }
}

TEST(GenerationTraits, TheTaskLayoutFollowsTheGenerationAndTheRecordSize) {
  using enum TaskFixedLayout;
  struct Case {
    uint16_t fileId;
    TaskFixedLayout at264, at206, at202, otherwise;
  };
  const Case cases[] = {
      // A size of no layout reads no record in every generation: a 264-byte
      // layout over records of another size reads the next record's bytes.
      {1224, kLong, kShort, kNone, kNone},
      {1226, kLong, kShort, kNone, kNone},
      {1228, kLong, kShort, kNone, kNone},
      {1233, kNone, kNone, kProject2013, kNone},
      {1223, kNone, kNone, kNone, kNone},
      {1225, kNone, kNone, kNone, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileId);
    const TaskLayoutChoice& choice = GenerationTraitsOf(c.fileId).taskLayouts;
    EXPECT_EQ(choice.For(264), c.at264);
    EXPECT_EQ(choice.For(206), c.at206);
    EXPECT_EQ(choice.For(202), c.at202);
    // No size measured, or one of no layout.
    for (const uint32_t other : {0u, 1u, 203u, 266u, 0xFFFFFFFFu}) EXPECT_EQ(choice.For(other), c.otherwise) << other;
  }
}

TEST(GenerationTraits, TheLegacyLayoutByteChoosesTheTaskRecords) {
  struct Case {
    uint16_t layoutByte;
    uint32_t recordBytes, firstRecord, checkWordAt, tailByteAt;
  };
  const Case cases[] = {
      {0x07, 316, 1238, 298, 312}, {0x0F, 316, 1238, 298, 312}, {0xFF, 316, 1238, 298, 312},
      {EndOfData, 316, 1238, 298, 312},  // a stream too short for the byte
      {0x00, 366, 1438, 348, 362}, {0x06, 366, 1438, 348, 362},
  };
  const LegacyTaskRecordShape& shape = kLegacyTaskRecord;
  EXPECT_EQ(shape.layoutByteOffset, 1236u);
  EXPECT_EQ(shape.uniqueIdOffset, 26u);
  EXPECT_EQ(shape.rowIdOffset, 30u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layoutByte);
    const LegacyRecordLayout& layout = shape.LayoutOf(c.layoutByte);
    EXPECT_EQ(layout.recordBytes, c.recordBytes);
    EXPECT_EQ(layout.firstRecordOffset, c.firstRecord);
    EXPECT_EQ(layout.recordBytes - shape.checkWordFromEnd, c.checkWordAt);
    EXPECT_EQ(layout.recordBytes - shape.tailByteFromEnd, c.tailByteAt);
    // Both records start after the header and the byte after the layout byte.
    EXPECT_GE(layout.firstRecordOffset, shape.layoutByteOffset + 2);
  }
}

std::optional<uint16_t> Identify(const planfixtures::CompoundDocumentWriter& writer) {
  HostStream* document = planhost::OpenDocumentMemory(writer.Bytes(), "/plans/test.mpp");
  if (document == nullptr) return std::nullopt;
  const planhost::Identification identification = planhost::IdentifyPlanFile(document);
  planhost::CloseStream(document);
  return identification.fileId;
}

// What the seeds and fixtures write for a generation identifies it, and a
// plan storage alone names the oldest generation that keeps its plan there.
TEST(GenerationTraits, TheHostIdentifiesEachGenerationByTheSameEntries) {
  for (const GenerationTraits& g : kGenerations) {
    SCOPED_TRACE(g.fileId);
    if (g.compObj.clipboardFormat != nullptr) {
      planfixtures::CompoundDocumentWriter writer;
      writer.AddStream("\x01" "CompObj", planfixtures::CompObjStream(g.compObj.userType, g.compObj.clipboardFormat));
      EXPECT_EQ(Identify(writer), g.fileId);
    }
    planfixtures::CompoundDocumentWriter storageOnly;
    storageOnly.AddStream(std::string(g.planStorage) + "/Props", {1});
    const GenerationTraits* oldest = &g;  // the first in the table's order
    for (const GenerationTraits& earlier : kGenerations) {
      if (std::string(earlier.planStorage) != g.planStorage) continue;
      oldest = &earlier;
      break;
    }
    EXPECT_EQ(Identify(storageOnly), oldest->fileId);
  }
  // 2002 files carry no CompObj names of their own.
  EXPECT_EQ(GenerationTraitsOf(kFileIdProject2002).compObj.clipboardFormat, nullptr);

  // One format name, told apart by the user type's version.
  struct VersionCase {
    std::optional<unsigned> version;
    const GenerationTraits* named;
  };
  const VersionCase versions[] = {
      {std::nullopt, nullptr}, {13, nullptr}, {14, &GenerationTraitsOf(kFileIdProject2010)},
      {15, &GenerationTraitsOf(kFileIdProject2013)}, {16, &GenerationTraitsOf(kFileIdProject2013)},
      {9999, &GenerationTraitsOf(kFileIdProject2013)},
  };
  for (const VersionCase& c : versions) {
    const GenerationTraits* named = nullptr;
    for (const GenerationTraits& g : kGenerations)
      if (NamedByCompObj(g, "MSProject.MPP14", c.version ? &*c.version : nullptr)) {
        EXPECT_EQ(named, nullptr) << "two generations for one version";
        named = &g;
      }
    EXPECT_EQ(named, c.named) << c.version.value_or(0);
  }
}

struct OpenedPlan {
  VwInstance* instance = VwAllocProc();
  HostStream* document = nullptr;
  uint16_t status = 0;

  OpenedPlan(const planfixtures::PlanFixture& plan, uint16_t fileId) {
    document = planhost::OpenDocumentMemory(plan.Bytes(), "/plans/test.mpp");
    VwFileInformation information{};
    status = VwStreamOpen(document, fileId, 0, &information, instance);
  }
  ~OpenedPlan() {
    if (status == 0) VwStreamClose(document, instance);
    planhost::CloseStream(document);
    VwFreeProc(instance);
  }
};

TEST(GenerationTraits, OpeningADocumentChoosesItsGenerationOnce) {
  for (const GenerationTraits& g : kGenerations) {
    SCOPED_TRACE(g.fileId);
    planfixtures::PlanFixture plan;
    plan.fileId = g.fileId;
    OpenedPlan opened(plan, g.fileId);
    ASSERT_EQ(opened.status, 0);
    const DocumentInfo& info = opened.instance->state.document;
    EXPECT_EQ(info.generation, &g);
    EXPECT_EQ(&DocumentGeneration(info), &g);
    EXPECT_EQ(info.fileId, g.fileId);
    EXPECT_EQ(info.blockTableFormat, g.BlockTableFormat() ? 1u : 0u);
  }
  // Any other id is read with the unknown generation's traits, in "   1".
  planfixtures::PlanFixture legacy;
  legacy.fileId = kFileIdProject98;
  OpenedPlan opened(legacy, 1227);
  ASSERT_EQ(opened.status, 0);
  EXPECT_EQ(opened.instance->state.document.generation, &kUnknownGeneration);
  EXPECT_EQ(opened.instance->state.document.fileId, 1227);
  EXPECT_EQ(opened.instance->state.document.blockTableFormat, 0u);
}

// A generation with a probe refuses a file that holds only the next
// generation's plan storage; without the probe that file is no plan.
TEST(GenerationTraits, OnlyTheProbingGenerationRecognisesTheNextGenerationsStorage) {
  const std::string storage2007 = GenerationTraitsOf(kFileIdProject2007).planStorage;
  for (const GenerationTraits& g : kGenerations) {
    SCOPED_TRACE(g.fileId);
    planfixtures::PlanFixture plan;
    plan.fileId = kFileIdProject2007;
    plan.viewStorage = false;
    OpenedPlan opened(plan, g.fileId);
    const bool ownStorage = std::string(g.planStorage) == storage2007;
    if (ownStorage) {
      EXPECT_EQ(opened.status, 0);
    } else if (g.nextGenerationPlanStorage != nullptr &&
               std::string(g.nextGenerationPlanStorage) == storage2007) {
      EXPECT_EQ(opened.status, kOpenGenerationMismatch);
    } else {
      EXPECT_EQ(opened.status, kOpenNotAPlanFile);
    }
  }
  EXPECT_EQ(std::string(GenerationTraitsOf(kFileIdProject2000).nextGenerationPlanStorage),
            GenerationTraitsOf(kFileIdProject2007).planStorage);
}

}  // namespace
