#include "format/view_objects.h"

#include "blocks/meta_streams.h"
#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "format/nested_filter.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"

namespace {

// What frames the documents of each group: the SODescribeObject attribute
// and the first word of its record (the number of the record's bytes the
// host reads), and whether an object reference precedes the block.
struct EmbeddedObjectGroup {
  uint32_t attribute;  // 0: none described
  uint32_t recordWord;
  bool objectRef;
};
constexpr EmbeddedObjectGroup kEmbeddedObjectGroups[] = {
    {kObjectAttributeGroup0, 8, true}, {kObjectAttributeGroup1, 4, true}, {0, 0, false}};
constexpr uint32_t kGroupCount = sizeof kEmbeddedObjectGroups / sizeof kEmbeddedObjectGroups[0];
static_assert(kGroupCount * kViewObjectValue.documentsPerGroup == kViewObjectValue.documentCount);

constexpr uint32_t kObjectRecordBytes = 84;

// The view object value in an item, per item form.
struct ItemForm {
  uint32_t bytes;
  uint32_t typeAt;  // the u16 that marks a view object value
  uint16_t viewObjectType;
  uint32_t offsetAt;  // the u32 offset in "Var2Data"

  // The bytes of an item up to the end of the last field read: an item whose
  // unread tail the stream cuts off is read all the same.
  constexpr uint32_t readBytes() const { return typeAt + 2 > offsetAt + 4 ? typeAt + 2 : offsetAt + 4; }
};
constexpr ItemForm kKeyedForm{kKeyedVarItem.bytes, kKeyedVarItem.key, kViewObjectItemKey, kKeyedVarItem.dataOffset};
constexpr ItemForm kIndexedForm{kIndexedVarItem.bytes, kIndexedVarItem.type, kViewObjectItemType,
                                kIndexedVarItem.dataOffset};

uint16_t ReadU16At(BufferedStream* reader, uint64_t position) {
  BufferedStream::Seek(reader, static_cast<uint32_t>(position), kHostSeekStart);
  return BufferedStream::ReadU16(reader);
}
uint32_t ReadU32At(BufferedStream* reader, uint64_t position) {
  BufferedStream::Seek(reader, static_cast<uint32_t>(position), kHostSeekStart);
  return BufferedStream::ReadU32(reader);
}

// Whether the document's bytes in the view "Var2Data" (as far as the stream
// holds them) fit in what the stream has not handed out yet; the first
// document that does not is reported with 9, and so is none after it.
bool DocumentBytesFit(uint64_t start, uint32_t length, VwInstance* instance) {
  BufferedStream* data = instance->state.streams.viewVar2Data.reader;
  const uint64_t streamLength = data != nullptr ? StreamLength(data) : 0;
  const uint64_t end = start + length < streamLength ? start + length : streamLength;
  const uint64_t held = start < end ? end - start : 0;
  uint64_t& handedOut = instance->state.sections.viewDocumentBytes;
  if (handedOut + held <= streamLength) {
    handedOut += held;
    return true;
  }
  if (handedOut <= streamLength) SOAbort(instance, kAbortDamagedData);
  handedOut = streamLength + 1;
  return false;
}

}  // namespace

void PutViewObjects(VwInstance* instance) {
  const VarMetaForm varMeta = DocumentGeneration(instance->state.document).varMeta;
  if (varMeta == VarMetaForm::kNone) return;
  const ItemForm& form = varMeta == VarMetaForm::kKeyedItems ? kKeyedForm : kIndexedForm;
  BufferedStream* meta = instance->state.streams.viewVarMeta.reader;
  if (meta == nullptr) return;
  const uint64_t metaLength = StreamLength(meta);
  const uint32_t count = ReadU32At(meta, kVarMetaHeader.itemCount);
  // The count is believed only as far as the stream holds the items' fields.
  // Past that an item's marker reads as EndOfData, which marks no view
  // object: the items a larger count claims would give nothing, so they are
  // neither read nor reported.
  const uint64_t fieldsEnd = kVarMetaHeader.firstItem + form.readBytes();
  const uint64_t held = metaLength >= fieldsEnd ? (metaLength - fieldsEnd) / form.bytes + 1 : 0;
  const uint64_t items = count < held ? count : held;
  for (uint64_t i = 0; i < items; ++i) {
    const uint64_t item = kVarMetaHeader.firstItem + i * form.bytes;
    if (ReadU16At(meta, item + form.typeAt) != form.viewObjectType) continue;
    PutViewObjectValue(ReadU32At(meta, item + form.offsetAt), instance);
  }
}

void PutViewObjectValue(uint32_t offset, VwInstance* instance) {
  BufferedStream* data = instance->state.streams.viewVar2Data.reader;
  if (data == nullptr) return;
  ReadU32At(data, offset);  // the value's byte count, which the lengths make up
  uint32_t& id = instance->state.sections.embeddedObjectId;
  if (id == 0) id = kEmbeddedObjectIdBase;

  uint32_t lengths[kViewObjectValue.documentCount] = {};
  const uint64_t documents = uint64_t{offset} + kViewObjectValue.firstDocument;
  if (documents > StreamLength(data)) {
    // The lengths would be read past the end of the stream.
    SOAbort(instance, kAbortDamagedData);
  } else {
    BufferedStream::Seek(data, offset + kViewObjectValue.documentLengths, kHostSeekStart);
    for (uint32_t& length : lengths) length = BufferedStream::ReadU32(data);
  }
  // Nine lengths of up to 4 GiB each: the running position is kept in 64
  // bits, so that no range wraps to the start of the stream.
  uint64_t position = documents;
  for (uint32_t i = 0; i < kViewObjectValue.documentCount; ++i) {
    if (lengths[i] == 0) continue;
    PutEmbeddedDocument(i / kViewObjectValue.documentsPerGroup, position, lengths[i], instance);
    position += lengths[i];
  }
  SOSelectCharset(instance, kCharsetUtf16);
}

void PutEmbeddedDocument(uint32_t group, uint64_t start, uint32_t length, VwInstance* instance) {
  const uint32_t number = ++instance->save.carry.embeddedObjectNumber;
  if (!DocumentBytesFit(start, length, instance)) return;
  if (!OpenSupportFilter(instance->state.streams.viewVar2Data.stream, start, start + length, instance)) return;
  uint32_t& id = instance->state.sections.embeddedObjectId;
  id += number;
  const uint32_t objectId = id;

  const EmbeddedObjectGroup& framing = kEmbeddedObjectGroups[group < kGroupCount ? group : kGroupCount - 1];
  if (framing.attribute != 0) {
    uint32_t record[kObjectRecordBytes / sizeof(uint32_t)] = {};
    record[0] = framing.recordWord;
    SODescribeObject(instance, framing.attribute, number, record);
  }
  if (framing.objectRef) SOEmitObjectRef(instance, objectId, number);
  SOOpenBlock(instance, kBlockEmbeddedObject, objectId, nullptr);
  RunSupportFilter(instance, length);
  SOCloseBlock(instance, kBlockEmbeddedObject, objectId);
}
