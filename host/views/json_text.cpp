/*
 * Turns text, numbers, field values, properties, warnings and embedded objects into JSON. The
 * Write functions put bytes at a raw pointer and return the place just after the last one, so
 * calls chain by passing that pointer on; they rely on the caller for enough room. The Append
 * functions add to a string: those for single values work out an upper bound first and run a Write
 * function through AppendWritten, while those for objects and lists join fixed pieces around such
 * values.
 */
#include "host/views/json_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "host/views/utf8_text.h"

namespace planhost {
namespace {

// The bytes that go into a JSON string as they are: printable ASCII but the
// quote and the backslash.
constexpr auto kPlainBytes = [] {
  // Indexed by unsigned byte. DEL and the bytes from 0x80 up stay false, so they leave the fast
  // path and are examined one sequence at a time.
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// The JSON string literal of text, without its quotes.
char* WriteEscaped(char* to, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    // A run of printable ASCII that needs no escape goes as it is.
    const size_t runStart = i;
    while (i < text.size() && kPlainBytes[static_cast<unsigned char>(text[i])]) *to++ = text[i++];
    // The run may have ended at the end of the text, so the loop's own test must come before
    // text[i] is read again.
    if (i != runStart) continue;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = Utf8SequenceLength(text, i);
    // Only one byte is given up, so decoding resumes at the very next one: a stray 0xFF between
    // "a" and "b" costs neither letter.
    if (length == 0) {
      to = WriteJsonBytes(to, kReplacementCharacter);
      ++i;
      continue;
    }
    if (length > 1) {
      to = WriteJsonBytes(to, text.substr(i, length));
      i += length;
      continue;
    }
    switch (c) {
      case '"': to = WriteJsonBytes(to, "\\\""); break;
      case '\\': to = WriteJsonBytes(to, "\\\\"); break;
      case '\n': to = WriteJsonBytes(to, "\\n"); break;
      case '\r': to = WriteJsonBytes(to, "\\r"); break;
      case '\t': to = WriteJsonBytes(to, "\\t"); break;
      case '\b': to = WriteJsonBytes(to, "\\b"); break;
      case '\f': to = WriteJsonBytes(to, "\\f"); break;
      default: {
        // What is left of ASCII here is a control character or DEL.
        constexpr char kHex[] = "0123456789abcdef";
        to = WriteJsonBytes(to, "\\u00");
        *to++ = kHex[c >> 4];
        *to++ = kHex[c & 0xF];
      }
    }
    ++i;
  }
  return to;
}

template <typename T>
char* WriteChars(char* to, T value) {
  // Without a precision, to_chars writes the shortest digits that read back as the same T, and no
  // terminator. Its error code is not looked at, so kMostJsonNumberBytes must hold the longest
  // number of every T used.
  return std::to_chars(to, to + kMostJsonNumberBytes, value).ptr;
}

char* WriteNumber(char* to, double value) {
  // JSON has no notation for NaN or the infinities.
  if (!std::isfinite(value)) return WriteJsonBytes(to, "null");
  // Whole numbers go through an integer to avoid exponents: 100000 would otherwise come out as
  // 1e+05. Below 2^53 the cast is exact and in range; negative zero becomes 0.
  if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
    return WriteChars(to, static_cast<long long>(value));
  return WriteChars(to, value);
}

char* WriteFloat(char* to, float value) {
  // Widening a float to double is exact, so these cases can share WriteNumber. Fractions must stay
  // float: 0.1f prints as 0.1, but widened first it would print as 0.10000000149011612.
  if (!std::isfinite(value) || (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0f))
    return WriteNumber(to, value);
  return WriteChars(to, value);
}

template <typename T>
void AppendOptional(std::string& out, const std::optional<T>& value) {
  if (value) return AppendJsonUnsigned(out, *value);
  out += "null";
}

}  // namespace

char* WriteJsonBytes(char* to, std::string_view bytes) {
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
  return to + bytes.size();
}

char* WriteJsonString(char* to, std::string_view text) {
  *to++ = '"';
  to = WriteEscaped(to, text);
  *to++ = '"';
  return to;
}

char* WriteJsonFieldNumber(char* to, const FieldValue& value) {
  // Narrowing back to float before printing keeps the digits that only widening added.
  return value.single ? WriteFloat(to, static_cast<float>(value.number)) : WriteNumber(to, value.number);
}

char* WriteJsonFieldValue(char* to, const FieldValue& value) {
  switch (value.kind) {
    case FieldValue::Kind::Text:
    case FieldValue::Kind::DateTime: return WriteJsonString(to, value.text);
    case FieldValue::Kind::Number: return WriteJsonFieldNumber(to, value);
    case FieldValue::Kind::Quantity:
      // One string: the number (which needs no escape), then its unit.
      *to++ = '"';
      to = WriteJsonFieldNumber(to, value);
      // Nothing is put between number and unit, so a space has to be in the text: 8 with " hrs"
      // gives "8 hrs".
      to = WriteEscaped(to, value.text);
      *to++ = '"';
      return to;
    case FieldValue::Kind::Empty: break;
  }
  return WriteJsonBytes(to, "\"\"");
}

char* WriteJsonTypedValue(char* to, const TypedValue& value) {
  switch (value.kind) {
    case TypedValue::Kind::Text:
    case TypedValue::Kind::Day: return WriteJsonString(to, value.text);
    case TypedValue::Kind::Number: return WriteNumber(to, value.number);
    // Any number but zero is true.
    case TypedValue::Kind::Boolean: return WriteJsonBytes(to, value.number != 0 ? "true" : "false");
    case TypedValue::Kind::Null: break;
  }
  return WriteJsonBytes(to, "null");
}

char* WriteJsonRecordValue(char* to, ValueMode mode, ValueType type, const FieldValue& value) {
  if (mode == ValueMode::kDisplay) return WriteJsonFieldValue(to, value);
  return WriteJsonTypedValue(to, TypedValueOf(type, value));
}

// The sum is what a Quantity can need: number, two quotes and escaped text. The other kinds use
// only some of these.
size_t MostJsonFieldValueBytes(const FieldValue& value) {
  return kMostJsonNumberBytes + 2 + kMostJsonBytesPerTextByte * value.text.size();
}

void AppendJsonString(std::string& out, std::string_view text) {
  AppendWritten(out, kMostJsonBytesPerTextByte * text.size() + 2, [&](char* to) { return WriteJsonString(to, text); });
}

void AppendJsonNumber(std::string& out, double value) {
  AppendWritten(out, kMostJsonNumberBytes, [&](char* to) { return WriteNumber(to, value); });
}

void AppendJsonFloat(std::string& out, float value) {
  AppendWritten(out, kMostJsonNumberBytes, [&](char* to) { return WriteFloat(to, value); });
}

void AppendJsonUnsigned(std::string& out, uint64_t value) {
  AppendWritten(out, kMostJsonNumberBytes, [&](char* to) { return WriteChars(to, value); });
}

void AppendJsonFieldValue(std::string& out, const FieldValue& value) {
  AppendWritten(out, MostJsonFieldValueBytes(value), [&](char* to) { return WriteJsonFieldValue(to, value); });
}

void AppendJsonRecordValue(std::string& out, ValueMode mode, ValueType type, const FieldValue& value) {
  // The bound comes from the field's own text, so in typed mode the text TypedValueOf yields must
  // fit within it too.
  AppendWritten(out, MostJsonFieldValueBytes(value),
                [&](char* to) { return WriteJsonRecordValue(to, mode, type, value); });
}

void AppendJsonField(std::string& out, const FieldDefinition& field, ValueMode mode) {
  out += "{\"name\": ";
  AppendJsonString(out, field.name);
  out += ", \"type\": ";
  AppendJsonUnsigned(out, field.typeCode);
  if (mode == ValueMode::kTyped) {
    out += ", \"value\": \"";
    // Appended without escaping, so a type's name must not contain a quote, backslash or control
    // character.
    out += NameOfValueType(field.valueType);
    out += '"';
  }
  out += "}";
}

void AppendJsonPropertyValue(std::string& out, const PropertyValue& value) {
  switch (value.kind) {
    case PropertyValue::Kind::Text:
    case PropertyValue::Kind::DateTime: return AppendJsonString(out, value.text);
    case PropertyValue::Kind::Integer:
    case PropertyValue::Kind::Real: return AppendJsonNumber(out, value.number);
    case PropertyValue::Kind::List: {
      out += "[";
      for (size_t i = 0; i < value.items.size(); ++i) {
        if (i != 0) out += ", ";
        AppendJsonString(out, value.items[i]);
      }
      out += "]";
      return;
    }
    case PropertyValue::Kind::Empty: break;
  }
  out += "\"\"";
}

// Returns one distinct key per property, in the same order, so an index serves both lists. A, A,
// "A (2)", A become A, "A (2)", "A (2) (2)", "A (3)".
std::vector<std::string> PropertyKeys(const std::vector<Property>& properties) {
  std::vector<std::string> keys;
  keys.reserve(properties.size());
  std::set<std::string> seen;
  std::map<std::string, int> nextNumber;  // by name: the number its next repeat takes
  for (const Property& property : properties) {
    std::string name = property.name;
    if (!seen.insert(name).second) {
      // A reference into the map: the count advances even when a candidate is taken, so no number
      // is tried twice for a name.
      int& n = nextNumber.try_emplace(property.name, 2).first->second;
      do name = property.name + " (" + std::to_string(n++) + ")";
      while (!seen.insert(name).second);
    }
    keys.push_back(std::move(name));
  }
  return keys;
}

void AppendJsonFormat(std::string& out, uint16_t formatId, std::string_view formatName) {
  out += "{\"id\": ";
  AppendJsonUnsigned(out, formatId);
  out += ", \"name\": ";
  AppendJsonString(out, formatName);
  out += '}';
}

void AppendJsonWarning(std::string& out, const Warning& warning) {
  out += "{\"code\": ";
  AppendJsonUnsigned(out, warning.code);
  out += ", \"message\": ";
  AppendJsonString(out, warning.message);
  if (!warning.section.empty()) {
    out += ", \"section\": ";
    AppendJsonString(out, warning.section);
  }
  // Tests presence, not content: an empty unique id is still written, unlike an empty section or
  // stream.
  if (warning.uniqueId) {
    out += ", \"unique_id\": ";
    AppendJsonString(out, *warning.uniqueId);
  }
  if (!warning.stream.empty()) {
    out += ", \"stream\": ";
    AppendJsonString(out, warning.stream);
  }
  out += "}";
}

void AppendJsonObject(std::string& out, const EmbeddedObject& object) {
  out += "{\"number\": ";
  AppendJsonUnsigned(out, object.number);
  out += ", \"id\": ";
  AppendJsonUnsigned(out, object.id);
  out += ", \"group\": ";
  AppendJsonUnsigned(out, object.group);
  out += ", \"attribute\": ";
  // The key stays when the value is absent, with null in its place.
  AppendOptional(out, object.attribute);
  out += ", \"bytes\": ";
  AppendOptional(out, object.bytes);
  out += "}";
}

}  // namespace planhost
