/*
 * Opens the storages and streams of a plan document into slots of the instance, and closes them
 * again. OpenStorages must run first, because OpenStreams looks up each stream's parent in the
 * storage slots it filled. A table storage that did not open leaves a null parent, so its streams
 * are passed over and their slots stay as they were. Constant tables pair names with slots, and
 * one loop serves each format's list. CloseStoragesAndStreams walks tables of its own, releasing
 * streams before the storages that hold them.
 */
#include "storage/storage_layout.h"

#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "planfilter/generation_traits.h"
#include "storage/buffered_stream.h"

namespace {

using StorageMember = HostStream* StorageSlots::*;
using StreamMember = StreamSlot StreamSlots::*;

// One stream to open: where it lives, its name there and the slot that receives it. Pointers to
// members name the slots without an instance, so the tables can be compile-time constants shared
// by all instances.
struct StreamName {
  StorageMember parent;  // null: the document itself
  const char16_t* name;
  StreamMember slot;
};

// A null pointer to member compares unequal to a pointer to any real member, even the first one in
// the struct, so it cannot be mistaken for a storage slot.
constexpr StorageMember kDocumentItself = nullptr;

// In the order they are opened.
constexpr StreamName kBlockTableStreams[] = {
    {&StorageSlots::assignmentStorage, u"FixedMeta", &StreamSlots::assignmentFixedMeta},
    {&StorageSlots::assignmentStorage, u"FixedData", &StreamSlots::assignmentFixedData},
    {&StorageSlots::assignmentStorage, u"VarMeta", &StreamSlots::assignmentVarMeta},
    {&StorageSlots::assignmentStorage, u"Var2Data", &StreamSlots::assignmentVar2Data},
    {&StorageSlots::resourceStorage, u"FixedMeta", &StreamSlots::resourceFixedMeta},
    {&StorageSlots::resourceStorage, u"FixedData", &StreamSlots::resourceFixedData},
    {&StorageSlots::resourceStorage, u"VarMeta", &StreamSlots::resourceVarMeta},
    {&StorageSlots::resourceStorage, u"Var2Data", &StreamSlots::resourceVar2Data},
    {&StorageSlots::resourceStorage, u"Fixed2Meta", &StreamSlots::resourceFixed2Meta},
    {&StorageSlots::resourceStorage, u"Fixed2Data", &StreamSlots::resourceFixed2Data},
    {&StorageSlots::taskStorage, u"FixedMeta", &StreamSlots::taskFixedMeta},
    {&StorageSlots::taskStorage, u"FixedData", &StreamSlots::taskFixedData},
    {&StorageSlots::taskStorage, u"VarMeta", &StreamSlots::taskVarMeta},
    {&StorageSlots::taskStorage, u"Var2Data", &StreamSlots::taskVar2Data},
    {&StorageSlots::taskStorage, u"Fixed2Meta", &StreamSlots::taskFixed2Meta},
    {&StorageSlots::taskStorage, u"Fixed2Data", &StreamSlots::taskFixed2Data},
    {&StorageSlots::calendarStorage, u"FixedMeta", &StreamSlots::calendarFixedMeta},
    {&StorageSlots::calendarStorage, u"FixedData", &StreamSlots::calendarFixedData},
    {&StorageSlots::calendarStorage, u"VarMeta", &StreamSlots::calendarVarMeta},
    {&StorageSlots::calendarStorage, u"Var2Data", &StreamSlots::calendarVar2Data},
    {&StorageSlots::calendarStorage, u"Fixed2Meta", &StreamSlots::calendarFixed2Meta},
    {&StorageSlots::calendarStorage, u"Fixed2Data", &StreamSlots::calendarFixed2Data},
    {&StorageSlots::constraintStorage, u"FixedMeta", &StreamSlots::constraintFixedMeta},
    {&StorageSlots::constraintStorage, u"FixedData", &StreamSlots::constraintFixedData},
    {&StorageSlots::outlineCodeStorage, u"FixedMeta", &StreamSlots::outlineCodeFixedMeta},
    {&StorageSlots::outlineCodeStorage, u"FixedData", &StreamSlots::outlineCodeFixedData},
    {&StorageSlots::outlineCodeStorage, u"VarMeta", &StreamSlots::outlineCodeVarMeta},
    {&StorageSlots::outlineCodeStorage, u"Var2Data", &StreamSlots::outlineCodeVar2Data},
    {&StorageSlots::viewObjectStorage, u"VarMeta", &StreamSlots::viewVarMeta},
    {&StorageSlots::viewObjectStorage, u"Var2Data", &StreamSlots::viewVar2Data},
    {&StorageSlots::planStorage, u"Props", &StreamSlots::props},
};

// The three spaces before the 0 are part of each name and are sent to the host as they stand. The
// constraint storage has a FixFix entry but no FixDeferFix.
constexpr StreamName kLegacyStreams[] = {
    {&StorageSlots::resourceStorage, u"FixFix   0", &StreamSlots::resourceFixFix},
    {&StorageSlots::resourceStorage, u"FixDeferFix   0", &StreamSlots::resourceFixDeferFix},
    {&StorageSlots::assignmentStorage, u"FixFix   0", &StreamSlots::assignmentFixFix},
    {&StorageSlots::assignmentStorage, u"FixDeferFix   0", &StreamSlots::assignmentFixDeferFix},
    {&StorageSlots::taskStorage, u"FixFix   0", &StreamSlots::taskFixFix},
    {&StorageSlots::taskStorage, u"FixDeferFix   0", &StreamSlots::taskFixDeferFix},
    {&StorageSlots::constraintStorage, u"FixFix   0", &StreamSlots::constraintFixFix},
    {&StorageSlots::calendarStorage, u"FixFix   0", &StreamSlots::calendarFixFix},
    {&StorageSlots::calendarStorage, u"FixDeferFix   0", &StreamSlots::calendarFixDeferFix},
};

// Each name begins with the character 5. The literal is split after the escape because a hex
// escape takes in every hex digit that follows: joined up, the D of DocumentSummaryInformation
// would be read as part of it, giving 0x5D, a closing bracket, in place of the two characters.
constexpr StreamName kPropertySetStreams[] = {
    {kDocumentItself, u"\x05" u"SummaryInformation", &StreamSlots::summaryInformation},
    {kDocumentItself, u"\x05" u"DocumentSummaryInformation", &StreamSlots::documentSummaryInformation},
};

// A table storage's name and the slot for it. The parent is not stored, since OpenStorages opens
// all of these under the plan storage.
struct StorageName {
  const char* name;
  StorageMember slot;
};

// The plan storage's table storages, in the order they are opened.
constexpr StorageName kTableStorages[] = {
    {"TBkndCal", &StorageSlots::calendarStorage},   {"TBkndRsc", &StorageSlots::resourceStorage},
    {"TBkndAssn", &StorageSlots::assignmentStorage}, {"TBkndTask", &StorageSlots::taskStorage},
    {"TBkndCons", &StorageSlots::constraintStorage}, {"TBkndOutlCode", &StorageSlots::outlineCodeStorage},
};

// Closing order of the table streams: block-table, then legacy.
constexpr StreamMember kBlockTableClosingOrder[] = {
    &StreamSlots::taskFixedMeta,        &StreamSlots::taskFixedData,        &StreamSlots::taskVarMeta,
    &StreamSlots::taskVar2Data,         &StreamSlots::taskFixed2Meta,       &StreamSlots::taskFixed2Data,
    &StreamSlots::resourceFixedMeta,    &StreamSlots::resourceFixedData,    &StreamSlots::resourceVarMeta,
    &StreamSlots::resourceVar2Data,     &StreamSlots::resourceFixed2Meta,   &StreamSlots::resourceFixed2Data,
    &StreamSlots::assignmentFixedMeta,  &StreamSlots::assignmentFixedData,  &StreamSlots::assignmentVarMeta,
    &StreamSlots::assignmentVar2Data,   &StreamSlots::calendarFixedMeta,    &StreamSlots::calendarFixedData,
    &StreamSlots::calendarVarMeta,      &StreamSlots::calendarVar2Data,     &StreamSlots::calendarFixed2Meta,
    &StreamSlots::calendarFixed2Data,   &StreamSlots::constraintFixedMeta,  &StreamSlots::constraintFixedData,
    &StreamSlots::props,                &StreamSlots::outlineCodeFixedMeta, &StreamSlots::outlineCodeFixedData,
    &StreamSlots::outlineCodeVarMeta,   &StreamSlots::outlineCodeVar2Data,  &StreamSlots::viewVarMeta,
    &StreamSlots::viewVar2Data,
};
// Slots are grouped by table here, in a different order from the opening list. A stream added to
// kLegacyStreams needs an entry here too, or CloseStoragesAndStreams will not release it.
constexpr StreamMember kLegacyClosingOrder[] = {
    &StreamSlots::taskFixFix,       &StreamSlots::taskFixDeferFix,       &StreamSlots::resourceFixFix,
    &StreamSlots::resourceFixDeferFix, &StreamSlots::assignmentFixFix,  &StreamSlots::assignmentFixDeferFix,
    &StreamSlots::constraintFixFix, &StreamSlots::calendarFixFix,        &StreamSlots::calendarFixDeferFix,
};
// The plan and view storages are left out because they are the parents of these;
// CloseStoragesAndStreams closes them after this list.
constexpr StorageMember kStorageClosingOrder[] = {
    &StorageSlots::resourceStorage,   &StorageSlots::taskStorage,        &StorageSlots::assignmentStorage,
    &StorageSlots::constraintStorage, &StorageSlots::calendarStorage,    &StorageSlots::outlineCodeStorage,
    &StorageSlots::viewObjectStorage,
};

// Opens name (an 8-bit name) under parent with the given type; null when
// the host refuses.
HostStream* OpenChild(HostStream* parent, const char* name, uint32_t type) {
  // The request starts zeroed and the copy stops one short of the array's size, so the name always
  // ends in a zero; a longer name is cut.
  HostOpenNameRequest request{};
  request.parent = parent;
  for (size_t i = 0; name[i] != '\0' && i < sizeof request.name - 1; ++i) request.name[i] = name[i];
  HostStream* opened = nullptr;
  if (parent->open(&opened, type, &request, 1) != 0) return nullptr;
  return opened;
}

HostStream* OpenStorage(HostStream* parent, const char* name) {
  return OpenChild(parent, name, kHostOpenStorage);
}

// Takes the list by reference to the array, so its length comes from the type and lists of
// different sizes share this code. The result of OpenOneStream is not looked at: one missing
// stream does not stop the others from being opened.
template <size_t N>
void OpenStreamList(const StreamName (&names)[N], HostStream* document, VwInstance* instance) {
  StorageSlots& storages = instance->state.storages;
  StreamSlots& streams = instance->state.streams;
  for (const StreamName& entry : names) {
    // A table storage that was not opened yields null here, which OpenOneStream answers with 12
    // without asking the host.
    HostStream* parent = entry.parent == kDocumentItself ? document : storages.*entry.parent;
    OpenOneStream(parent, entry.name, &(streams.*entry.slot), instance);
  }
}

}  // namespace

// Only the plan storage is required. Missing table storages, or a missing view storage, still give
// kOpenOk and show up later as empty slots.
uint16_t OpenStorages(const GenerationTraits& generation, HostStream* document, VwInstance* instance) {
  if (document->getInfo(document, kHostInfoIsStorage, 0) != 0) return kOpenNotAPlanFile;
  StorageSlots& storages = instance->state.storages;

  HostStream* plan = OpenStorage(document, generation.planStorage);
  if (plan == nullptr && generation.nextGenerationPlanStorage != nullptr) {
    // A file saved by the next generation can carry the older file id.
    HostStream* newer = OpenStorage(document, generation.nextGenerationPlanStorage);
    if (newer == nullptr) return kOpenNotAPlanFile;
    // The newer storage was opened just to learn whether it exists. It is closed here because it
    // never reaches a slot, so CloseStoragesAndStreams could not find it.
    newer->close(newer);
    return kOpenGenerationMismatch;
  }
  if (plan == nullptr) return kOpenNotAPlanFile;
  storages.planStorage = plan;

  // A table the host refuses gets null in its slot, and the loop goes on to the next.
  for (const StorageName& table : kTableStorages) storages.*table.slot = OpenStorage(plan, table.name);

  // The view storage hangs from the document, not from the plan storage. When it is absent,
  // viewObjectStorage is not set either, and the plan still opens.
  HostStream* view = OpenStorage(document, generation.viewStorage);
  if (view == nullptr) return kOpenOk;
  storages.viewStorage = view;
  storages.viewObjectStorage = OpenStorage(view, "CV_iew");
  return kOpenOk;
}

uint16_t OpenOneStream(HostStream* parent, const char16_t* name, StreamSlot* slot, VwInstance* instance) {
  if (parent == nullptr) return 12;
  HostOpenNameRequest request{};
  request.parent = parent;
  // Keeps the low byte of each 16-bit character. The names in the tables above all lie below
  // 0x100, so nothing is lost, and the leading character 5 of the property-set names arrives as
  // byte 5.
  for (size_t i = 0; name[i] != 0 && i < sizeof request.name - 1; ++i)
    request.name[i] = static_cast<char>(name[i] & 0xFF);
  HostStream* opened = nullptr;
  if (parent->open(&opened, kHostOpenStream, &request, 1) != 0 || opened == nullptr) return 12;
  // The stream goes into the slot before the reader is created, so that CloseStreamSlot can still
  // close it when Create returns null.
  slot->stream = opened;
  slot->reader = BufferedStream::Create(opened);
  // Without a reader the stream counts as absent.
  if (slot->reader == nullptr) SOAbort(instance, kAbortOutOfMemory);
  return 0;
}

// The document's generation picks exactly one of the two table lists. The parents must already be
// in the storage slots, so this follows OpenStorages.
void OpenStreams(HostStream* document, VwInstance* instance) {
  if (DocumentGeneration(instance->state.document).BlockTableFormat())
    OpenStreamList(kBlockTableStreams, document, instance);
  else
    OpenStreamList(kLegacyStreams, document, instance);
  // The property sets are opened for both formats, and directly under the document, so they do not
  // depend on any table storage.
  OpenStreamList(kPropertySetStreams, document, instance);
}

// Copes with a slot that is empty, holds a stream alone, or holds a stream with its reader.
// Release hands back the stream the reader was made over, so the stream is closed once, after the
// reader's memory is freed. Emptying both members makes a second call do nothing.
void CloseStreamSlot(StreamSlot* slot) {
  HostStream* stream = slot->stream;
  if (slot->reader != nullptr) stream = BufferedStream::Release(slot->reader);
  if (stream != nullptr) stream->close(stream);
  slot->reader = nullptr;
  slot->stream = nullptr;
}

// Takes the slot's address rather than the storage so that it can null the slot, which makes
// closing it twice harmless.
void CloseStorageSlot(HostStream** slot) {
  if (*slot != nullptr) (*slot)->close(*slot);
  *slot = nullptr;
}

// Children go before parents: table streams first, then the table storages and the view object
// storage, and the plan and view storages last. Empty slots are skipped, so this also suits a
// document that opened only in part.
void CloseStoragesAndStreams(VwInstance* instance) {
  StreamSlots& streams = instance->state.streams;
  StorageSlots& storages = instance->state.storages;
  // Only one format's streams are ever open; the other list finds its
  // slots empty.
  for (StreamMember member : kBlockTableClosingOrder) CloseStreamSlot(&(streams.*member));
  for (StreamMember member : kLegacyClosingOrder) CloseStreamSlot(&(streams.*member));
  for (StorageMember member : kStorageClosingOrder) CloseStorageSlot(&(storages.*member));
  CloseStreamSlot(&streams.documentSummaryInformation);
  CloseStreamSlot(&streams.summaryInformation);
  CloseStorageSlot(&storages.planStorage);
  CloseStorageSlot(&storages.viewStorage);
}

// Moves the host stream's position but leaves the reader's base, cursor and avail alone. Buffered
// bytes stay valid, and the next Refill sees that the host is elsewhere and seeks back to its own
// base. A result of 0 can mean an empty stream or a failed call.
uint32_t StreamLength(BufferedStream* reader) {
  HostStream* stream = reader->stream;
  uint32_t length = 0;
  if (stream->seek(stream, kHostSeekEnd, 0) != 0 || stream->tell(stream, &length) != 0) return 0;
  return length;
}

// The end is never inside the buffered window, whose upper bound is exclusive. For a 5000-byte
// stream, Seek to 5000 therefore empties the buffer and sets base to 5000, and the next read asks
// the host for bytes from there.
uint32_t MoveReaderToEnd(BufferedStream* reader) {
  const uint32_t length = StreamLength(reader);
  BufferedStream::Seek(reader, length, kHostSeekStart);
  return length;
}
