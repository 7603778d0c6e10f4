#include "host/views/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace planhost {
namespace {

// Length of the UTF-8 sequence at text[i], or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  uint32_t minimum;
  uint32_t cp;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) { length = 2; minimum = 0x80; cp = lead & 0x1F; }
  else if ((lead & 0xF0) == 0xE0) { length = 3; minimum = 0x800; cp = lead & 0x0F; }
  else if ((lead & 0xF8) == 0xF0) { length = 4; minimum = 0x10000; cp = lead & 0x07; }
  else return 0;
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// The bytes that go into a JSON string as they are: printable ASCII but the
// quote and the backslash.
constexpr auto kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// Appends the JSON string literal of text, without its quotes.
void AppendEscaped(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    // A run of printable ASCII that needs no escape goes as it is.
    size_t plain = i;
    while (plain < text.size() && kPlainBytes[static_cast<unsigned char>(text[plain])]) ++plain;
    if (plain != i) {
      out.append(text.data() + i, plain - i);
      i = plain;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default: {
        // What is left of ASCII here is a control character or DEL.
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        out += escaped;
      }
    }
    ++i;
  }
}

void AppendString(std::string& out, std::string_view text) {
  // The usual text needs no escape: it goes in one piece with its quotes.
  size_t plain = 0;
  while (plain < text.size() && kPlainBytes[static_cast<unsigned char>(text[plain])]) ++plain;
  if (plain == text.size()) {
    const size_t at = out.size();
    out.resize(at + text.size() + 2);
    char* to = out.data() + at;
    *to++ = '"';
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    to[text.size()] = '"';
    return;
  }
  out.push_back('"');
  out.append(text.data(), plain);
  AppendEscaped(out, text.substr(plain));
  out.push_back('"');
}

template <typename T>
void AppendChars(std::string& out, T value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
  } else if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0) {
    AppendChars(out, static_cast<long long>(value));
  } else {
    AppendChars(out, value);
  }
}

void AppendFloat(std::string& out, float value) {
  if (!std::isfinite(value) || (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0f))
    AppendNumber(out, value);
  else
    AppendChars(out, value);
}

void AppendPropertyValue(std::string& out, const PropertyValue& value) {
  switch (value.kind) {
    case PropertyValue::Kind::Text:
    case PropertyValue::Kind::DateTime: return AppendString(out, value.text);
    case PropertyValue::Kind::Integer:
    case PropertyValue::Kind::Real: return AppendNumber(out, value.number);
    case PropertyValue::Kind::List: {
      out += "[";
      for (size_t i = 0; i < value.items.size(); ++i) {
        if (i != 0) out += ", ";
        AppendString(out, value.items[i]);
      }
      out += "]";
      return;
    }
    case PropertyValue::Kind::Empty: break;
  }
  out += "\"\"";
}

void AppendFieldNumber(std::string& out, const FieldValue& value) {
  if (value.single)
    AppendFloat(out, static_cast<float>(value.number));
  else
    AppendNumber(out, value.number);
}

void AppendFieldValue(std::string& out, const FieldValue& value) {
  switch (value.kind) {
    case FieldValue::Kind::Text:
    case FieldValue::Kind::DateTime: return AppendString(out, value.text);
    case FieldValue::Kind::Number: return AppendFieldNumber(out, value);
    case FieldValue::Kind::Quantity:
      // One string: the number (which needs no escape), then its unit.
      out.push_back('"');
      AppendFieldNumber(out, value);
      AppendEscaped(out, value.text);
      out.push_back('"');
      return;
    case FieldValue::Kind::Empty: break;
  }
  out += "\"\"";
}

// The document's layout, piece by piece in the order the text comes.

void AppendHead(std::string& out, const std::string& file, uint16_t formatId, const std::string& formatName) {
  out += "{\n  \"file\": ";
  AppendString(out, file);
  out += ",\n  \"format\": {\"id\": ";
  AppendChars(out, formatId);
  out += ", \"name\": ";
  AppendString(out, formatName);
  out += "},\n";
}

// The properties, and the opening of the sections that follow them. Names
// are object keys: a name met again (a custom property named like a
// standard one) is told apart by a number.
void AppendProperties(std::string& out, const std::vector<Property>& properties) {
  out += "  \"properties\": {";
  std::set<std::string> seen;
  std::map<std::string, int> nextNumber;  // by name: the number its next repeat takes
  bool first = true;
  for (const Property& property : properties) {
    std::string name = property.name;
    if (!seen.insert(name).second) {
      int& n = nextNumber.try_emplace(property.name, 2).first->second;
      do name = property.name + " (" + std::to_string(n++) + ")";
      while (!seen.insert(name).second);
    }
    out += first ? "\n    " : ",\n    ";
    first = false;
    AppendString(out, name);
    out += ": ";
    AppendPropertyValue(out, property.value);
  }
  out += first ? "},\n" : "\n  },\n";
  out += "  \"sections\": [";
}

// index: the section's place among the document's sections.
void AppendSectionHead(std::string& out, size_t index, const Section& section) {
  out += index == 0 ? "\n    {" : ",\n    {";
  out += "\"name\": ";
  AppendString(out, section.name);
  out += ",\n     \"fields\": [";
  for (size_t f = 0; f < section.fields.size(); ++f) {
    out += f == 0 ? "\n      " : ",\n      ";
    out += "{\"name\": ";
    AppendString(out, section.fields[f].name);
    out += ", \"type\": ";
    AppendChars(out, section.fields[f].typeCode);
    out += "}";
  }
  out += section.fields.empty() ? "],\n" : "\n     ],\n";
  out += "     \"records\": [";
}

// index: the record's place among its section's records.
void AppendRecord(std::string& out, size_t index, const std::vector<FieldValue>& record) {
  out += index == 0 ? "\n      [" : ",\n      [";
  for (size_t v = 0; v < record.size(); ++v) {
    if (v != 0) out += ", ";
    AppendFieldValue(out, record[v]);
  }
  out += "]";
}

void AppendSectionEnd(std::string& out, size_t records) { out += records == 0 ? "]}" : "\n     ]}"; }

void AppendTail(std::string& out, size_t sections, const std::vector<Warning>& warnings) {
  out += sections == 0 ? "],\n" : "\n  ],\n";
  out += "  \"warnings\": [";
  for (size_t w = 0; w < warnings.size(); ++w) {
    out += w == 0 ? "\n    " : ",\n    ";
    out += "{\"code\": ";
    AppendChars(out, warnings[w].code);
    out += ", \"message\": ";
    AppendString(out, warnings[w].message);
    out += "}";
  }
  out += warnings.empty() ? "]\n" : "\n  ]\n";
  out += "}\n";
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out;
  AppendString(out, text);
  return out;
}

std::string JsonNumber(double value) {
  std::string out;
  AppendNumber(out, value);
  return out;
}

std::string JsonFloat(float value) {
  std::string out;
  AppendFloat(out, value);
  return out;
}

std::string DocumentJson(const Document& document) {
  std::string out;
  AppendHead(out, document.file, document.formatId, document.formatName);
  AppendProperties(out, document.properties);
  for (size_t s = 0; s < document.sections.size(); ++s) {
    const Section& section = document.sections[s];
    AppendSectionHead(out, s, section);
    for (size_t r = 0; r < section.records.size(); ++r) AppendRecord(out, r, section.records[r]);
    AppendSectionEnd(out, section.records.size());
  }
  AppendTail(out, document.sections.size(), document.warnings);
  return out;
}

JsonDocumentWriter::JsonDocumentWriter(std::string file, uint16_t formatId, std::string formatName, Output output,
                                       size_t chunkBytes)
    : file_(std::move(file)),
      formatId_(formatId),
      formatName_(std::move(formatName)),
      output_(std::move(output)),
      chunkBytes_(chunkBytes) {}

void JsonDocumentWriter::Properties(std::vector<Property> properties) {
  if (begun_) return;
  begun_ = true;
  AppendHead(text_, file_, formatId_, formatName_);
  AppendProperties(text_, properties);
}

void JsonDocumentWriter::OpenSection() {
  if (!begun_) Properties({});
  sectionOpen_ = true;
  sectionHeadWritten_ = false;
  records_ = 0;
}

// The head waits for the section's first record or its end: its name and
// catalogue are complete by then.
void JsonDocumentWriter::SectionHead(const Section& section) {
  if (sectionHeadWritten_) return;
  sectionHeadWritten_ = true;
  AppendSectionHead(text_, sections_++, section);
}

void JsonDocumentWriter::Record(const Section& section, std::vector<FieldValue>& values) {
  if (!sectionOpen_) return;
  SectionHead(section);
  AppendRecord(text_, records_++, values);
  MaybeFlush();
}

void JsonDocumentWriter::CloseSection(const Section& section) {
  if (!sectionOpen_) return;
  SectionHead(section);
  AppendSectionEnd(text_, records_);
  sectionOpen_ = false;
  MaybeFlush();
}

void JsonDocumentWriter::End(std::vector<Warning> warnings) {
  if (ended_) return;
  if (!begun_) Properties({});
  if (sectionOpen_) CloseSection(Section{});
  ended_ = true;
  AppendTail(text_, sections_, warnings);
}

void JsonDocumentWriter::MaybeFlush() {
  if (text_.size() >= chunkBytes_) Flush();
}

void JsonDocumentWriter::Flush() {
  if (text_.empty()) return;
  if (output_) output_(text_);
  text_.clear();
}

}  // namespace planhost
