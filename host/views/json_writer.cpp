#include "host/views/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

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

std::string PropertyJson(const PropertyValue& value) {
  switch (value.kind) {
    case PropertyValue::Kind::Text:
    case PropertyValue::Kind::DateTime: return JsonString(value.text);
    case PropertyValue::Kind::Integer:
    case PropertyValue::Kind::Real: return JsonNumber(value.number);
    case PropertyValue::Kind::List: {
      std::string out = "[";
      for (size_t i = 0; i < value.items.size(); ++i) {
        if (i != 0) out += ", ";
        out += JsonString(value.items[i]);
      }
      return out + "]";
    }
    case PropertyValue::Kind::Empty: break;
  }
  return "\"\"";
}

std::string NumberJson(const FieldValue& value) {
  return value.single ? JsonFloat(static_cast<float>(value.number)) : JsonNumber(value.number);
}

std::string FieldValueJson(const FieldValue& value) {
  switch (value.kind) {
    case FieldValue::Kind::Text:
    case FieldValue::Kind::DateTime: return JsonString(value.text);
    case FieldValue::Kind::Number: return NumberJson(value);
    case FieldValue::Kind::Quantity: return JsonString(NumberJson(value) + value.text);
    case FieldValue::Kind::Empty: break;
  }
  return "\"\"";
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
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
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
    return std::string(buffer, result.ptr);
  }
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string JsonFloat(float value) {
  if (!std::isfinite(value)) return "null";
  if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0f) return JsonNumber(value);
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string DocumentJson(const Document& document) {
  std::string out = "{\n";
  out += "  \"file\": " + JsonString(document.file) + ",\n";
  out += "  \"format\": {\"id\": " + std::to_string(document.formatId) +
         ", \"name\": " + JsonString(document.formatName) + "},\n";

  // Names are object keys: a name met again (a custom property named like
  // a standard one) is told apart by a number.
  out += "  \"properties\": {";
  std::set<std::string> seen;
  std::map<std::string, int> nextNumber;  // by name: the number its next repeat takes
  bool first = true;
  for (const Property& property : document.properties) {
    std::string name = property.name;
    if (!seen.insert(name).second) {
      int& n = nextNumber.try_emplace(property.name, 2).first->second;
      do name = property.name + " (" + std::to_string(n++) + ")";
      while (!seen.insert(name).second);
    }
    out += first ? "\n    " : ",\n    ";
    first = false;
    out += JsonString(name) + ": " + PropertyJson(property.value);
  }
  out += first ? "},\n" : "\n  },\n";

  out += "  \"sections\": [";
  for (size_t s = 0; s < document.sections.size(); ++s) {
    const Section& section = document.sections[s];
    out += s == 0 ? "\n    {" : ",\n    {";
    out += "\"name\": " + JsonString(section.name) + ",\n     \"fields\": [";
    for (size_t f = 0; f < section.fields.size(); ++f) {
      out += f == 0 ? "\n      " : ",\n      ";
      out += "{\"name\": " + JsonString(section.fields[f].name) +
             ", \"type\": " + std::to_string(section.fields[f].typeCode) + "}";
    }
    out += section.fields.empty() ? "],\n" : "\n     ],\n";
    out += "     \"records\": [";
    for (size_t r = 0; r < section.records.size(); ++r) {
      out += r == 0 ? "\n      [" : ",\n      [";
      const auto& record = section.records[r];
      for (size_t v = 0; v < record.size(); ++v) {
        if (v != 0) out += ", ";
        out += FieldValueJson(record[v]);
      }
      out += "]";
    }
    out += section.records.empty() ? "]}" : "\n     ]}";
  }
  out += document.sections.empty() ? "],\n" : "\n  ],\n";

  out += "  \"warnings\": [";
  for (size_t w = 0; w < document.warnings.size(); ++w) {
    out += w == 0 ? "\n    " : ",\n    ";
    out += "{\"code\": " + std::to_string(document.warnings[w].code) +
           ", \"message\": " + JsonString(document.warnings[w].message) + "}";
  }
  out += document.warnings.empty() ? "]\n" : "\n  ]\n";
  out += "}\n";
  return out;
}

}  // namespace planhost
