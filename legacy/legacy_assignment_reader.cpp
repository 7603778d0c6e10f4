// The legacy assignment rows: the fixed records of the assignment
// "FixFix   0" stream, walked in stream order from the position kept in the
// save area, each with its keyed items from "FixDeferFix   0".
#include <cstring>

#include "assignments/assignment_record.h"
#include "blocks/legacy_deferred.h"
#include "filter/vw_instance.h"
#include "legacy/legacy_assignment_layout.h"
#include "legacy/legacy_readers.h"
#include "planfilter/host_interface.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"

namespace {

constexpr uint32_t kNoFurtherRow = 0xFFFFFFFF;
// The position the walk stops at: positions past it read as this one.
constexpr uint32_t kLastPosition = PositionBelow4GiB(~uint64_t{0});
constexpr DeferredStream kItems = DeferredStream::kAssignments;

uint32_t U32At(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
uint16_t U16At(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

uint32_t WordAt(BufferedStream* reader, uint64_t position) {
  BufferedStream::Seek(reader, PositionBelow4GiB(position), kHostSeekStart);
  return BufferedStream::ReadU32(reader);
}

// ---------------------------------------------------------------------------
// The record size.

// Whether a record's reference word names a value that lies in a deferred
// stream of length bytes.
bool NamesAValueWithin(uint32_t reference, uint32_t deferredLength) {
  const uint32_t offset = ~reference;
  return offset != 0 && uint64_t{offset} + kDeferredValueHeadBytes <= deferredLength;
}

// How many of the stream's first records, cut into records of the shape,
// end in a reference into the deferred stream: in the right size every
// record that has items does, in the wrong one the words read are member
// bytes, which seldom pass.
uint32_t ReferencesThatFit(const LegacyAssignmentShape& shape, BufferedStream* records, uint32_t recordsLength,
                           uint32_t deferredLength) {
  uint32_t whole = recordsLength / shape.recordBytes;
  if (whole > kLegacyAssignmentRecordsSampled) whole = kLegacyAssignmentRecordsSampled;
  uint32_t fit = 0;
  for (uint32_t k = 0; k < whole; ++k) {
    const uint64_t at = uint64_t{k} * shape.recordBytes + shape.itemListReference;
    if (NamesAValueWithin(WordAt(records, at), deferredLength)) ++fit;
  }
  return fit;
}

// The record size of the document, decided once before the first row: the
// size whose records' last words name values of the deferred stream; on a
// tie, the size of which the stream is a whole number of records; failing
// that, the longer records when the first record's word at the shorter
// records' reference names no value of the stream.
uint16_t ChooseRecordBytes(BufferedStream* records, uint32_t deferredLength) {
  const uint32_t recordsLength = StreamLength(records);
  const LegacyAssignmentShape& shorter = kShortLegacyAssignment;
  const LegacyAssignmentShape& longer = kLongLegacyAssignment;
  const uint32_t shortFit = ReferencesThatFit(shorter, records, recordsLength, deferredLength);
  const uint32_t longFit = ReferencesThatFit(longer, records, recordsLength, deferredLength);
  if (shortFit != longFit) return shortFit > longFit ? shorter.recordBytes : longer.recordBytes;
  const bool shortWhole = recordsLength % shorter.recordBytes == 0;
  const bool longWhole = recordsLength % longer.recordBytes == 0;
  if (shortWhole != longWhole) return shortWhole ? shorter.recordBytes : longer.recordBytes;
  const uint32_t firstOffset = ~WordAt(records, shorter.itemListReference);
  return firstOffset > deferredLength ? longer.recordBytes : shorter.recordBytes;
}

const LegacyAssignmentShape& ShapeOf(uint16_t recordBytes) {
  for (const LegacyAssignmentShape& shape : kLegacyAssignmentShapes)
    if (shape.recordBytes == recordBytes) return shape;
  return kShortLegacyAssignment;
}

// ---------------------------------------------------------------------------
// The record.

// B x 10000 / A in single precision, truncated toward zero; 0 for A = 0. A
// quotient past the 32-bit range gives the integer indefinite 0x80000000,
// as the processor's truncation does.
uint32_t WorkDoneInHundredths(uint32_t done, uint32_t whole) {
  if (whole == 0) return 0;
  const float quotient = static_cast<float>(done) * 10000.0f / static_cast<float>(whole);
  if (!(quotient < 2147483648.0f)) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(quotient));
}

// The low 32 bits of a 48-bit value, as an integer in the slot's first four
// bytes; the high part is dropped.
void SetLow32(Slot* slot, uint32_t value) { std::memcpy(slot->value, &value, sizeof value); }
uint32_t Low32(const Slot& slot) {
  uint32_t value;
  std::memcpy(&value, slot.value, sizeof value);
  return value;
}

void SetStamp(Stamp* stamp, const uint8_t* bytes) {
  stamp->time = U16At(bytes);
  stamp->day = U16At(bytes + 2);
}

struct U32Member {
  uint16_t offset;
  uint32_t AssignmentRecord::*member;
};
struct StampMember {
  uint16_t offset;
  Stamp AssignmentRecord::*member;
};
struct ValueMember {
  uint16_t offset;
  Slot AssignmentRecord::*member;
};

namespace at = legacy_assignment;

// The flag words, in the records whose shape holds them; they stay 0 in
// the others.
constexpr U32Member kFlagMembers[] = {
    {at::kFlags3, &AssignmentRecord::legacyFlags3},
    {at::kFlags1, &AssignmentRecord::legacyFlags1},
    {at::kFlags2, &AssignmentRecord::legacyFlags2},
};
constexpr U32Member kU32Members[] = {
    {at::kTaskUniqueId, &AssignmentRecord::taskUniqueId},
    {at::kResourceUniqueId, &AssignmentRecord::resourceUniqueId},
    {at::kDuration39, &AssignmentRecord::duration39},
    {at::kDuration42, &AssignmentRecord::duration42},
};
// The start and finish are read twice: fields 13 and 16 compare with the
// second copies.
constexpr StampMember kStampMembers[] = {
    {at::kStamp6, &AssignmentRecord::stamp6},   {at::kStamp6, &AssignmentRecord::stampC},
    {at::kStamp7, &AssignmentRecord::stamp7},   {at::kStamp7, &AssignmentRecord::stampD},
    {at::kStamp12, &AssignmentRecord::stamp12}, {at::kStamp15, &AssignmentRecord::stamp15},
};
// units is a 32-bit value, the others the low parts of 48-bit values.
constexpr ValueMember kValueMembers[] = {
    {at::kUnits, &AssignmentRecord::units},
    {at::kField9Value, &AssignmentRecord::field9Value},
    {at::kField21Value, &AssignmentRecord::legacyField21Value},
    {at::kField19Value, &AssignmentRecord::field19Value},
    {at::kField22Value, &AssignmentRecord::legacyField22Value},
    {at::kField24Value, &AssignmentRecord::field24Value},
    {at::kField20Value, &AssignmentRecord::field20Value},
    {at::kField23Value, &AssignmentRecord::legacyField23Value},
    {at::kField18Value, &AssignmentRecord::field18Value},
    {at::kField8Value, &AssignmentRecord::field8Value},
    {at::kField27Value, &AssignmentRecord::field27Value},
    {at::kField28Value, &AssignmentRecord::field28Value},
    {at::kField29Value, &AssignmentRecord::legacyField29Value},
    {at::kField31Value, &AssignmentRecord::legacyField31Value},
    {at::kField26Value, &AssignmentRecord::field26Value},
};
static_assert(at::kField26Value + 6 <= kShortLegacyAssignment.itemListReference);

void ReadRecordMembers(const uint8_t* bytes, const LegacyAssignmentShape& shape, AssignmentRecord* record) {
  if (shape.holdsFlagWords)
    for (const U32Member& m : kFlagMembers) record->*m.member = U32At(bytes + m.offset);
  for (const U32Member& m : kU32Members) record->*m.member = U32At(bytes + m.offset);
  for (const StampMember& m : kStampMembers) SetStamp(&(record->*m.member), bytes + m.offset);
  for (const ValueMember& m : kValueMembers) SetLow32(&(record->*m.member), U32At(bytes + m.offset));
  record->durationUnit = U16At(bytes + at::kDurationUnit);
  record->letterCode = U16At(bytes + at::kLetterCode);
  const uint32_t a = Low32(record->field9Value);
  record->percentOfWork = WorkDoneInHundredths(Low32(record->field19Value), a);
  SetLow32(&record->field25Value, a - Low32(record->field18Value));
  // The cost variance: the cost less the baseline cost, as the work's.
  SetLow32(&record->field32Value, Low32(record->field8Value) - Low32(record->field26Value));
}

// ---------------------------------------------------------------------------
// The items.

// Keys in a run give entry key - first of their group.
struct KeyRun {
  uint32_t first, last;
  bool Holds(uint32_t key) const { return key >= first && key <= last; }
  uint32_t Entry(uint32_t key) const { return key - first; }
};
constexpr uint32_t kKindKey = 71;
constexpr KeyRun kTexts{79, 108};          // texts [1..30]
constexpr KeyRun kDaysL{109, 118};         // u16 at data bytes 2, 3
constexpr KeyRun kDaysP{119, 128};
constexpr KeyRun kNumbers{129, 148};       // the first 8 data bytes
constexpr KeyRun kDurations{149, 158};     // u32 at data bytes 0..3
constexpr KeyRun kDurationUnits{159, 168}; // u16 at data bytes 0, 1
constexpr KeyRun kDaysM{172, 181};
constexpr uint32_t kHyperlinkKey = 184;
constexpr KeyRun kValuesN{185, 194};       // CopyDeferredValue

// The kind word lies at bytes 24 to 27 of the value key 71 names.
constexpr uint32_t kKindUnit = 12;

// The text the data's first word names into the holder: empty when the
// word names no value.
void ReadNamedText(const uint8_t* data, StringHolder* holder, VwInstance* instance) {
  const uint32_t offset = DeferredOffsetOf(U32At(data));
  if (offset == 0)
    ReleaseStringHolder(holder);
  else
    ReadDeferredText(kItems, holder, offset, instance);
}

}  // namespace

void ReadLegacyAssignmentItem(uint32_t key, uint32_t size, const uint8_t* data, VwInstance* instance) {
  AssignmentRecord& record = instance->state.assignmentRecord;
  if (key == kKindKey) {
    if (size < 4) return;
    StringHolder value{};
    ReadNamedText(data, &value, instance);
    uint32_t kind = 0;
    if (value.length >= kKindUnit + 2)
      kind = static_cast<uint32_t>(value.buffer[kKindUnit]) | static_cast<uint32_t>(value.buffer[kKindUnit + 1]) << 16;
    record.legacyKind = kind;
    ReleaseStringHolder(&value);
  } else if (kTexts.Holds(key)) {
    if (size >= 4) ReadNamedText(data, &record.texts[kTexts.Entry(key) + 1], instance);
  } else if (kDaysL.Holds(key)) {
    if (size >= 4) record.stampsL.days[kDaysL.Entry(key)] = U16At(data + 2);
  } else if (kDaysP.Holds(key)) {
    if (size >= 4) record.stampsP.days[kDaysP.Entry(key)] = U16At(data + 2);
  } else if (kNumbers.Holds(key)) {
    Slot& number = record.numbers[kNumbers.Entry(key)];
    if (size >= sizeof number.value) std::memcpy(number.value, data, sizeof number.value);
  } else if (kDurations.Holds(key)) {
    if (size >= 4) record.durations[kDurations.Entry(key)] = U32At(data);
  } else if (kDurationUnits.Holds(key)) {
    if (size >= 2) record.durationUnits[kDurationUnits.Entry(key)] = U16At(data);
  } else if (kDaysM.Holds(key)) {
    if (size >= 4) record.daysM[kDaysM.Entry(key)] = U16At(data + 2);
  } else if (key == kHyperlinkKey) {
    ReadDeferredLink(kItems, data, size, &record.linkText, &record.linkAddress, &record.linkSubAddress, instance);
  } else if (kValuesN.Holds(key)) {
    CopyDeferredValue(data, size, &record.valuesN[kValuesN.Entry(key)]);
  }
}

uint32_t LoadLegacyAssignmentRow(VwInstance* instance) {
  BufferedStream* records = instance->state.streams.assignmentFixFix.reader;
  if (records == nullptr || DeferredReader(kItems, instance) == nullptr) return kNoFurtherRow;
  uint16_t& recordBytes = instance->state.indexes.legacyAssignmentRecordSize;
  if (recordBytes == 0) recordBytes = ChooseRecordBytes(records, DeferredStreamLength(kItems, instance));
  const LegacyAssignmentShape& shape = ShapeOf(recordBytes);

  // Records whose reference word is 0 are passed over. Past the stream's
  // end every word reads as 0xFFFFFFFF, which ends the walk there; a walk
  // that reaches the last position a reader can name ends there too, so
  // that a stream longer than that cannot keep it on one record.
  uint32_t& position = instance->save.progress.legacyAssignmentPosition;
  while (position != kLastPosition && WordAt(records, uint64_t{position} + shape.itemListReference) == 0)
    position = PositionBelow4GiB(uint64_t{position} + shape.recordBytes);
  if (position == kLastPosition) return kNoFurtherRow;

  uint8_t bytes[kLegacyAssignmentMostBytes];
  BufferedStream::Seek(records, position, kHostSeekStart);
  for (uint16_t i = 0; i < shape.recordBytes; ++i) bytes[i] = static_cast<uint8_t>(BufferedStream::ReadByte(records));
  const uint32_t firstWord = U32At(bytes + at::kFirstWord);
  if (firstWord == kNoFurtherRow) return kNoFurtherRow;

  ReadRecordMembers(bytes, shape, &instance->state.assignmentRecord);
  const uint32_t items = DeferredOffsetOf(U32At(bytes + shape.itemListReference));
  if (items != 0) ReadDeferredItems(kItems, items, ReadLegacyAssignmentItem, instance);
  position = PositionBelow4GiB(uint64_t{position} + shape.recordBytes);
  return firstWord;
}
