// What each generation of the plan file is, in one table: its file id and
// type name, the storages that hold its tables, the format of those tables
// and the shapes of their records, which row loaders read them, how many
// fields its sections declare, and the CompObj names that identify it. The
// filter chooses a generation's entry once, when a document is opened; the
// host, the fuzz harness and the fixtures read the same entries. Plain
// constexpr data: nothing here depends on the instance record.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// File ids of the six generations.

inline constexpr uint16_t kFileIdProject98 = 1223;
inline constexpr uint16_t kFileIdProject2000 = 1224;
inline constexpr uint16_t kFileIdProject2002 = 1225;
inline constexpr uint16_t kFileIdProject2007 = 1226;
inline constexpr uint16_t kFileIdProject2010 = 1228;
inline constexpr uint16_t kFileIdProject2013 = 1233;

// Table numbers of the three table sections.
inline constexpr uint8_t kTableTasks = 0;
inline constexpr uint8_t kTableResources = 1;
inline constexpr uint8_t kTableAssignments = 2;

// Which identifier word orders a table's FixedIndex.
inline constexpr uint16_t kKeyRowId = 0;
inline constexpr uint16_t kKeyUniqueId = 1;

// ---------------------------------------------------------------------------
// Block-table format: the "FixedMeta" items of a table.

// The two u32 identifier words that open a row's "FixedData" item.
enum class IdWordOrder : uint8_t {
  kUniqueIdFirst,  // unique id, then row id
  kRowIdFirst,     // row id, then unique id
};

// A table's "FixedMeta" stream: a header, then items of one size up to the
// end of the stream. Each item: u32 item flags (0, or a bit of the skip
// mask: no live row), u32 "FixedData" offset of the row, u32 flags1, u16
// flags2, u32 word3, and an extra u32 at the table's own offset.
struct FixedTableShape {
  uint32_t firstItemOffset;
  uint32_t itemSize;
  uint32_t skipMask;
  uint32_t extraWordOffset;  // from the item's start; may lie in the next item
  uint16_t key;              // kKeyRowId or kKeyUniqueId
  IdWordOrder idOrder;       // of the row's "FixedData" item
  // Tasks: the extra word shifted right by this is the task's flag word,
  // Flag1 to Flag20 in its bits 1 to 20. Assignments: the same word, the
  // flags in the order of their field numbers (Flag10 in bit 1, Flag1 to
  // Flag9 in bits 2 to 10, Flag11 to Flag20 in bits 11 to 20). Resources:
  // 0, the extra word holds the flags (their bits:
  // resources/resource_fixed_layouts.h). kNoFlagWord where the items hold
  // no flags.
  uint8_t flagWordShift = 0;
  // Tasks whose flags lie in two runs of ten: 0 when the extra word holds all
  // twenty; else the item offset of the word that holds Flag11 to Flag20, in
  // the bits that Flag1 to Flag10 take in the extra word.
  uint32_t highFlagsOffset = 0;

  static constexpr uint32_t kFlagRunBits = 0x7FE;  // Flag1..Flag10 in bits 1..10
  static constexpr unsigned kFlagRunLength = 10;

  // The flag word (Flag1 to Flag20 in bits 1 to 20) of an item's words.
  constexpr uint32_t FlagWord(uint32_t extraWord, uint32_t highFlagsWord) const {
    const uint32_t low = extraWord >> flagWordShift;
    if (highFlagsOffset == 0) return low;
    return (low & kFlagRunBits) | (((highFlagsWord >> flagWordShift) & kFlagRunBits) << kFlagRunLength);
  }
  // The extra word and the high flags word that hold a flag word.
  constexpr uint32_t ExtraWordOf(uint32_t flagWord) const {
    return (highFlagsOffset == 0 ? flagWord : flagWord & kFlagRunBits) << flagWordShift;
  }
  constexpr uint32_t HighFlagsWordOf(uint32_t flagWord) const {
    return highFlagsOffset == 0 ? 0 : ((flagWord >> kFlagRunLength) & kFlagRunBits) << flagWordShift;
  }
  // A row whose unique id is 0 is indexed (assignments: the application
  // numbers them from 0); otherwise it is left out.
  bool indexesUniqueIdZero = false;
};
inline constexpr uint8_t kNoFlagWord = 0xFF;

inline constexpr FixedTableShape kTaskFixedMeta{204, 47, 2, 37, kKeyRowId, IdWordOrder::kUniqueIdFirst, 4};
// 2010 keeps the task flags 15 bits lower in the item: Flag1 is bit 6 of
// byte 35.
inline constexpr FixedTableShape kTaskFixedMeta2010{204, 47, 2, 35, kKeyRowId, IdWordOrder::kUniqueIdFirst, 5};
// The extra word holds the resource's Flag1..Flag20 (their bits:
// resources/resource_fixed_layouts.h).
inline constexpr FixedTableShape kResourceFixedMeta{53, 37, 6, 28, kKeyRowId, IdWordOrder::kUniqueIdFirst};
// The extra word holds the assignment's flags: Flag10 in bit 6 in the 2000
// and 2007 generations, in bit 1 in 2010. The 2013 items keep other bits
// there.
inline constexpr FixedTableShape kAssignmentFixedMeta{16, 34, 2, 28, kKeyUniqueId, IdWordOrder::kUniqueIdFirst, 5, 0, true};
inline constexpr FixedTableShape kAssignmentFixedMeta2010{16, 34, 2, 28, kKeyUniqueId, IdWordOrder::kUniqueIdFirst, 0, 0, true};
inline constexpr FixedTableShape kAssignmentFixedMeta2013{
    16, 34, 2, 28, kKeyUniqueId, IdWordOrder::kUniqueIdFirst, kNoFlagWord, 0, true};

// 2013 keeps the items and stores the row id first for tasks and resources.
constexpr FixedTableShape WithIdOrder(FixedTableShape shape, IdWordOrder order) {
  shape.idOrder = order;
  return shape;
}
// Its tasks keep Flag1 to Flag10 in bits 1 to 10 of the word at item offset
// 24, and Flag11 to Flag20 likewise at offset 33.
inline constexpr FixedTableShape kTaskFixedMeta2013{204, 47, 2, 24, kKeyRowId, IdWordOrder::kRowIdFirst, 0, 33};
// A 2013 resource item keeps other bits at the extra word's place (one per
// value the row holds, as 2007 and 2010 keep them in word3); where it keeps
// the resource's flags is not known, and they are not read.
constexpr FixedTableShape WithoutFlags(FixedTableShape shape) {
  shape.flagWordShift = kNoFlagWord;
  return shape;
}
inline constexpr FixedTableShape kResourceFixedMeta2013 =
    WithoutFlags(WithIdOrder(kResourceFixedMeta, IdWordOrder::kRowIdFirst));

struct FixedMetaShapes {
  const FixedTableShape* tasks;
  const FixedTableShape* resources;
  const FixedTableShape* assignments;
};

inline constexpr FixedMetaShapes kFixedMetaShapes{&kTaskFixedMeta, &kResourceFixedMeta, &kAssignmentFixedMeta};
inline constexpr FixedMetaShapes kFixedMetaShapes2010{&kTaskFixedMeta2010, &kResourceFixedMeta,
                                                      &kAssignmentFixedMeta2010};
inline constexpr FixedMetaShapes kFixedMetaShapes2013{&kTaskFixedMeta2013, &kResourceFixedMeta2013,
                                                      &kAssignmentFixedMeta2013};

// "TBkndCons/FixedData": one item per link. Each opens with the link's own
// unique id and the unique ids of its predecessor and successor tasks (u32
// at +0, +4, +8); the type (u16: 0 FF, 1 FS, 2 SF, 3 SS), the lag (i32, in
// tenths of a minute for the time units) and the lag's unit code (u16)
// follow at offsets of the generation's own.
struct LinkDataShape {
  uint32_t itemBytes;
  uint32_t typeOffset;
  uint32_t lagOffset;
  uint32_t lagUnitOffset;
};
inline constexpr LinkDataShape kLinkData{20, 12, 16, 14};
// 2013 writes the lag before its unit.
inline constexpr LinkDataShape kLinkData2013{20, 12, 14, 18};

// ---------------------------------------------------------------------------
// Legacy format: the task "FixFix   0" stream, fixed-size records after a
// header whose layout byte chooses their size.

struct LegacyRecordLayout {
  uint32_t recordBytes;
  uint32_t firstRecordOffset;
};

struct LegacyTaskRecordShape {
  uint32_t layoutByteOffset;  // in the stream; the byte after it is not read
  uint8_t layoutBitsMask;     // the bits of the layout byte that choose
  uint8_t shortLayoutBits;    // their value for the short records
  LegacyRecordLayout shortRecords;
  LegacyRecordLayout longRecords;
  uint32_t uniqueIdOffset;    // u32; the legacy task reader starts here
  uint32_t rowIdOffset;       // u32, the task's number
  uint32_t checkWordFromEnd;  // u32 at record size - this: 0 for a live record
  uint32_t tailByteFromEnd;   // byte at record size - this: 0 or 0xFF for a live record

  // The layout a layout byte (or EndOfData, in a stream too short for one)
  // chooses.
  constexpr const LegacyRecordLayout& LayoutOf(uint16_t layoutByte) const {
    return (layoutByte & layoutBitsMask) == shortLayoutBits ? shortRecords : longRecords;
  }
};

inline constexpr LegacyTaskRecordShape kLegacyTaskRecord{1236, 7, 7, {316, 1238}, {366, 1438}, 26, 30, 18, 4};

// ---------------------------------------------------------------------------
// Variable data and fixed records.

enum class PlanFormat : uint8_t {
  kLegacy,      // "FixFix   0" and "FixDeferFix   0" streams
  kBlockTable,  // "FixedMeta", "FixedData", "VarMeta", "Var2Data", ...
};

enum class VarMetaForm : uint8_t {
  kNone,           // the legacy format keeps its variable data otherwise
  kKeyedItems,     // 8-byte items (u16 row id, u16 key, u32 offset), scanned for every row
  kIndexedItems,   // 12-byte items (u32 unique id, u32 offset, u16 type, 2 bytes), indexed by VarIndex
};

// The task "FixedData" record layouts; which one a row is read in depends on
// the generation and on the record size measured from the project summary.
enum class TaskFixedLayout : uint8_t {
  kNone,         // no fixed record is read
  kLong,
  kShort,
  kProject2013,
};
inline constexpr uint32_t kLongTaskRecordBytes = 264;
inline constexpr uint32_t kShortTaskRecordBytes = 206;
inline constexpr uint32_t kProject2013TaskRecordBytes = 202;

// The task layout for a record size: the first size that matches, else the
// generation's default (also for a size not measured, 0). A size that no
// layout has reads no fixed record: a layout read over a record of another
// size reads its members from the wrong bytes.
struct TaskLayoutChoice {
  struct BySize {
    uint32_t recordBytes;
    TaskFixedLayout layout;
  };
  uint8_t count;
  BySize bySize[2];
  TaskFixedLayout otherwise;

  constexpr TaskFixedLayout For(uint32_t recordBytes) const {
    for (uint8_t i = 0; i < count && i < sizeof bySize / sizeof bySize[0]; ++i)
      if (bySize[i].recordBytes == recordBytes) return bySize[i].layout;
    return otherwise;
  }
};

// Resource and assignment "FixedData" layouts, named after the first
// generation that writes each.
enum class ResourceFixedLayout : uint8_t { kNone, kProject2000, kProject2013 };
enum class AssignmentFixedLayout : uint8_t { kNone, kProject2000, kProject2010, kProject2013 };

// The assignment layout for the spacing of a table's records, measured from
// where they start (a multiple of the record size where rows were deleted):
// the first size that divides it. Later versions write the older
// generations with the records of their own, so a generation may read more
// than one. A spacing that no size divides (or none measured, 0) selects no
// layout.
struct AssignmentLayoutChoice {
  struct BySize {
    uint32_t recordBytes;
    AssignmentFixedLayout layout;
  };
  uint8_t count;
  BySize bySize[2];

  constexpr AssignmentFixedLayout For(uint32_t spacing) const {
    for (uint8_t i = 0; i < count && i < sizeof bySize / sizeof bySize[0]; ++i)
      if (spacing != 0 && bySize[i].recordBytes != 0 && spacing % bySize[i].recordBytes == 0) return bySize[i].layout;
    return AssignmentFixedLayout::kNone;
  }
  // The size the record of this layout has here; 0 when it is not one of
  // the generation's.
  constexpr uint32_t RecordBytesOf(AssignmentFixedLayout layout) const {
    for (uint8_t i = 0; i < count && i < sizeof bySize / sizeof bySize[0]; ++i)
      if (bySize[i].layout == layout) return bySize[i].recordBytes;
    return 0;
  }
  // The layout the generation's own version writes.
  constexpr AssignmentFixedLayout Native() const {
    return count != 0 ? bySize[0].layout : AssignmentFixedLayout::kNone;
  }
};
inline constexpr uint32_t kAssignmentRecordBytes2000 = 142;
inline constexpr uint32_t kAssignmentRecordBytes2010 = 110;
inline constexpr AssignmentLayoutChoice kNoAssignmentLayouts{0, {}};
// The 2000 and 2007 generations as their versions write them, or with the
// 2010 records of a later version.
inline constexpr AssignmentLayoutChoice kAssignmentLayoutsBefore2010{
    2,
    {{kAssignmentRecordBytes2000, AssignmentFixedLayout::kProject2000},
     {kAssignmentRecordBytes2010, AssignmentFixedLayout::kProject2010}}};

// The loaders that read the rows of the three tables.
enum class RowLoaders : uint8_t {
  kLegacy,       // the legacy task, resource and assignment readers
  kBlockTable,   // LoadTaskRow, LoadResourceRow, LoadAssignmentRow
  kProject2013,  // their twins for the 2013 layouts
};

// Fields each table section declares.
struct CatalogueSizes {
  uint16_t tasks, resources, assignments;

  // 0 for another table number.
  constexpr uint32_t Of(uint8_t table) const {
    switch (table) {
      case kTableTasks: return tasks;
      case kTableResources: return resources;
      case kTableAssignments: return assignments;
      default: return 0;
    }
  }
};

// The "\x01CompObj" names of a generation's files: the clipboard format,
// and the range of the user type's major version ("Microsoft.Project 14.0")
// where one format name serves several generations.
inline constexpr uint16_t kAnyUserTypeVersion = 0;  // as minUserTypeVersion: the user type is not read
inline constexpr uint16_t kNoVersionBound = 0xFFFF;
struct CompObjNaming {
  const char* clipboardFormat;  // null: the generation's files carry none of their own
  uint16_t minUserTypeVersion;
  uint16_t maxUserTypeVersion;
  const char* userType;         // the user type the application writes beside it
};

// The tables the task rows look up beside their own fixed and variable data,
// from the 2007 generation on: the task "Fixed2Meta" / "Fixed2Data" (each
// row's GUID and schedule flags), the calendar table (ordinal, GUID and name
// of a task's calendar) and the outline-code table (keyed texts). A task
// "Fixed2Meta" holds a header and one entry per row; bytes 8 and 9 of an
// entry hold the schedule flags. Its entries have one of the generation's
// sizes: the one that the stream's size gives for its entry count, else the
// first (a stream with bytes to spare is still read in the usual size). The
// 2010 generation writes 92 bytes, the 2013 generation 93, or 94 when saved
// by later versions.
enum class ScheduleFlagsForm : uint8_t {
  kByte8,        // byte 8 as it is
  kProject2013,  // byte 9's low half masked by byte 8's high half, with byte 9's high half
};
struct TaskSideTables {
  uint16_t fixed2EntryBytes[2];  // [0] 0: the generation reads none of these tables; [1] 0: one size only
  ScheduleFlagsForm scheduleFlags;

  constexpr bool Present() const { return fixed2EntryBytes[0] != 0; }
  // The entry size for a stream of streamBytes declaring entryCount entries
  // from byte firstEntry.
  constexpr uint32_t Fixed2EntryBytes(uint32_t streamBytes, uint32_t firstEntry, uint32_t entryCount) const {
    if (entryCount != 0 && streamBytes > firstEntry) {
      const uint32_t measured = (streamBytes - firstEntry) / entryCount;
      for (uint16_t size : fixed2EntryBytes)
        if (size != 0 && size == measured) return size;
    }
    return fixed2EntryBytes[0];
  }
  constexpr uint8_t ScheduleFlags(uint8_t byte8, uint8_t byte9) const {
    if (scheduleFlags == ScheduleFlagsForm::kByte8) return byte8;
    return static_cast<uint8_t>(((byte8 >> 4) & byte9) | (byte9 & 0xF0));
  }
};
inline constexpr TaskSideTables kNoTaskSideTables{{0, 0}, ScheduleFlagsForm::kByte8};

// ---------------------------------------------------------------------------
// The traits of one generation.

struct GenerationTraits {
  uint16_t fileId;
  const char* typeName;     // the file-type table's name; null for an unknown id
  const char* planStorage;  // below the document
  const char* viewStorage;  // below the document; holds "CV_iew"
  // A plan storage of the next generation's layout: when planStorage is
  // missing and this one is there, the file is refused with status 14.
  const char* nextGenerationPlanStorage;
  PlanFormat format;
  const FixedMetaShapes* fixedMeta;                  // block-table format; null otherwise
  const LegacyTaskRecordShape* legacyTaskRecords;    // legacy format; null otherwise
  VarMetaForm varMeta;
  TaskLayoutChoice taskLayouts;
  ResourceFixedLayout resourceLayout;
  AssignmentLayoutChoice assignmentLayouts;
  RowLoaders rowLoaders;
  CatalogueSizes catalogue;
  CompObjNaming compObj;
  TaskSideTables taskSideTables;
  // The task section begins with the project's own summary task (2007 on);
  // before, the summary record is only measured.
  bool projectSummaryTask;
  // What an assignment's unique id is shown with on top of its own bits:
  // the 2007 generation sets bit 21, later ones bit 20; before, none.
  uint32_t assignmentIdBits = 0;
  // The size of a resource "Fixed2Meta" entry, whatever the stream's size
  // says; 0: the generation's resources have no second fixed data.
  uint16_t resourceFixed2EntryBytes = 0;
  // Block-table format: the items of "TBkndCons/FixedData".
  const LinkDataShape* linkData = &kLinkData;

  constexpr bool BlockTableFormat() const { return format == PlanFormat::kBlockTable; }
};

inline constexpr TaskLayoutChoice kNoTaskFixedLayouts{0, {}, TaskFixedLayout::kNone};
// The catalogues of the generations before 2007, and of an unknown id.
inline constexpr CatalogueSizes kCatalogueSizesBefore2007{199, 171, 166};
// The oldest generation's tasks keep their notes: its task catalogue ends
// with the Notes field.
inline constexpr CatalogueSizes kCatalogueSizesProject98{200, 171, 166};
inline constexpr CompObjNaming kNoCompObjNaming{nullptr, kAnyUserTypeVersion, kNoVersionBound, nullptr};

// One entry per generation, in the order of the file-type table.
inline constexpr GenerationTraits kGenerations[] = {
    {kFileIdProject98, "Microsoft Project98", "   1", "   1", nullptr, PlanFormat::kLegacy, nullptr,
     &kLegacyTaskRecord, VarMetaForm::kNone, kNoTaskFixedLayouts, ResourceFixedLayout::kNone,
     kNoAssignmentLayouts, RowLoaders::kLegacy, kCatalogueSizesProject98,
     {"MSProject.MPP8", kAnyUserTypeVersion, kNoVersionBound, "Microsoft Project 8.0"}, kNoTaskSideTables, false},
    {kFileIdProject2000, "Microsoft Project 2000", "   19", "   29", "   112", PlanFormat::kBlockTable,
     &kFixedMetaShapes, nullptr, VarMetaForm::kKeyedItems,
     {2, {{kLongTaskRecordBytes, TaskFixedLayout::kLong}, {kShortTaskRecordBytes, TaskFixedLayout::kShort}},
      TaskFixedLayout::kNone},
     ResourceFixedLayout::kProject2000, kAssignmentLayoutsBefore2010, RowLoaders::kBlockTable,
     kCatalogueSizesBefore2007,
     {"MSProject.MPP9", kAnyUserTypeVersion, kNoVersionBound, "Microsoft Project 9.0"}, kNoTaskSideTables, false},
    {kFileIdProject2002, "Microsoft Project 2002", "   1", "   1", nullptr, PlanFormat::kLegacy, nullptr,
     &kLegacyTaskRecord, VarMetaForm::kNone, kNoTaskFixedLayouts, ResourceFixedLayout::kNone,
     kNoAssignmentLayouts, RowLoaders::kLegacy, kCatalogueSizesBefore2007,
     kNoCompObjNaming, kNoTaskSideTables, false},
    {kFileIdProject2007, "Microsoft Project 2007", "   112", "   212", nullptr, PlanFormat::kBlockTable,
     &kFixedMetaShapes, nullptr, VarMetaForm::kIndexedItems,
     {2, {{kLongTaskRecordBytes, TaskFixedLayout::kLong}, {kShortTaskRecordBytes, TaskFixedLayout::kShort}},
      TaskFixedLayout::kNone},
     ResourceFixedLayout::kProject2000, kAssignmentLayoutsBefore2010, RowLoaders::kBlockTable,
     {342, 239, 246}, {"MSProject.MPP12", kAnyUserTypeVersion, kNoVersionBound, "Microsoft Project 12.0"},
     {{86, 0}, ScheduleFlagsForm::kByte8}, true, 0x200000, 49},
    {kFileIdProject2010, "Microsoft Project 2010", "   114", "   214", nullptr, PlanFormat::kBlockTable,
     &kFixedMetaShapes2010, nullptr, VarMetaForm::kIndexedItems,
     {2, {{kLongTaskRecordBytes, TaskFixedLayout::kLong}, {kShortTaskRecordBytes, TaskFixedLayout::kShort}},
      TaskFixedLayout::kNone},
     ResourceFixedLayout::kProject2000,
     {2, {{kAssignmentRecordBytes2010, AssignmentFixedLayout::kProject2010},
          {kAssignmentRecordBytes2000, AssignmentFixedLayout::kProject2000}}},
     RowLoaders::kBlockTable,
     {381, 239, 266}, {"MSProject.MPP14", 14, 14, "Microsoft.Project 14.0"},
     {{92, 0}, ScheduleFlagsForm::kByte8}, true, 0x100000, 50},
    {kFileIdProject2013, "Microsoft Project 2013", "   114", "   214", nullptr, PlanFormat::kBlockTable,
     &kFixedMetaShapes2013, nullptr, VarMetaForm::kIndexedItems,
     {1, {{kProject2013TaskRecordBytes, TaskFixedLayout::kProject2013}}, TaskFixedLayout::kNone},
     ResourceFixedLayout::kProject2013, {1, {{kAssignmentRecordBytes2010, AssignmentFixedLayout::kProject2013}}},
     RowLoaders::kProject2013,
     {381, 239, 266}, {"MSProject.MPP14", 15, kNoVersionBound, "Microsoft.Project 16.0"},
     {{93, 94}, ScheduleFlagsForm::kProject2013}, true, 0x100000, 50, &kLinkData2013},
};
inline constexpr size_t kGenerationCount = sizeof kGenerations / sizeof kGenerations[0];

// What a file id that is none of the six is read as: the legacy format in
// the storage "   1", with no name and no CompObj names of its own.
inline constexpr GenerationTraits kUnknownGeneration{
    0, nullptr, "   1", "   1", nullptr, PlanFormat::kLegacy, nullptr, &kLegacyTaskRecord, VarMetaForm::kNone,
    kNoTaskFixedLayouts, ResourceFixedLayout::kNone, kNoAssignmentLayouts,
    RowLoaders::kLegacy, kCatalogueSizesBefore2007, kNoCompObjNaming, kNoTaskSideTables, false};

// The entry of a file id; null for an id that is none of the six.
constexpr const GenerationTraits* FindGeneration(uint16_t fileId) {
  for (const GenerationTraits& generation : kGenerations)
    if (generation.fileId == fileId) return &generation;
  return nullptr;
}

// The traits a file id is read with: its entry, or kUnknownGeneration.
constexpr const GenerationTraits& GenerationTraitsOf(uint16_t fileId) {
  const GenerationTraits* found = FindGeneration(fileId);
  return found != nullptr ? *found : kUnknownGeneration;
}

// Whether the CompObj names of a file (its clipboard format, and the major
// version of its user type when that could be read) name this generation.
// A version matters only where the generation gives a range.
constexpr bool NamedByCompObj(const GenerationTraits& generation, const char* clipboardFormat,
                              const unsigned* userTypeVersion) {
  const CompObjNaming& naming = generation.compObj;
  if (naming.clipboardFormat == nullptr || clipboardFormat == nullptr) return false;
  for (size_t i = 0;; ++i) {
    if (naming.clipboardFormat[i] != clipboardFormat[i]) return false;
    if (naming.clipboardFormat[i] == '\0') break;
  }
  if (naming.minUserTypeVersion == kAnyUserTypeVersion) return true;
  return userTypeVersion != nullptr && *userTypeVersion >= naming.minUserTypeVersion &&
         *userTypeVersion <= naming.maxUserTypeVersion;
}

// Every block-table entry has its FixedMeta shapes and every legacy entry its
// task record shape, so that a reader of either format finds what it needs.
constexpr bool GenerationShapesAgreeWithFormat(const GenerationTraits& generation) {
  return generation.BlockTableFormat() ? generation.fixedMeta != nullptr && generation.legacyTaskRecords == nullptr
                                       : generation.fixedMeta == nullptr && generation.legacyTaskRecords != nullptr;
}
static_assert([] {
  for (const GenerationTraits& generation : kGenerations)
    if (!GenerationShapesAgreeWithFormat(generation)) return false;
  return GenerationShapesAgreeWithFormat(kUnknownGeneration);
}());
