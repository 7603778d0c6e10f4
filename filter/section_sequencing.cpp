#include "filter/section_sequencing.h"

#include "assignments/assignment_loader.h"
#include "assignments/assignment_writer.h"
#include "blocks/fixed_index.h"
#include "blocks/legacy_index.h"
#include "blocks/var_index.h"
#include "filter/field_catalogues.h"
#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "format/view_objects.h"
#include "legacy/legacy_readers.h"
#include "links/legacy_calendar_table.h"
#include "links/legacy_link_table.h"
#include "links/link_table.h"
#include "props/property_sets.h"
#include "props/summary_section.h"
#include "resources/resource_loader.h"
#include "resources/resource_writer.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"
#include "tasks/project_summary.h"
#include "tasks/task_loader.h"
#include "tasks/task_side_tables.h"
#include "tasks/task_writer.h"

namespace {

constexpr uint32_t kSectionNameCapacity = 50;

const GenerationTraits& Generation(const VwInstance* instance) { return DocumentGeneration(instance->state.document); }

// A block-table generation has the FixedMeta shapes of its tables, a legacy
// one its task record shape (the traits assert it).
bool BlockTable(const VwInstance* instance) { return Generation(instance).BlockTableFormat(); }

// Start, name and, for a table section, catalogue and date base.
void DeclareSection(VwInstance* instance, uint32_t nameId) {
  SOOpenSection(instance, 2, 0, 0);
  uint16_t name[kSectionNameCapacity] = {};
  UTGetWordString(nameId, name, kSectionNameCapacity, 0);
  name[kSectionNameCapacity - 1] = 0;
  uint32_t units = 0;
  while (name[units] != 0) ++units;
  uint32_t stringId = 0;
  SORegisterText(instance, name, kCharsetUtf16, units, &stringId);
  SONameSection(instance, stringId, 1);
}

void DeclareTableSection(VwInstance* instance, uint32_t nameId, uint8_t table) {
  DeclareSection(instance, nameId);
  DeclareFieldCatalogue(table, instance);
  SOAssignAttribute(instance, kAttributeDateBase, kDateBaseTables, 0, 0);
}

void DoOneTimeWork(VwInstance* instance) {
  StreamSlots& streams = instance->state.streams;
  if (streams.documentSummaryInformation.reader == nullptr || streams.summaryInformation.reader == nullptr)
    SOAbort(instance, kAbortDamagedData);
  ReadSummaryEntries(instance);
  uint32_t formatFlags = 0;
  uint32_t* charset = &instance->state.document.charset;
  // The readers' statuses are not acted on: a property set that cannot be
  // read only yields fewer properties. The host has what could be read, and
  // the sections that follow need only the document charset, set as far as
  // the readers got. A missing stream was reported above; nothing more is.
  if (streams.summaryInformation.reader != nullptr)
    static_cast<void>(ReadSummaryInformation(streams.summaryInformation.reader, charset, &formatFlags, instance));
  if (streams.documentSummaryInformation.reader != nullptr)
    static_cast<void>(
        ReadDocumentSummaryInformation(streams.documentSummaryInformation.reader, charset, &formatFlags, instance));
  instance->state.sections.oneTimeWorkDone = 1;
}

// ---------------------------------------------------------------------------
// No silent loss: every row an index holds is loaded by its section's walk.
// A walk that ends short of them is reported as damage at the section's
// end, before its end break, so that the host can tell which section lost
// rows and after which row.

uint32_t IndexRows(const FixedIndex& index) {
  const FixedIndexNode* node = index.cursor;
  if (node == nullptr) return 0;
  while (node->prev != nullptr) node = node->prev;
  uint32_t rows = 0;
  for (; node != nullptr; node = node->next) ++rows;
  return rows;
}

// A row taken from the index (a gap in the numbering has no unique id).
void CountLoadedRow(uint32_t uniqueId, uint32_t* loaded) {
  if (uniqueId != 0) ++*loaded;
}

// At the section's end: the walk stopped short of rows the index holds.
void CheckEveryRowLoaded(VwInstance* instance, uint32_t loaded, uint32_t indexed) {
  if (BlockTable(instance) && loaded < indexed) SOAbort(instance, kAbortDamagedData);
}

void MarkTasksEmpty(VwInstance* instance) {
  instance->save.progress.taskSectionFinished = 1;
  instance->state.sections.tasksAbsent = 1;
  instance->state.sections.assignmentsAbsent = 1;
}

// An assignment without a resource names no resource row, so a plan without
// resources still has its unassigned assignments: in both formats the
// assignment section is decided by its own table.
void MarkResourcesEmpty(VwInstance* instance) {
  instance->save.progress.resourceSectionFinished = 1;
  instance->state.sections.resourcesAbsent = 1;
}

bool TaskSectionPending(const VwInstance* instance) {
  const StreamSlots& streams = instance->state.streams;
  return instance->save.progress.taskSectionFinished == 0 && instance->state.sections.tasksAbsent == 0 &&
         (streams.taskFixFix.reader != nullptr || streams.taskFixedMeta.reader != nullptr);
}

bool ResourceSectionPending(const VwInstance* instance) {
  const StreamSlots& streams = instance->state.streams;
  return instance->save.progress.resourceSectionFinished == 0 && instance->state.sections.resourcesAbsent == 0 &&
         (streams.resourceFixFix.reader != nullptr || streams.resourceFixedMeta.reader != nullptr);
}

bool AssignmentSectionPending(const VwInstance* instance) {
  const StreamSlots& streams = instance->state.streams;
  return instance->save.progress.assignmentSectionFinished == 0 &&
         instance->state.sections.assignmentsAbsent == 0 &&
         (streams.assignmentFixFix.reader != nullptr || streams.assignmentFixedMeta.reader != nullptr);
}

// Builds the task index if needed and declares the task section: true when
// the call is done, false to go on with the resource section.
bool StartTaskSection(VwInstance* instance) {
  StreamSlots& streams = instance->state.streams;
  TableIndexes& indexes = instance->state.indexes;
  SOSelectCharset(instance, instance->state.document.charset);

  BufferedStream* tableReader;
  if (BlockTable(instance)) {
    tableReader = streams.taskFixedMeta.reader;
    if (indexes.taskBuilt == 0 && streams.taskVarMeta.reader != nullptr) {
      FixedIndex::Build(&indexes.task, streams.taskFixedMeta.reader, streams.taskFixedData.reader,
                        *Generation(instance).fixedMeta->tasks, &indexes.taskBuilt, instance);
      VarIndex::Build(&indexes.task, kTableTasks, streams.taskVarMeta.reader, instance);
    }
  } else {
    LegacyIndex::Build(*Generation(instance).legacyTaskRecords, instance);
    tableReader = streams.taskFixFix.reader;
  }
  if (FixedIndex::Empty(&indexes.task)) MarkTasksEmpty(instance);
  if (BlockTable(instance)) instance->save.progress.taskIndexRows = IndexRows(indexes.task);
  if (tableReader != nullptr) MoveReaderToEnd(tableReader);
  if (instance->state.sections.tasksAbsent != 0) return false;

  DeclareTableSection(instance, kWordTaskSection, kTableTasks);
  if (!BlockTable(instance)) {
    instance->state.sections.legacyResourceRecordsStart = kLegacyResourceRecordsStart;
    BufferedStream* resources = streams.resourceFixFix.reader;
    if (resources == nullptr || MoveReaderToEnd(resources) <= kLegacyResourceRecordsStart)
      MarkResourcesEmpty(instance);
  }
  return true;
}

// Builds the resource index if needed and declares the resource section.
bool StartResourceSection(VwInstance* instance) {
  StreamSlots& streams = instance->state.streams;
  TableIndexes& indexes = instance->state.indexes;
  SOSelectCharset(instance, instance->state.document.charset);
  if (BlockTable(instance)) {
    if (indexes.resourceBuilt == 0) {
      FixedIndex::Build(&indexes.resource, streams.resourceFixedMeta.reader, streams.resourceFixedData.reader,
                        *Generation(instance).fixedMeta->resources, &indexes.resourceBuilt, instance);
      VarIndex::Build(&indexes.resource, kTableResources, streams.resourceVarMeta.reader, instance);
    }
    if (FixedIndex::Empty(&indexes.resource)) MarkResourcesEmpty(instance);
    instance->save.progress.resourceIndexRows = IndexRows(indexes.resource);
  }
  if (instance->state.sections.resourcesAbsent != 0) return false;
  DeclareTableSection(instance, kWordResourceSection, kTableResources);
  return true;
}

void StartAssignmentSection(VwInstance* instance) {
  StreamSlots& streams = instance->state.streams;
  TableIndexes& indexes = instance->state.indexes;
  SOSelectCharset(instance, instance->state.document.charset);
  if (BlockTable(instance) && indexes.assignmentBuilt == 0) {
    const uint32_t anyRow =
        FixedIndex::Build(&indexes.assignment, streams.assignmentFixedMeta.reader, streams.assignmentFixedData.reader,
                          *Generation(instance).fixedMeta->assignments, &indexes.assignmentBuilt, instance);
    VarIndex::Build(&indexes.assignment, kTableAssignments, streams.assignmentVarMeta.reader, instance);
    instance->save.progress.assignmentIndexRows = IndexRows(indexes.assignment);
    if (anyRow == 0) {
      instance->state.sections.assignmentsAbsent = 1;
      instance->save.progress.assignmentSectionFinished = 1;
      return;
    }
  }
  DeclareTableSection(instance, kWordAssignmentSection, kTableAssignments);
}

// ---------------------------------------------------------------------------

void FinishTaskSection(VwInstance* instance) {
  CheckEveryRowLoaded(instance, instance->save.progress.taskRowsLoaded, instance->save.progress.taskIndexRows);
  instance->save.progress.taskSectionFinished = 1;
  SOSignalEnd(instance, kBreakSection);
}

uint32_t LoadNextTask(VwInstance* instance) {
  if (!BlockTable(instance)) {
    const uint32_t row = LoadLegacyTaskRow(instance);
    instance->save.progress.projectSummaryTaskEmitted = 1;
    return row;
  }
  if (Generation(instance).rowLoaders == RowLoaders::kProject2013) return LoadTaskRow1233(instance, 0);
  return LoadTaskRow(instance, 0);
}

void ReadTasks(VwInstance* instance) {
  SectionProgress& progress = instance->save.progress;
  FixedIndex& index = instance->state.indexes.task;
  ClearTaskRecord(instance);
  if (progress.projectSummaryTaskEmitted == 0) {
    // The outline counters start again with the section. They are set in its
    // first read call, not when it is declared, so that a host that saves the
    // save area after every read call and puts it back before the next keeps
    // them.
    ResetOutlineCounters(instance);
    WriteProjectSummary(instance);
    // The summary's flags are only ever added to: they must not reach the
    // first row.
    ClearTaskRecord(instance);
  }

  for (uint32_t row = LoadNextTask(instance); row != kNoFurtherRow; row = LoadNextTask(instance)) {
    CountLoadedRow(instance->state.taskRecord.uniqueId, &progress.taskRowsLoaded);
    WriteTaskRecord(instance);
    const uint32_t number = TaskRecordRowNumber(instance);
    progress.currentTaskNumber = number != 0 ? number : 1;
    progress.currentTaskIndexNode = index.cursor;
    if (SOSignalEnd(instance, kBreakRecord) == kBreakAnswerStop) {
      if (BlockTable(instance)) {
        ClearTaskRecord(instance);
        return;
      }
      if (PositionLegacyTask(instance, progress.currentTaskNumber + 1) == 0) break;
      if (index.cursor != nullptr && index.cursor->prev != nullptr) {
        index.cursor = index.cursor->prev;
        progress.currentTaskIndexNode = index.cursor;
      }
      return;
    }
    ClearTaskRecord(instance);
  }
  FinishTaskSection(instance);
}

void FinishResourceSection(VwInstance* instance) {
  CheckEveryRowLoaded(instance, instance->save.progress.resourceRowsLoaded,
                      instance->save.progress.resourceIndexRows);
  instance->save.progress.resourceSectionFinished = 1;
  SOSignalEnd(instance, kBreakSection);
  if (instance->state.sections.assignmentsAbsent != 0) SOSignalEnd(instance, kBreakDocument);
}

uint32_t LoadNextResource(VwInstance* instance) {
  if (!BlockTable(instance)) return LoadLegacyResourceRow(instance);
  if (Generation(instance).rowLoaders == RowLoaders::kProject2013) return LoadResourceRow1233(instance);
  return LoadResourceRow(instance);
}

// After a stop: true when the section goes on in the next call.
bool PrepareNextResource(VwInstance* instance) {
  SectionProgress& progress = instance->save.progress;
  if (BlockTable(instance)) {
    // Whether a row or a gap follows is all that is asked here. The next
    // call finds it from the row number and the current node, as a straight
    // read would: the seek's move of the current node is undone, also when
    // there is none yet because the stop came after a gap before the first
    // row (stepping back from the node found would end the section there).
    FixedIndexNode* const current = progress.currentResourceIndexNode;
    const uint32_t next = SeekNextResourceRow(instance, progress.currentResourceRow + 1);
    progress.currentResourceIndexNode = current;
    return next != 0;
  }
  const uint32_t position = LegacyResourcePositionAfter(instance, progress.currentResourceRow);
  if (position == 0) return false;
  BufferedStream* reader = instance->state.streams.resourceFixFix.reader;
  if (reader == nullptr) return false;
  BufferedStream::Seek(reader, position, kHostSeekStart);
  // The next record's first word is its unique id; 0xFFFFFFFF ends the table.
  const uint32_t uniqueId = BufferedStream::ReadU32(reader);
  instance->state.resourceRecord.uniqueId = uniqueId;
  return uniqueId != 0xFFFFFFFF;
}

void ReadResources(VwInstance* instance) {
  SectionProgress& progress = instance->save.progress;
  ClearResourceRecord(instance);
  for (uint32_t row = LoadNextResource(instance); row != 0xFFFFFFFF; row = LoadNextResource(instance)) {
    CountLoadedRow(instance->state.resourceRecord.uniqueId, &progress.resourceRowsLoaded);
    WriteResourceRecord(instance);
    progress.currentResourceRow = row;
    if (SOSignalEnd(instance, kBreakRecord) == kBreakAnswerStop) {
      if (PrepareNextResource(instance)) return;
      break;
    }
    ClearResourceRecord(instance);
  }
  FinishResourceSection(instance);
}

void ReadOneAssignment(VwInstance* instance) {
  ClearAssignmentRecord(instance);
  uint32_t row;
  if (!BlockTable(instance)) {
    row = LoadLegacyAssignmentRow(instance);
  } else {
    row = Generation(instance).rowLoaders == RowLoaders::kProject2013 ? LoadAssignmentRow1233(instance)
                                                                       : LoadAssignmentRow(instance);
    instance->save.progress.currentAssignmentRow = row;
  }
  if (row == 0xFFFFFFFF) {
    CheckEveryRowLoaded(instance, instance->save.progress.assignmentRowsLoaded,
                        instance->save.progress.assignmentIndexRows);
    instance->save.progress.assignmentSectionFinished = 1;
    SOSignalEnd(instance, kBreakSection);
    SOSignalEnd(instance, kBreakDocument);
    return;
  }
  ++instance->save.progress.assignmentRowsLoaded;  // every row comes from the index
  WriteAssignmentRecord(instance);
  SOSignalEnd(instance, kBreakRecord);
}

}  // namespace

void DeclareNextSection(VwInstance* instance) {
  SectionState& sections = instance->state.sections;
  SectionProgress& progress = instance->save.progress;
  if (sections.oneTimeWorkDone == 0) DoOneTimeWork(instance);
  // The links are read once, before any task row.
  if (sections.taskLinksLoaded == 0) {
    const StreamSlots& streams = instance->state.streams;
    if (BlockTable(instance) && streams.constraintFixedData.reader != nullptr &&
        streams.constraintFixedMeta.reader != nullptr)
      LinkTable::Build(instance);
    else if (!BlockTable(instance) && streams.constraintFixFix.reader != nullptr)
      LegacyLinkTable::Build(instance);
    sections.taskLinksLoaded = 1;
  }
  // The legacy calendars, read once so that the resource rows can name
  // their base calendars.
  if (progress.legacyCalendarsLoaded == 0 && instance->state.streams.calendarFixFix.reader != nullptr) {
    LegacyCalendarTable::Build(instance);
    progress.legacyCalendarsLoaded = 1;
  }

  if (progress.summarySectionFinished == 0) {
    DeclareSection(instance, kWordSummarySection);
    SOSelectCharset(instance, instance->state.document.charset);
    DeclareSummaryFields(instance);
    return;
  }
  // The embedded documents of the view storage come between the summary
  // section and the task section.
  const StreamSlots& streams = instance->state.streams;
  if (streams.viewVarMeta.reader != nullptr && streams.viewVar2Data.reader != nullptr &&
      sections.viewObjectsEmitted == 0) {
    PutViewObjects(instance);
    sections.viewObjectsEmitted = 1;
  }
  if (TaskSectionPending(instance) && StartTaskSection(instance)) return;
  if (ResourceSectionPending(instance) && StartResourceSection(instance)) return;
  if (AssignmentSectionPending(instance)) StartAssignmentSection(instance);
}

void ReadSectionPart(VwInstance* instance) {
  SectionProgress& progress = instance->save.progress;
  if (progress.summarySectionFinished == 0) {
    EmitSummaryRecord(instance);
    progress.summarySectionFinished = 1;
    SOSignalEnd(instance, kBreakSection);
    return;
  }
  if (TaskSectionPending(instance)) {
    ReadTasks(instance);
    return;
  }
  if (ResourceSectionPending(instance)) {
    ReadResources(instance);
    return;
  }
  if (AssignmentSectionPending(instance)) {
    ReadOneAssignment(instance);
    return;
  }
  SOSignalEnd(instance, kBreakDocument);
}
