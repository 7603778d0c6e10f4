// A hosted instance that keeps the calls of the records it writes, field by
// field: each field is everything up to its SOEmitControl (13). A field is
// shown as a short string for tables of cases:
//   |        SONextField
//   text     the characters of SOEmitCode calls (non-ASCII as \uXXXX)
//   [f 8]    SOEmitFieldValue, its cell read as a float (or [u 33] as a u32,
//            [d 2.5] as a double); "+junk" when bytes after the value are
//            not zero
//   {w 79836} SOEmitWordText
//   {a 1}    SOToggleAttribute (8, 2, on, 0); other arguments are shown whole
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "blocks/var_index.h"
#include "platform/platform.h"
#include "tests/support/table_streams.h"

namespace planfilter_test {

enum class ValueAs { kFloat, kU32, kDouble };

struct RecordedCall {
  enum Kind { kNextField, kCode, kValue, kWord, kToggle, kControl, kSignalEnd, kOther } kind;
  uint32_t argument = 0;
  planhost::FieldValueCell cell{};
  bool nullValue = false;
  uint32_t toggle[4] = {};
};

class FieldRecorder : public HostedInstance {
 public:
  explicit FieldRecorder(uint16_t fileId) : HostedInstance(fileId) {}

  void EmitCode(uint16_t character) override { calls_.push_back({RecordedCall::kCode, character}); }
  void NextField() override { calls_.push_back({RecordedCall::kNextField}); }
  void EmitFieldValue(const planhost::FieldValueCell* cell) override {
    RecordedCall call{RecordedCall::kValue};
    if (cell != nullptr) call.cell = *cell;
    call.nullValue = cell == nullptr;
    calls_.push_back(call);
  }
  void EmitWordText(uint32_t wordId) override { calls_.push_back({RecordedCall::kWord, wordId}); }
  void ToggleAttribute(uint32_t a, uint32_t b, uint32_t on, uint32_t d) override {
    RecordedCall call{RecordedCall::kToggle};
    const uint32_t arguments[4] = {a, b, on, d};
    std::memcpy(call.toggle, arguments, sizeof arguments);
    calls_.push_back(call);
  }
  void EmitControl(uint32_t code) override { calls_.push_back({RecordedCall::kControl, code}); }
  void SignalEnd(uint16_t kind, uint16_t, uint16_t) override { calls_.push_back({RecordedCall::kSignalEnd, kind}); }
  void SelectCharset(uint32_t charset) override { calls_.push_back({RecordedCall::kOther, charset}); }

  const std::vector<RecordedCall>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

  // The calls split at every SOEmitControl (13); a last field without one
  // is kept too. Any other call stops the split and fails the test.
  std::vector<std::vector<RecordedCall>> Fields() const {
    std::vector<std::vector<RecordedCall>> fields(1);
    for (const RecordedCall& call : calls_) {
      if (call.kind == RecordedCall::kControl) {
        EXPECT_EQ(call.argument, 13u) << "a field ends with SOEmitControl (13)";
        fields.emplace_back();
      } else {
        fields.back().push_back(call);
      }
    }
    if (fields.back().empty()) fields.pop_back();
    return fields;
  }

  // Field i shown with its values read as asked; "<none>" past the end.
  std::string Field(size_t i, ValueAs as = ValueAs::kFloat) const {
    const auto fields = Fields();
    return i < fields.size() ? Show(fields[i], as) : "<none>";
  }

  // Everything written since the last ClearCalls, as one field.
  std::string Written(ValueAs as = ValueAs::kFloat) const { return Show(calls_, as); }

  static std::string Show(const std::vector<RecordedCall>& calls, ValueAs as) {
    std::string shown;
    char buffer[64];
    for (const RecordedCall& call : calls) {
      switch (call.kind) {
        case RecordedCall::kNextField: shown += '|'; break;
        case RecordedCall::kCode:
          if (call.argument >= 0x20 && call.argument < 0x7F) {
            shown += static_cast<char>(call.argument);
          } else {
            std::snprintf(buffer, sizeof buffer, "\\u%04X", call.argument);
            shown += buffer;
          }
          break;
        case RecordedCall::kValue: shown += ShowValue(call, as); break;
        case RecordedCall::kWord:
          std::snprintf(buffer, sizeof buffer, "{w %u}", call.argument);
          shown += buffer;
          break;
        case RecordedCall::kToggle:
          if (call.toggle[0] == 8 && call.toggle[1] == 2 && call.toggle[3] == 0)
            std::snprintf(buffer, sizeof buffer, "{a %u}", call.toggle[2]);
          else
            std::snprintf(buffer, sizeof buffer, "{a %u %u %u %u}", call.toggle[0], call.toggle[1], call.toggle[2],
                          call.toggle[3]);
          shown += buffer;
          break;
        case RecordedCall::kControl:
          std::snprintf(buffer, sizeof buffer, "{c %u}", call.argument);
          shown += buffer;
          break;
        case RecordedCall::kSignalEnd:
          std::snprintf(buffer, sizeof buffer, "{end %u}", call.argument);
          shown += buffer;
          break;
        case RecordedCall::kOther:
          std::snprintf(buffer, sizeof buffer, "{charset %08x}", call.argument);
          shown += buffer;
          break;
      }
    }
    return shown;
  }

 private:
  static std::string ShowValue(const RecordedCall& call, ValueAs as) {
    if (call.nullValue) return "[null]";
    char buffer[64];
    size_t valueBytes = 4;
    if (as == ValueAs::kDouble) {
      double value;
      std::memcpy(&value, call.cell.data(), sizeof value);
      std::snprintf(buffer, sizeof buffer, "[d %.15g", value);
      valueBytes = 8;
    } else if (as == ValueAs::kU32) {
      uint32_t value;
      std::memcpy(&value, call.cell.data(), sizeof value);
      std::snprintf(buffer, sizeof buffer, "[u %u", value);
    } else {
      float value;
      std::memcpy(&value, call.cell.data(), sizeof value);
      std::snprintf(buffer, sizeof buffer, "[f %.7g", static_cast<double>(value));
    }
    std::string shown = buffer;
    for (size_t i = valueBytes; i < call.cell.size(); ++i)
      if (call.cell[i] != 0) {
        shown += " +junk";
        break;
      }
    return shown + "]";
  }

  std::vector<RecordedCall> calls_;
};

// Fills a holder with a heap copy of the units, as the loaders do; visible
// sets its cursor, which makes a task's name visible to the writer.
inline void SetText(StringHolder* holder, std::u16string_view units, bool visible = true) {
  ReleaseStringHolder(holder);
  auto* buffer = static_cast<uint16_t*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, (units.size() + 1) * 2));
  ASSERT_NE(buffer, nullptr);
  for (size_t i = 0; i < units.size(); ++i) buffer[i] = units[i];
  holder->buffer = buffer;
  holder->cursor = visible ? buffer : nullptr;
  holder->length = static_cast<uint32_t>(units.size());
}

}  // namespace planfilter_test
