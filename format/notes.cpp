#include "format/notes.h"

#include "blocks/legacy_deferred.h"
#include "blocks/meta_streams.h"
#include "blocks/var_index.h"
#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "format/nested_filter.h"
#include "platform/platform.h"
#include "storage/buffered_stream.h"

namespace {

struct NotesSource {
  StringHolder* text;   // the row's notes text, released after the field
  HostStream* var2Data;  // the stream the notes range lies in
};

NotesSource SourceOf(uint16_t kind, VwInstance* instance) {
  VwDocumentState& state = instance->state;
  switch (kind) {
    case kNotesOfTask: return {&state.taskRecord.notesText, state.streams.taskVar2Data.stream};
    case kNotesOfResource: return {&state.resourceRecord.notesText, state.streams.resourceVar2Data.stream};
    case kNotesOfAssignment: return {&state.assignmentRecord.notesText, state.streams.assignmentVar2Data.stream};
    default: return {nullptr, nullptr};
  }
}

}  // namespace

void TakeNotesRange(BufferedStream* var2Data, uint32_t offset, uint32_t var2DataLength, uint32_t* textBytesLeft,
                    VwInstance* instance) {
  BufferedStream::Seek(var2Data, offset, kHostSeekStart);
  const uint32_t size = BufferedStream::ReadU32(var2Data);
  const uint32_t start = PositionBelow4GiB(uint64_t{offset} + kVar2DataValueStart);
  const uint32_t end = PositionBelow4GiB(uint64_t{offset} + kVar2DataValueStart + size);
  const uint32_t held = start < var2DataLength ? (end < var2DataLength ? end : var2DataLength) - start : 0;
  if (!ReadBudgetHolds(textBytesLeft, held, instance)) return;
  *textBytesLeft -= held;
  TaskTables& tables = instance->state.taskTables;
  tables.notesStart = start;
  tables.notesEnd = end;
}

void TakeDeferredNotes(uint32_t valueOffset, VwInstance* instance) {
  TaskTables& tables = instance->state.taskTables;
  tables.notesStart = valueOffset;
  tables.notesEnd = 0;
}

void PutNotes(uint16_t kind, VwInstance* instance) {
  TaskTables& tables = instance->state.taskTables;
  if (tables.notesStart == 0) {
    SONextField(instance);
    SOEmitCode(instance, ' ');
    return;
  }
  // The field holds whatever the support filter makes of the stored notes;
  // a range or a support filter that cannot be opened leaves it with the
  // null value alone.
  SOEmitFieldValue(instance, nullptr);
  const NotesSource source = SourceOf(kind, instance);
  if (!DocumentGeneration(instance->state.document).BlockTableFormat()) {
    // The legacy notes are one value of the task's deferred heap, whose
    // bytes lie in a chain of blocks: they are gathered first.
    uint32_t byteCount = 0;
    uint8_t* bytes = kind == kNotesOfTask
                         ? ReadDeferredValue(DeferredStream::kTasks, tables.notesStart, &byteCount, instance)
                         : nullptr;
    if (bytes != nullptr) RunSupportFilterOverBytes(bytes, byteCount, instance);
    HeapFree(GetProcessHeap(), 0, bytes);
  } else if (OpenSupportFilter(source.var2Data, tables.notesStart, tables.notesEnd, instance)) {
    RunSupportFilter(instance, tables.notesEnd - tables.notesStart);
  }

  if (source.text != nullptr) ReleaseStringHolder(source.text);
  tables.notesStart = 0;
  tables.notesEnd = 0;
  // What follows the notes is UTF-16 again, whatever the support filter
  // selected.
  SOSelectCharset(instance, kCharsetUtf16);
}
