#include "filter/document_lifecycle.h"

#include <cstddef>
#include <cstring>

#include "blocks/fixed_index.h"
#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "legacy/legacy_tables.h"
#include "links/legacy_link_table.h"
#include "links/link_table.h"
#include "platform/platform.h"
#include "props/property_section.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"
#include "tasks/task_loader.h"
#include "tasks/task_side_tables.h"

namespace {

constexpr uint32_t kDocumentSecurityPropertyId = 19;
// Bit 0 of the document-security value: a password is needed to open it.
constexpr uint16_t kPasswordToOpenBit = 1;
// What a property count past the end of the stream reads as.
constexpr uint32_t kUnreadablePropertyCount = 0xFFFFFFFF;

void FillFileInformation(VwFileInformation* info) {
  info->kind = kFileInformationKind;
  info->charset = kCharsetUtf16;
  // Every generation reports the name of the table's first entry.
  std::memset(info->typeName, 0, sizeof info->typeName);
  std::memcpy(info->typeName, kFileTypeTable[0].typeName,
              strnlen(kFileTypeTable[0].typeName, sizeof info->typeName - 1));
}

// The file-name part of the document's path, cut to what the field holds.
void NoteDocumentFileName(HostStream* document, DocumentInfo* info) {
  info->fileName[0] = '\0';
  IOPathRecord record{};
  if (IOFillDPathNameA(document, &record) != 0 || record.path == nullptr) return;
  const char* name = UTGetFileNameFromPath(record.path);
  if (name != nullptr) {
    const size_t length = strnlen(name, kFileNameBytes - 1);
    std::memcpy(info->fileName, name, length);
    info->fileName[length] = '\0';
  }
  HeapFree(GetProcessHeap(), 0, record.path);
}

// Looks for the document-security property in the first section of the
// summary information: kOpenOk, or the refusal's status.
uint16_t CheckPasswordProtection(BufferedStream* summary) {
  const uint32_t length = StreamLength(summary);
  const PropertySectionTable table = ReadSectionTable(summary, ReadSectionListEntry(summary, 0).offset, length);
  // A table that is cut short, or lies past the end, has its count read as
  // EndOfData bytes: the properties are unreadable and the document refused.
  if (table.count == kUnreadablePropertyCount) return kOpenPropertiesUnreadable;

  for (uint32_t i = 0; i < table.entriesInStream; ++i) {
    const PropertyEntry entry = ReadPropertyEntry(summary, table, i);
    // An entry cut by the end of the stream ends the table: the document
    // opens, however much of it is left.
    if (!entry.whole) break;
    if (entry.id != kDocumentSecurityPropertyId) continue;
    // A value past the end reads as EndOfData, whose bit 0 is set: refused.
    SeekPropertyPosition(summary, entry.valuePosition + kValueTypeBytes);
    return (BufferedStream::ReadByte(summary) & kPasswordToOpenBit) != 0 ? kOpenPasswordProtected : kOpenOk;
  }
  return kOpenOk;
}

}  // namespace

uint16_t OpenDocument(HostStream* document, uint16_t fileId, VwFileInformation* fileInformation,
                      VwInstance* instance) {
  // Clear the save area and the document state; routines and user words stay.
  std::memset(instance, 0, offsetof(VwInstance, routines));
  FillFileInformation(fileInformation);
  DocumentInfo& info = instance->state.document;
  info.fileId = fileId;
  NoteDocumentFileName(document, &info);
  info.generation = &GenerationTraitsOf(fileId);
  info.blockTableFormat = info.generation->BlockTableFormat() ? 1 : 0;

  const uint16_t storageStatus = OpenStorages(*info.generation, document, instance);
  if (storageStatus != kOpenOk) {
    CloseDocument(instance);
    return storageStatus;
  }
  OpenStreams(document, instance);

  BufferedStream* summary = instance->state.streams.summaryInformation.reader;
  if (summary == nullptr) {
    CloseDocument(instance);
    return kOpenPropertiesUnreadable;
  }
  const uint16_t protection = CheckPasswordProtection(summary);
  if (protection != kOpenOk) {
    CloseDocument(instance);
    return protection;
  }
  return kOpenOk;
}

void CloseDocument(VwInstance* instance) {
  CloseStoragesAndStreams(instance);
  TableIndexes& indexes = instance->state.indexes;
  FixedIndex::Release(&indexes.task);
  ReleaseTaskVarItems(instance);
  FixedIndex::Release(&indexes.resource);
  FixedIndex::Release(&indexes.assignment);
  ReleaseTaskTables(instance);
  ReleaseResourceTables(instance);
  ReleaseAssignmentTables(instance);
  LinkTable::Release(&instance->state.linkTable);
  LegacyLinkTable::Release(&instance->state.legacyLinkTable);
  ReleaseLegacyTables(instance);
}
