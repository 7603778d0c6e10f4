// host/document (libplandocument): the document the filter's output describes.
// The document as the host builds it from the filter's output: properties,
// sections with their field catalogues and records, the embedded objects,
// and warnings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/document/typed_value.h"

namespace planhost {

// A document property's value. Texts are UTF-8.
struct PropertyValue {
  enum class Kind { Empty, Text, Integer, Real, DateTime, List };
  Kind kind = Kind::Empty;
  std::string text;                // Text; DateTime as ISO 8601 ("2024-03-01T09:30:00Z")
  double number = 0;               // Integer, Real
  std::vector<std::string> items;  // List: the elements of a vector of strings
};

struct Property {
  std::string name;         // "Title", "Last saved", or a custom property's own name
  uint32_t hostNumber = 0;  // the tag's host property number (500 + i for custom ones)
  bool custom = false;
  PropertyValue value;
};

struct FieldDefinition {
  std::string name;
  uint32_t typeCode = 5;  // the type code that the descriptor words stand for
  uint32_t descriptor[3] = {0, 0, 0};
  // What its values are to a program (host/document/typed_value.h): set with
  // its name and type.
  ValueType valueType = ValueType::kText;
};

// A record value as the host shows it, by the declared type of its field
// (host/document/value_presentation.h).
struct FieldValue {
  enum class Kind {
    Empty,
    Text,      // text: the field's text
    Number,    // number
    DateTime,  // text: ISO 8601 ("2014-11-10T00:00:00")
    Quantity,  // number, then text: the unit written after it (" hrs", " Mins", "%")
  };
  Kind kind = Kind::Empty;
  std::string text;  // UTF-8
  double number = 0;
  // The number came as a 32-bit float: it is written in the shortest form
  // that reads back to that float (14.998333, not 14.998332977294922).
  bool single = false;
};

struct Section {
  std::string name;
  std::vector<FieldDefinition> fields;
  std::vector<std::vector<FieldValue>> records;
};

// An embedded document of the plan's view storage, as the filter frames it:
// described and referenced (groups 0 and 1), then a block around whatever
// the host's support filter made of it.
struct EmbeddedObject {
  uint32_t number = 0;  // the filter's count of the embedded documents met, from 1
  uint32_t id = 0;      // its object id, the id of its block
  uint32_t group = 0;   // 0, 1 or 2
  std::optional<uint32_t> attribute;  // kObjectAttributeGroup0 or 1; none in group 2
  std::optional<uint64_t> bytes;      // the size of its content, when the support filter told it
};

// A warning's code: the filter's abort code (kAbortDamagedData,
// kAbortOutOfMemory), or one of the host's own below, which no abort gives.
// Where the filter was, as far as the host can tell: the section being read
// (empty before the first), the unique id of the row (the record being
// written, or the one written last when the damage lies between records)
// and the stream read last. The message says all of it in one line.
struct Warning {
  Warning() = default;
  Warning(uint32_t warningCode, std::string text) : code(warningCode), message(std::move(text)) {}

  uint32_t code = 0;
  std::string message;
  std::string section;
  std::optional<std::string> uniqueId;
  std::string stream;
};

// The host's support filter cut nested content (notes, an embedded object)
// short and said why.
inline constexpr uint32_t kWarningNestedContent = 1028;
// An entry of the compound document's directory could not be opened as what
// it should be: what it held is missing from the document. The message names
// the entry.
inline constexpr uint32_t kWarningDamagedContainer = 1029;

struct Document {
  std::string file;
  uint16_t formatId = 0;
  std::string formatName;
  std::vector<Property> properties;
  std::vector<Section> sections;
  std::vector<EmbeddedObject> objects;  // in the order met
  std::vector<Warning> warnings;
};

}  // namespace planhost
