// What the host does with the filter's output: one method per output
// routine, with the routine's arguments decoded into typed values. The
// output host decodes each call once and hands it to its sinks in order; a
// document builder, a property decoder and a call trace are sinks. Every
// method does nothing unless a sink overrides it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "planfilter/host_interface.h"

namespace planhost {

// The value cell behind SOEmitFieldValue's pointer: an 8-byte number, then
// four bytes the writers leave 0.
inline constexpr size_t kFieldValueBytes = 12;
using FieldValueCell = std::array<uint8_t, kFieldValueBytes>;

// The bytes the host copied from behind a routine's pointer; nullopt when the
// pointer was null, which is not the same as a pointer to no bytes.
using PointedBytes = std::optional<std::span<const uint8_t>>;

class OutputSink {
 public:
  virtual ~OutputSink() = default;

  virtual void EmitCode(uint16_t character);
  virtual void EmitControl(uint32_t code);
  // answer: what the host answered the filter (kBreakAnswerStop to stop).
  virtual void SignalEnd(uint16_t kind, uint16_t zero, uint16_t answer);
  // cell: null when the filter passed none.
  virtual void EmitFieldValue(const FieldValueCell* cell);
  virtual void OpenCatalogue();
  virtual void CloseCatalogue();
  virtual void OpenSection(uint32_t a, uint32_t b, uint32_t c);
  virtual void Abort(uint32_t code);
  // The same call, with what the host knows of where the filter was: the
  // stream it read last through the host's stream services (empty when the
  // host cannot tell). The output host calls this one; unless a sink
  // overrides it, it goes on to Abort.
  virtual void AbortAfterReading(uint32_t code, std::string_view lastStream);
  // hasData: the filter passed a data pointer (the host reads nothing behind it).
  virtual void OpenBlock(uint32_t tagKind, uint32_t tagId, bool hasData);
  virtual void CloseBlock(uint32_t tagKind, uint32_t tagId);
  // units: empty when the filter passed none; stringId: the id the host gave it.
  virtual void RegisterText(std::u16string_view units, uint32_t charset, uint32_t unitCount, uint32_t stringId);
  virtual void ApplyFormat(uint32_t a, uint32_t b, uint32_t formatId);
  // value: 4 bytes for kTypedValueInteger, 8 for kTypedValueDouble, none for
  // another kind.
  virtual void EmitTypedValue(uint32_t kind, uint32_t zero, const PointedBytes& value);
  virtual void EmitObjectRef(uint32_t zero, uint32_t objectId, uint32_t objectNumber);
  // record: as many bytes as its first word says, at least that word and at
  // most OutputHost::kMaxObjectRecordBytes.
  virtual void DescribeObject(uint32_t attribute, uint32_t objectNumber, const PointedBytes& record);
  virtual void SelectCharset(uint32_t charset);
  virtual void EmitWordText(uint32_t wordId);
  virtual void AssignAttribute(uint32_t attribute, uint32_t value, uint32_t word3, uint32_t word4);
  virtual void DeclareFieldName(uint32_t kind, uint32_t stringId, uint32_t one);
  virtual void DeclareFieldType(const FieldTypeDescriptor& descriptor);
  virtual void NameSection(uint32_t stringId, uint32_t one);
  virtual void NextField();
  virtual void AnnounceProperty(uint32_t tag, uint32_t b, uint32_t c);
  // units: empty when the filter passed none.
  virtual void EmitRun(std::u16string_view units, uint32_t count, uint32_t charset);
  virtual void LeaseTextBuffer(uint32_t capacity, bool granted);
  // units: what the filter wrote into the open lease, cut to its capacity;
  // empty when no lease was open.
  virtual void ReturnTextBuffer(uint32_t unitsWritten, uint32_t charset, std::u16string_view units);
  virtual void ToggleAttribute(uint32_t a, uint32_t b, uint32_t on, uint32_t d);

  // Not a call of the filter: the host's own support filter tells, before it
  // emits anything, the size in bytes of the content it was opened on.
  virtual void NestedContent(uint64_t byteCount);
  // Also the host's own: the support filter cut its content short (a limit
  // reached, the content malformed) and says why, in one line.
  virtual void NestedWarning(std::string_view message);
};

}  // namespace planhost
