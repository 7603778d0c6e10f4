#include "host/views/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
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

// The writers below write into room made for them and return the end of
// what they wrote. A byte of text takes six at most (a control character
// as \u001f); a number takes kMostNumberBytes at most.
constexpr size_t kMostBytesPerTextByte = 6;
constexpr size_t kMostNumberBytes = 32;

char* WriteBytes(char* to, std::string_view bytes) {
  if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
  return to + bytes.size();
}

// The JSON string literal of text, without its quotes.
char* WriteEscaped(char* to, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    // A run of printable ASCII that needs no escape goes as it is.
    const size_t runStart = i;
    while (i < text.size() && kPlainBytes[static_cast<unsigned char>(text[i])]) *to++ = text[i++];
    if (i != runStart) continue;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      to = WriteBytes(to, "\xEF\xBF\xBD");
      ++i;
      continue;
    }
    if (length > 1) {
      to = WriteBytes(to, text.substr(i, length));
      i += length;
      continue;
    }
    switch (c) {
      case '"': to = WriteBytes(to, "\\\""); break;
      case '\\': to = WriteBytes(to, "\\\\"); break;
      case '\n': to = WriteBytes(to, "\\n"); break;
      case '\r': to = WriteBytes(to, "\\r"); break;
      case '\t': to = WriteBytes(to, "\\t"); break;
      case '\b': to = WriteBytes(to, "\\b"); break;
      case '\f': to = WriteBytes(to, "\\f"); break;
      default: {
        // What is left of ASCII here is a control character or DEL.
        constexpr char kHex[] = "0123456789abcdef";
        to = WriteBytes(to, "\\u00");
        *to++ = kHex[c >> 4];
        *to++ = kHex[c & 0xF];
      }
    }
    ++i;
  }
  return to;
}

char* WriteString(char* to, std::string_view text) {
  *to++ = '"';
  to = WriteEscaped(to, text);
  *to++ = '"';
  return to;
}

template <typename T>
char* WriteChars(char* to, T value) {
  return std::to_chars(to, to + kMostNumberBytes, value).ptr;
}

char* WriteNumber(char* to, double value) {
  if (!std::isfinite(value)) return WriteBytes(to, "null");
  if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
    return WriteChars(to, static_cast<long long>(value));
  return WriteChars(to, value);
}

char* WriteFloat(char* to, float value) {
  if (!std::isfinite(value) || (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0f))
    return WriteNumber(to, value);
  return WriteChars(to, value);
}

char* WriteFieldNumber(char* to, const FieldValue& value) {
  return value.single ? WriteFloat(to, static_cast<float>(value.number)) : WriteNumber(to, value.number);
}

char* WriteFieldValue(char* to, const FieldValue& value) {
  switch (value.kind) {
    case FieldValue::Kind::Text:
    case FieldValue::Kind::DateTime: return WriteString(to, value.text);
    case FieldValue::Kind::Number: return WriteFieldNumber(to, value);
    case FieldValue::Kind::Quantity:
      // One string: the number (which needs no escape), then its unit.
      *to++ = '"';
      to = WriteFieldNumber(to, value);
      to = WriteEscaped(to, value.text);
      *to++ = '"';
      return to;
    case FieldValue::Kind::Empty: break;
  }
  return WriteBytes(to, "\"\"");
}

// The most bytes a field value's JSON takes.
size_t MostFieldValueBytes(const FieldValue& value) {
  return kMostNumberBytes + 2 + kMostBytesPerTextByte * value.text.size();
}

// Appends what write writes into the most bytes given: written first where
// nothing needs to clear the room.
template <typename Write>
void AppendWritten(std::string& out, size_t most, const Write& write) {
  constexpr size_t kStackBytes = 1024;
  if (most <= kStackBytes) {
    char buffer[kStackBytes];
    out.append(buffer, write(buffer));
    return;
  }
  const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(most);
  out.append(buffer.get(), write(buffer.get()));
}

void AppendString(std::string& out, std::string_view text) {
  AppendWritten(out, kMostBytesPerTextByte * text.size() + 2, [&](char* to) { return WriteString(to, text); });
}

template <typename T>
void AppendChars(std::string& out, T value) {
  AppendWritten(out, kMostNumberBytes, [&](char* to) { return WriteChars(to, value); });
}

void AppendNumber(std::string& out, double value) {
  AppendWritten(out, kMostNumberBytes, [&](char* to) { return WriteNumber(to, value); });
}

void AppendFloat(std::string& out, float value) {
  AppendWritten(out, kMostNumberBytes, [&](char* to) { return WriteFloat(to, value); });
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
  constexpr std::string_view kFirst = "\n      [", kNext = ",\n      [";
  size_t most = kNext.size() + 1;
  for (const FieldValue& value : record) most += 2 + MostFieldValueBytes(value);
  AppendWritten(out, most, [&](char* to) {
    to = WriteBytes(to, index == 0 ? kFirst : kNext);
    for (size_t v = 0; v < record.size(); ++v) {
      if (v != 0) to = WriteBytes(to, ", ");
      to = WriteFieldValue(to, record[v]);
    }
    *to++ = ']';
    return to;
  });
}

void AppendSectionEnd(std::string& out, size_t records) { out += records == 0 ? "]}" : "\n     ]}"; }

template <typename T>
void AppendOptional(std::string& out, const std::optional<T>& value) {
  if (value) return AppendChars(out, *value);
  out += "null";
}

void AppendTail(std::string& out, size_t sections, const std::vector<Warning>& warnings,
                const std::vector<EmbeddedObject>& objects) {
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
  out += warnings.empty() ? "],\n" : "\n  ],\n";
  out += "  \"objects\": [";
  for (size_t o = 0; o < objects.size(); ++o) {
    const EmbeddedObject& object = objects[o];
    out += o == 0 ? "\n    " : ",\n    ";
    out += "{\"number\": ";
    AppendChars(out, object.number);
    out += ", \"id\": ";
    AppendChars(out, object.id);
    out += ", \"group\": ";
    AppendChars(out, object.group);
    out += ", \"attribute\": ";
    AppendOptional(out, object.attribute);
    out += ", \"bytes\": ";
    AppendOptional(out, object.bytes);
    out += "}";
  }
  out += objects.empty() ? "]\n" : "\n  ]\n";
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
  AppendTail(out, document.sections.size(), document.warnings, document.objects);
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

void JsonDocumentWriter::Object(const EmbeddedObject& object) {
  if (!ended_) objects_.push_back(object);
}

void JsonDocumentWriter::End(std::vector<Warning> warnings) {
  if (ended_) return;
  if (!begun_) Properties({});
  if (sectionOpen_) CloseSection(Section{});
  ended_ = true;
  AppendTail(text_, sections_, warnings, objects_);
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
