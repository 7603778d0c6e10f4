#include "filter/document_lifecycle.h"

#include <cstddef>
#include <cstring>

#include "blocks/fixed_index.h"
#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"

namespace {

constexpr uint32_t kPropertySetFirstSectionOffset = 44;
constexpr uint32_t kDocumentSecurityPropertyId = 19;
constexpr uint32_t kPropertyTableEntryBytes = 8;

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
  BufferedStream::Seek(summary, kPropertySetFirstSectionOffset, kHostSeekStart);
  const uint64_t sectionOffset = BufferedStream::ReadU32(summary);
  // Offsets are added without wrapping: a section or value beyond 4 GiB
  // lies past the end of the stream and reads as the end of data.
  const uint64_t countAt = sectionOffset + 4;
  uint32_t count = 0xFFFFFFFF;
  if (countAt <= 0xFFFFFFFFu) {
    BufferedStream::Seek(summary, static_cast<uint32_t>(countAt), kHostSeekStart);
    count = BufferedStream::ReadU32(summary);
  }
  if (count == 0xFFFFFFFF) return kOpenPropertiesUnreadable;
  if (count == 0) return kOpenOk;

  // Entries past the end of the stream read as 0xFFFFFFFF ids, which never
  // name the property, so the walk ends where the stream does.
  const uint64_t length = StreamLength(summary);
  const uint64_t tableStart = sectionOffset + 8;
  const uint64_t entriesInStream = length > tableStart ? (length - tableStart) / kPropertyTableEntryBytes : 0;
  const uint64_t entries = count < entriesInStream ? count : entriesInStream;
  if (entries != 0) BufferedStream::Seek(summary, static_cast<uint32_t>(tableStart), kHostSeekStart);
  for (uint64_t i = 0; i < entries; ++i) {
    const uint32_t id = BufferedStream::ReadU32(summary);
    const uint32_t valueOffset = BufferedStream::ReadU32(summary);
    if (id != kDocumentSecurityPropertyId) continue;
    const uint64_t valueAt = sectionOffset + valueOffset + 4;
    if (valueAt > 0xFFFFFFFFu) return kOpenPasswordProtected;
    BufferedStream::Seek(summary, static_cast<uint32_t>(valueAt), kHostSeekStart);
    return (BufferedStream::ReadByte(summary) & 1) != 0 ? kOpenPasswordProtected : kOpenOk;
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
  FixedIndex::Release(&indexes.resource);
  FixedIndex::Release(&indexes.assignment);
}
