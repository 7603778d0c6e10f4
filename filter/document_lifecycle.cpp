#include "filter/document_lifecycle.h"

#include <cstddef>
#include <cstring>

#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"

namespace {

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

}  // namespace

uint16_t OpenDocument(HostStream* document, uint16_t fileId, VwFileInformation* fileInformation,
                      VwInstance* instance) {
  // Clear the save area and the document state; routines and user words stay.
  std::memset(instance, 0, offsetof(VwInstance, routines));
  FillFileInformation(fileInformation);
  DocumentInfo& info = instance->state.document;
  info.fileId = fileId;
  NoteDocumentFileName(document, &info);
  info.blockTableFormat = IsBlockTableFileId(fileId) ? 1 : 0;

  if (document->getInfo(document, kHostInfoIsStorage, 0) != 0) {
    CloseDocument(instance);
    return kOpenNotAPlanFile;
  }
  return kOpenOk;
}

void CloseDocument(VwInstance*) {
  // Nothing of the document is held yet beyond the instance itself.
}

void DeclareNextSection(VwInstance*) {
  // No section is declared: the document has no readable sections yet.
}

void ReadSectionPart(VwInstance* instance) { SOSignalEnd(instance, kBreakDocument); }
