#include "host/views/call_trace.h"

#include <cstdio>

namespace planhost {
namespace {

// How each routine's arguments are shown, one letter each: d decimal, x hex,
// c a character, t the call's text, p the bytes behind its pointer.
const char* ArgumentLayout(uint16_t id) {
  switch (id) {
    case kSOEmitCode: return "c";
    case kSOEmitControl: return "x";
    case kSOSignalEnd: return "dd";
    case kSOEmitFieldValue: return "p";
    case kSOOpenSection: return "ddd";
    case kSOAbort: return "d";
    case kSOOpenBlock: return "xxp";
    case kSOCloseBlock: return "xx";
    case kSORegisterText: return "txd";
    case kSOApplyFormat: return "ddd";
    case kSOEmitTypedValue: return "ddp";
    case kSOEmitObjectRef: return "dxd";
    case kSODescribeObject: return "ddp";
    case kSOSelectCharset: return "x";
    case kSOEmitWordText: return "d";
    case kSOAssignAttribute: return "dddd";
    case kSODeclareFieldName: return "ddd";
    case kSODeclareFieldType: return "xxx";
    case kSONameSection: return "dd";
    case kSOAnnounceProperty: return "xdd";
    case kSOEmitRun: return "tdx";
    case kSOLeaseTextBuffer: return "d";
    case kSOReturnTextBuffer: return "dxt";
    case kSOToggleAttribute: return "dddd";
    default: return "";
  }
}

std::string Hex(uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
  return buffer;
}

// A JSON-style quoted string; units outside printable ASCII as \uXXXX.
std::string Quoted(const std::u16string& text) {
  std::string out = "\"";
  for (char16_t unit : text) {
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

std::string Bytes(const OutputCall& call) {
  if (call.nullPointer) return "null";
  std::string out = "[";
  for (size_t i = 0; i < call.data.size(); ++i) {
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "%02x", call.data[i]);
    if (i != 0) out.push_back(' ');
    out += buffer;
  }
  return out + "]";
}

std::string Character(uint64_t unit) {
  if (unit >= 0x20 && unit < 0x7F && unit != '\'' && unit != '\\') return std::string("'") + static_cast<char>(unit) + "'";
  char buffer[12];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(unit));
  return buffer;
}

}  // namespace

std::string FormatOutputCall(const OutputCall& call) {
  const char* name = OutputHost::RoutineName(call.id);
  std::string out = name != nullptr ? name : "SO#" + std::to_string(call.id);
  out.push_back('(');
  size_t arg = 0;
  bool first = true;
  for (const char* letter = ArgumentLayout(call.id); *letter != '\0'; ++letter) {
    if (!first) out += ", ";
    first = false;
    switch (*letter) {
      case 't': out += Quoted(call.text); break;
      case 'p': out += Bytes(call); break;
      case 'x': out += Hex(arg < call.argCount ? call.args[arg++] : 0); break;
      case 'c': out += Character(arg < call.argCount ? call.args[arg++] : 0); break;
      default: out += std::to_string(arg < call.argCount ? call.args[arg++] : 0); break;
    }
  }
  out.push_back(')');
  if (call.hasResult) out += " -> " + std::to_string(call.result);
  return out;
}

void CallTrace::OnOutputCall(const OutputCall& call) { lines_.push_back({FormatOutputCall(call), true, depth_}); }

size_t CallTrace::BeginEntryCall(const std::string& text) {
  lines_.push_back({text, false, depth_});
  ++depth_;
  return lines_.size() - 1;
}

void CallTrace::EndEntryCall(size_t line, std::optional<int64_t> result) {
  if (depth_ > 0) --depth_;
  if (result && line < lines_.size()) lines_[line].text += " -> " + std::to_string(*result);
}

void CallTrace::AddNote(const std::string& text) { lines_.push_back({"# " + text, false, depth_}); }

std::vector<std::string> CallTrace::Lines() const {
  std::vector<std::string> out;
  out.reserve(lines_.size());
  for (const Line& line : lines_) out.push_back(std::string(2 * static_cast<size_t>(line.depth), ' ') + line.text);
  return out;
}

std::vector<std::string> CallTrace::RoutineLines() const {
  std::vector<std::string> out;
  for (const Line& line : lines_)
    if (line.routine) out.push_back(line.text);
  return out;
}

std::string CallTrace::Text() const {
  std::string out;
  for (const std::string& line : Lines()) out += line + "\n";
  return out;
}

}  // namespace planhost
