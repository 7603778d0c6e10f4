// The exported entry points: what the host learns through VwGetInfo and
// VwGetRtns, the instance's life, and the document calls.
#include "filter/entry_points.h"

#include <cstring>

#include "filter/document_lifecycle.h"
#include "filter/section_sequencing.h"
#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"

namespace {

// Answers of the info requests whose meaning is the host's.
constexpr uint16_t kInfoAnswer3 = 3972;
constexpr uint16_t kInfoAnswer4 = 400;
constexpr uint16_t kInfoAnswer5 = 440;
constexpr uint32_t kInfoAnswer12 = 0x12345678;
// The array length counts the terminator (11 characters and 1), so copying sizeof bytes in
// VwGetInfo hands over a terminated string.
constexpr char kBuildDate[12] = "Oct  8 2024";
constexpr char kBuildTime[9] = "06:53:08";

// Copied bytewise because answer is untyped and may not be aligned. Exactly two bytes are written,
// so the rest of a wider variable keeps its old contents.
void Put16(void* answer, uint16_t value) { std::memcpy(answer, &value, sizeof value); }
void Put32(void* answer, uint32_t value) { std::memcpy(answer, &value, sizeof value); }

}  // namespace

// Returns 1 when the request was answered, and 0 with answer untouched when it is unknown. The
// caller must size answer by request: two bytes for most numbers, four for 12 and 13, and more for
// the id list and the build strings.
VW_ENTRY int32_t VwGetInfo(void* answer, uint16_t request) {
  switch (request) {
    case kInfoSaveAreaSize:
    case 10:
      Put16(answer, static_cast<uint16_t>(kSaveAreaBytes));
      return 1;
    case kInfoRoutineTableOffset:
      Put16(answer, static_cast<uint16_t>(kRoutineTableOffset));
      return 1;
    case 3:
      Put16(answer, kInfoAnswer3);
      return 1;
    case 4:
      Put16(answer, kInfoAnswer4);
      return 1;
    case 5:
      Put16(answer, kInfoAnswer5);
      return 1;
    case kInfoFileIdCount:
      Put16(answer, static_cast<uint16_t>(kFileTypeCount));
      return 1;
    // Ids are packed two bytes apart in table order, so the third lands at bytes 4 and 5. The
    // buffer needs twice the count that kInfoFileIdCount answers.
    case kInfoFileIds: {
      auto* out = static_cast<uint8_t*>(answer);
      for (unsigned i = 0; i < kFileTypeCount; ++i) Put16(out + 2 * i, kFileTypeTable[i].fileId);
      return 1;
    }
    case kInfoBuildDate:
      std::memcpy(answer, kBuildDate, sizeof kBuildDate);
      return 1;
    case kInfoBuildTime:
      std::memcpy(answer, kBuildTime, sizeof kBuildTime);
      return 1;
    case 11:
      Put16(answer, 0);
      return 1;
    case 12:
      Put32(answer, kInfoAnswer12);
      return 1;
    case 13:
      Put32(answer, 0);
      return 1;
    default:
      return 0;
  }
}

// Fills the table in cumulative steps by version: 25, for example, gets the basic routines,
// kRtnDoSpecial and nulls in 19 to 22, while 23 to 33 keep what they held.
VW_ENTRY void VwGetRtns(VwEntryPoint* table, uint16_t version) {
  if (version != 0) {
    // The casts erase each signature, so a caller must cast a slot back to the routine's own type
    // before calling it.
    table[kRtnStreamOpen] = reinterpret_cast<VwEntryPoint>(&VwStreamOpen);
    table[kRtnStreamSection] = reinterpret_cast<VwEntryPoint>(&VwStreamSection);
    table[kRtnStreamRead] = reinterpret_cast<VwEntryPoint>(&VwStreamRead);
    table[kRtnStreamSeek] = reinterpret_cast<VwEntryPoint>(&VwDoSpecial);
    table[kRtnStreamTell] = reinterpret_cast<VwEntryPoint>(&VwDoSpecial);
    table[kRtnGetInfo] = reinterpret_cast<VwEntryPoint>(&VwGetInfo);
    table[kRtnGetData] = reinterpret_cast<VwEntryPoint>(&VwGetData);
    table[kRtnSetData] = reinterpret_cast<VwEntryPoint>(&VwSetData);
    table[kRtnLocalUp] = reinterpret_cast<VwEntryPoint>(&VwLocalUp);
    table[kRtnLocalDown] = reinterpret_cast<VwEntryPoint>(&VwLocalDown);
    table[kRtnAllocProc] = reinterpret_cast<VwEntryPoint>(&VwAllocProc);
    table[kRtnFreeProc] = reinterpret_cast<VwEntryPoint>(&VwFreeProc);
    table[kRtnSetUser] = reinterpret_cast<VwEntryPoint>(&VwSetUser);
    table[kRtnSetSoRtn] = reinterpret_cast<VwEntryPoint>(&VwSetSoRtn);
    table[kRtnStreamClose] = reinterpret_cast<VwEntryPoint>(&VwStreamClose);
    table[15] = nullptr;
    table[16] = nullptr;
    table[kRtnDummy] = &SODummy;
  }
  if (version >= 19) table[kRtnDoSpecial] = reinterpret_cast<VwEntryPoint>(&VwDoSpecial);
  if (version >= 23)
    for (unsigned slot = 19; slot <= 22; ++slot) table[slot] = nullptr;
  if (version >= 30)
    for (unsigned slot = 23; slot <= 33; ++slot) table[slot] = nullptr;
  // Cleared for every version, 0 included, so the table must have at least 36 entries.
  table[34] = nullptr;
  table[35] = nullptr;
}

VW_ENTRY VwInstance* VwAllocProc(void) {
  auto* instance = static_cast<VwInstance*>(HeapAlloc(GetProcessHeap(), 0, sizeof(VwInstance)));
  if (instance == nullptr) return nullptr;
  // HeapAlloc without flags leaves the block's contents undefined. The routine slots are null
  // after this, and hold something callable only once VwLocalUp or VwSetSoRtn has set them.
  std::memset(instance, 0, sizeof(VwInstance));
  instance->self = instance;
  return instance;
}

// Frees the instance's own block and nothing it points to, so an open document must go through
// VwStreamClose first.
VW_ENTRY void VwFreeProc(VwInstance* instance) {
  if (instance == nullptr || instance->self == nullptr) return;
  HeapFree(GetProcessHeap(), 0, instance->self);
}

VW_ENTRY void VwGetData(void* saveBuffer, VwInstance* instance) {
  std::memcpy(saveBuffer, &instance->save, sizeof(VwSaveArea));
}

// VwStreamOpen zeroes the save area, so a saved state has to be restored after the document is
// opened, not before.
VW_ENTRY void VwSetData(const void* saveBuffer, VwInstance* instance) {
  std::memcpy(&instance->save, saveBuffer, sizeof(VwSaveArea));
}

// Resets the routine slots as well as storing the value. It must run before VwSetSoRtn, since a
// later call would replace the host's routines with SODummy.
VW_ENTRY void VwLocalUp(uint64_t value, uint64_t* cell, VwInstance* instance) {
  *cell = value;
  for (uint16_t id = kRoutineIdMin; id <= kRoutineIdMax; ++id) {
    const int16_t slot = SlotOfRoutineId(id);
    // Some ids in the range may have no slot, and kNoSlot must not be used as an index.
    if (slot != kNoSlot) instance->routines.slot[slot] = &SODummy;
  }
}

VW_ENTRY void VwLocalDown(uint64_t value, uint64_t* cell) { *cell = value; }

VW_ENTRY void VwSetUser(SoUserWord userWord1, SoUserWord userWord2, VwInstance* instance) {
  instance->userWord1 = userWord1;
  instance->userWord2 = userWord2;
}

VW_ENTRY void VwSetSoRtn(uint16_t routineId, SoRoutine routine, VwInstance* instance) {
  const int16_t slot = SlotOfRoutineId(routineId);
  if (slot == kNoSlot) return;
  // A null routine becomes SODummy, so withdrawing a routine leaves its slot callable.
  instance->routines.slot[slot] = routine != nullptr ? routine : &SODummy;
}

// A refused document has already been closed by OpenDocument when its status comes back. Close an
// open document before opening another on the same instance, because opening clears the state that
// refers to its resources.
VW_ENTRY uint16_t VwStreamOpen(HostStream* document, uint16_t fileId, uint64_t,
                               VwFileInformation* fileInformation, VwInstance* instance) {
  return OpenDocument(document, fileId, fileInformation, instance);
}

VW_ENTRY int32_t VwStreamSection(HostStream*, VwInstance* instance) {
  DeclareNextSection(instance);
  return 0;
}

VW_ENTRY int32_t VwStreamRead(HostStream*, VwInstance* instance) {
  ReadSectionPart(instance);
  return 0;
}

VW_ENTRY void VwStreamClose(HostStream*, VwInstance* instance) { CloseDocument(instance); }

VW_ENTRY int32_t VwDoSpecial(void) { return 0; }

VW_ENTRY void SODummy(void) {}

// The same routines under the other names hosts look them up by.
VW_ENTRY int32_t VwStreamSeek(void) __attribute__((alias("VwDoSpecial")));
// An alias needs its target defined in this same source file, and shares its address.
VW_ENTRY int32_t VwStreamTell(void) __attribute__((alias("VwDoSpecial")));
VW_ENTRY void VwGetSectionDataFunc(void) __attribute__((alias("SODummy")));
VW_ENTRY void VwSetSectionDataFunc(void) __attribute__((alias("SODummy")));
VW_ENTRY void VwStreamReadRecord(void) __attribute__((alias("SODummy")));
