// host/views (libplandocument): the JSON forms of the document's pieces.
// What every JSON-speaking view writes alike: strings, numbers, record
// values, property values and keys, warnings and embedded objects. Record
// values are written into room made for their most bytes, so that a record
// goes into the text in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/document/document.h"
#include "host/document/typed_value.h"

namespace planhost {

// A byte of text takes six at most in a JSON string (a control character
// as \u001f); a number takes kMostJsonNumberBytes at most.
inline constexpr size_t kMostJsonBytesPerTextByte = 6;
inline constexpr size_t kMostJsonNumberBytes = 32;

// The writers write into room made for them and return the end of what
// they wrote.
char* WriteJsonBytes(char* to, std::string_view bytes);
// The string literal of text, quotes included; bytes that are not UTF-8
// become U+FFFD.
char* WriteJsonString(char* to, std::string_view text);
// A field's number (a single one in the float's own shortest form), null
// when it is not finite.
char* WriteJsonFieldNumber(char* to, const FieldValue& value);
// Texts and dates as strings, numbers as numbers, a number with a unit as
// one string ("8 hrs"), an empty value as "".
char* WriteJsonFieldValue(char* to, const FieldValue& value);
// A typed value: text and days as strings, numbers as numbers, yes and no
// as true and false, no value as null.
char* WriteJsonTypedValue(char* to, const TypedValue& value);
// A record value of a field of type, in the reading mode asks for.
char* WriteJsonRecordValue(char* to, ValueMode mode, ValueType type, const FieldValue& value);
// The most bytes either reading of value takes.
size_t MostJsonFieldValueBytes(const FieldValue& value);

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

void AppendJsonString(std::string& out, std::string_view text);
void AppendJsonNumber(std::string& out, double value);
void AppendJsonFloat(std::string& out, float value);
void AppendJsonUnsigned(std::string& out, uint64_t value);
void AppendJsonFieldValue(std::string& out, const FieldValue& value);
void AppendJsonRecordValue(std::string& out, ValueMode mode, ValueType type, const FieldValue& value);

// A field of a catalogue: {"name": NAME, "type": CODE}, and with typed
// values its value type as well: {"name": NAME, "type": CODE, "value": "hours"}.
void AppendJsonField(std::string& out, const FieldDefinition& field, ValueMode mode);

// A file's format as every JSON the host writes names it:
// {"id": 1228, "name": "Microsoft Project 2010"}.
void AppendJsonFormat(std::string& out, uint16_t formatId, std::string_view formatName);

// A property's value: texts and dates as strings, numbers as numbers, a
// list as an array of strings, an empty value as "".
void AppendJsonPropertyValue(std::string& out, const PropertyValue& value);
// The properties' keys, one per property: its name, and for a name met
// again (a custom property named like a standard one) the name with the
// first free number from 2 on ("Title (2)").
std::vector<std::string> PropertyKeys(const std::vector<Property>& properties);
// {"code": CODE, "message": TEXT}
void AppendJsonWarning(std::string& out, const Warning& warning);
// {"number": N, "id": ID, "group": G, "attribute": A, "bytes": S}: the
// attribute null in group 2, the bytes null when the support filter did
// not tell them.
void AppendJsonObject(std::string& out, const EmbeddedObject& object);

}  // namespace planhost
