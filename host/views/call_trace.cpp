/*
 * Writes each call down as one line of text and keeps the lines in the order the calls came. The
 * routine overrides turn their arguments into strings with the helpers at the top and pass them to
 * AddRoutine, which appends a line to lines_ at the current depth_. BeginEntryCall and
 * EndEntryCall move depth_ and must come in pairs, the index returned by the first being handed to
 * the second. Lines, RoutineLines and Text read lines_ and leave it unchanged, so they can be
 * called at any point of a trace.
 */
#include "host/views/call_trace.h"

#include <cstdio>
#include <utility>

#include "host/engine/output_host.h"

namespace planhost {
namespace {

std::string Decimal(uint64_t value) { return std::to_string(value); }

// The buffer holds the longest case: "0x", the sixteen digits of a 64-bit value and the terminator
// make 19 characters. Digits are not padded, so 20 gives "0x14".
std::string Hex(uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
  return buffer;
}

// A JSON-style quoted string; units outside printable ASCII as \uXXXX.
std::string Quoted(std::u16string_view text) {
  std::string out = "\"";
  for (char16_t unit : text) {
    // These two lie in the printable range, so they are caught before it; written bare, they would
    // be taken for the closing quote or the start of an escape.
    if (unit == u'"' || unit == u'\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(unit));
    } else if (unit >= 0x20 && unit < 0x7F) {
      out.push_back(static_cast<char>(unit));
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(unit));
      out += buffer;
    }
  }
  return out + "\"";
}

// The bytes behind a pointer in hex, "[01 02]"; "null" for a null pointer.
std::string Bytes(const PointedBytes& bytes) {
  // Null is kept apart from empty: a pointer to no bytes gives "[]".
  if (!bytes) return "null";
  std::string out = "[";
  for (size_t i = 0; i < bytes->size(); ++i) {
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "%02x", (*bytes)[i]);
    if (i != 0) out.push_back(' ');
    out += buffer;
  }
  return out + "]";
}

// Printable ASCII is shown in single quotes, all else by its number: 65 gives 'A', 10 gives
// U+000A. The quote and the backslash also take the number form (39 gives U+0027), so nothing
// inside the quotes needs escaping.
std::string Character(uint16_t unit) {
  if (unit >= 0x20 && unit < 0x7F && unit != '\'' && unit != '\\') return std::string("'") + static_cast<char>(unit) + "'";
  char buffer[12];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(unit));
  return buffer;
}

}  // namespace

void CallTrace::AddRoutine(uint16_t id, std::initializer_list<std::string> arguments, std::optional<uint64_t> result) {
  const char* name = OutputHost::RoutineName(id);
  // An id without a name still gets a readable line, such as "SO#7(...)" for id 7.
  std::string text = name != nullptr ? name : "SO#" + std::to_string(id);
  text.push_back('(');
  bool first = true;
  for (const std::string& argument : arguments) {
    if (!first) text += ", ";
    first = false;
    text += argument;
  }
  text.push_back(')');
  // The test is for a result being there, not for its value, so an answer of 0 is written as " ->
  // 0".
  if (result) text += " -> " + std::to_string(*result);
  // The true marks the line as a routine's, which is what RoutineLines selects by.
  lines_.push_back({std::move(text), true, depth_});
}

void CallTrace::EmitCode(uint16_t character) { AddRoutine(kSOEmitCode, {Character(character)}); }
void CallTrace::EmitControl(uint32_t code) { AddRoutine(kSOEmitControl, {Hex(code)}); }
void CallTrace::SignalEnd(uint16_t kind, uint16_t zero, uint16_t answer) {
  AddRoutine(kSOSignalEnd, {Decimal(kind), Decimal(zero)}, answer);
}
// A null cell becomes an empty PointedBytes, which Bytes writes as "null"; the pointer is followed
// only when it is not null.
void CallTrace::EmitFieldValue(const FieldValueCell* cell) {
  AddRoutine(kSOEmitFieldValue, {Bytes(cell != nullptr ? PointedBytes(*cell) : std::nullopt)});
}
void CallTrace::OpenCatalogue() { AddRoutine(kSOOpenCatalogue, {}); }
void CallTrace::CloseCatalogue() { AddRoutine(kSOCloseCatalogue, {}); }
void CallTrace::OpenSection(uint32_t a, uint32_t b, uint32_t c) {
  AddRoutine(kSOOpenSection, {Decimal(a), Decimal(b), Decimal(c)});
}
void CallTrace::Abort(uint32_t code) { AddRoutine(kSOAbort, {Decimal(code)}); }
// The host reads nothing behind the block's data pointer.
void CallTrace::OpenBlock(uint32_t tagKind, uint32_t tagId, bool hasData) {
  // Here "[]" says only that a pointer was given, not that the block's data is empty.
  AddRoutine(kSOOpenBlock, {Hex(tagKind), Hex(tagId), hasData ? "[]" : "null"});
}
void CallTrace::CloseBlock(uint32_t tagKind, uint32_t tagId) { AddRoutine(kSOCloseBlock, {Hex(tagKind), Hex(tagId)}); }
// The count is written as it was passed, apart from the length of units, so a difference between
// the two shows in the line. The string's id follows the arrow, as the answer.
void CallTrace::RegisterText(std::u16string_view units, uint32_t charset, uint32_t unitCount, uint32_t stringId) {
  AddRoutine(kSORegisterText, {Quoted(units), Hex(charset), Decimal(unitCount)}, stringId);
}
void CallTrace::ApplyFormat(uint32_t a, uint32_t b, uint32_t formatId) {
  AddRoutine(kSOApplyFormat, {Decimal(a), Decimal(b), Decimal(formatId)});
}
void CallTrace::EmitTypedValue(uint32_t kind, uint32_t zero, const PointedBytes& value) {
  AddRoutine(kSOEmitTypedValue, {Decimal(kind), Decimal(zero), Bytes(value)});
}
void CallTrace::EmitObjectRef(uint32_t zero, uint32_t objectId, uint32_t objectNumber) {
  AddRoutine(kSOEmitObjectRef, {Decimal(zero), Hex(objectId), Decimal(objectNumber)});
}
void CallTrace::DescribeObject(uint32_t attribute, uint32_t objectNumber, const PointedBytes& record) {
  AddRoutine(kSODescribeObject, {Decimal(attribute), Decimal(objectNumber), Bytes(record)});
}
void CallTrace::SelectCharset(uint32_t charset) { AddRoutine(kSOSelectCharset, {Hex(charset)}); }
void CallTrace::EmitWordText(uint32_t wordId) { AddRoutine(kSOEmitWordText, {Decimal(wordId)}); }
void CallTrace::AssignAttribute(uint32_t attribute, uint32_t value, uint32_t word3, uint32_t word4) {
  AddRoutine(kSOAssignAttribute, {Decimal(attribute), Decimal(value), Decimal(word3), Decimal(word4)});
}
void CallTrace::DeclareFieldName(uint32_t kind, uint32_t stringId, uint32_t one) {
  AddRoutine(kSODeclareFieldName, {Decimal(kind), Decimal(stringId), Decimal(one)});
}
void CallTrace::DeclareFieldType(const FieldTypeDescriptor& descriptor) {
  AddRoutine(kSODeclareFieldType, {Hex(descriptor.word1), Hex(descriptor.word2), Hex(descriptor.word3)});
}
void CallTrace::NameSection(uint32_t stringId, uint32_t one) {
  AddRoutine(kSONameSection, {Decimal(stringId), Decimal(one)});
}
void CallTrace::NextField() { AddRoutine(kSONextField, {}); }
void CallTrace::AnnounceProperty(uint32_t tag, uint32_t b, uint32_t c) {
  AddRoutine(kSOAnnounceProperty, {Hex(tag), Decimal(b), Decimal(c)});
}
void CallTrace::EmitRun(std::u16string_view units, uint32_t count, uint32_t charset) {
  AddRoutine(kSOEmitRun, {Quoted(units), Decimal(count), Hex(charset)});
}
// A refusal is written as " -> 0" rather than left without a result.
void CallTrace::LeaseTextBuffer(uint32_t capacity, bool granted) {
  AddRoutine(kSOLeaseTextBuffer, {Decimal(capacity)}, granted ? 1 : 0);
}
void CallTrace::ReturnTextBuffer(uint32_t unitsWritten, uint32_t charset, std::u16string_view units) {
  AddRoutine(kSOReturnTextBuffer, {Decimal(unitsWritten), Hex(charset), Quoted(units)});
}
void CallTrace::ToggleAttribute(uint32_t a, uint32_t b, uint32_t on, uint32_t d) {
  AddRoutine(kSOToggleAttribute, {Decimal(a), Decimal(b), Decimal(on), Decimal(d)});
}

// The line takes the depth from before the increment, so it stands one level outside the calls
// made within it. The index returned stays good because lines are only ever appended.
size_t CallTrace::BeginEntryCall(const std::string& text) {
  lines_.push_back({text, false, depth_});
  ++depth_;
  return lines_.size() - 1;
}

void CallTrace::EndEntryCall(size_t line, std::optional<int64_t> result) {
  // An end without a begin must not take the depth below zero: Lines casts it to size_t, and a
  // negative depth would ask for an enormous indent.
  if (depth_ > 0) --depth_;
  // The result goes to the line the call began with, however many lines have followed it. Without
  // a result, or with an index past the end, the text stays as it was.
  if (result && line < lines_.size()) lines_[line].text += " -> " + std::to_string(*result);
}

// Notes take the current depth but are not routine lines, so they appear in Lines and Text and not
// in RoutineLines.
void CallTrace::AddNote(const std::string& text) { lines_.push_back({"# " + text, false, depth_}); }

std::vector<std::string> CallTrace::Lines() const {
  std::vector<std::string> out;
  out.reserve(lines_.size());
  // Two spaces for each open entry call: a line of depth 2 starts after four.
  for (const Line& line : lines_) out.push_back(std::string(2 * static_cast<size_t>(line.depth), ' ') + line.text);
  return out;
}

std::vector<std::string> CallTrace::RoutineLines() const {
  std::vector<std::string> out;
  for (const Line& line : lines_)
    if (line.routine) out.push_back(line.text);
  return out;
}

// Each line ends in a newline, the last one too; an empty trace gives an empty string.
std::string CallTrace::Text() const {
  std::string out;
  for (const std::string& line : Lines()) out += line + "\n";
  return out;
}

}  // namespace planhost
