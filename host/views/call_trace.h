// host/views (libplandocument): the document and the calls, written out as JSON or a trace.
// A call trace: every entry-point call the driver makes and every output
// routine call the filter makes, one line each, in order. Routine calls are
// indented under the entry-point call they happened in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/engine/entry_call_listener.h"
#include "host/engine/output_sink.h"

namespace planhost {

// Each output routine call is one line, its arguments as the routine got
// them: "SOSignalEnd(5, 0) -> 1", "SORegisterText(\"Tasks\", 0x14b00000, 5) -> 2".
class CallTrace : public OutputSink, public EntryCallListener {
 public:
  void EmitCode(uint16_t character) override;
  void EmitControl(uint32_t code) override;
  void SignalEnd(uint16_t kind, uint16_t zero, uint16_t answer) override;
  void EmitFieldValue(const FieldValueCell* cell) override;
  void OpenCatalogue() override;
  void CloseCatalogue() override;
  void OpenSection(uint32_t a, uint32_t b, uint32_t c) override;
  void Abort(uint32_t code) override;
  void OpenBlock(uint32_t tagKind, uint32_t tagId, bool hasData) override;
  void CloseBlock(uint32_t tagKind, uint32_t tagId) override;
  void RegisterText(std::u16string_view units, uint32_t charset, uint32_t unitCount, uint32_t stringId) override;
  void ApplyFormat(uint32_t a, uint32_t b, uint32_t formatId) override;
  void EmitTypedValue(uint32_t kind, uint32_t zero, const PointedBytes& value) override;
  void EmitObjectRef(uint32_t zero, uint32_t objectId, uint32_t objectNumber) override;
  void DescribeObject(uint32_t attribute, uint32_t objectNumber, const PointedBytes& record) override;
  void SelectCharset(uint32_t charset) override;
  void EmitWordText(uint32_t wordId) override;
  void AssignAttribute(uint32_t attribute, uint32_t value, uint32_t word3, uint32_t word4) override;
  void DeclareFieldName(uint32_t kind, uint32_t stringId, uint32_t one) override;
  void DeclareFieldType(const FieldTypeDescriptor& descriptor) override;
  void NameSection(uint32_t stringId, uint32_t one) override;
  void NextField() override;
  void AnnounceProperty(uint32_t tag, uint32_t b, uint32_t c) override;
  void EmitRun(std::u16string_view units, uint32_t count, uint32_t charset) override;
  void LeaseTextBuffer(uint32_t capacity, bool granted) override;
  void ReturnTextBuffer(uint32_t unitsWritten, uint32_t charset, std::u16string_view units) override;
  void ToggleAttribute(uint32_t a, uint32_t b, uint32_t on, uint32_t d) override;

  // An entry-point line is written before the call, so that the routine
  // calls made inside it follow it; its result is filled in afterwards.
  size_t BeginEntryCall(const std::string& text) override;
  void EndEntryCall(size_t line, std::optional<int64_t> result) override;
  void AddNote(const std::string& text) override;

  // Every line, indented.
  std::vector<std::string> Lines() const;
  // The routine-call lines only, without indentation.
  std::vector<std::string> RoutineLines() const;
  std::string Text() const;

 private:
  // A routine line: the routine's name and its shown arguments, then the
  // host's answer when the routine gives one.
  void AddRoutine(uint16_t id, std::initializer_list<std::string> arguments,
                  std::optional<uint64_t> result = std::nullopt);

  struct Line {
    std::string text;
    bool routine;
    int depth;
  };
  std::vector<Line> lines_;
  int depth_ = 0;
};

}  // namespace planhost
