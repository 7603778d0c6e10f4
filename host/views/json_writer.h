// host/views (libplandocument): the document and the calls, written out as JSON or a trace.
// The document as one JSON object:
//   {"file": NAME, "format": {"id": ID, "name": NAME},
//    "properties": {NAME: VALUE, ...},
//    "sections": [{"name": NAME, "fields": [{"name": NAME, "type": CODE}, ...],
//                  "records": [[VALUE, ...], ...]}, ...],
//    "warnings": [{"code": CODE, "message": TEXT}, ...],
//    "objects": [{"number": N, "id": ID, "group": G, "attribute": A, "bytes": S}, ...]}
// Record values are typed (host/document/typed_value.h): texts and days
// ("2014-10-17") are strings, numbers are numbers, flags true or false, no
// value null, and each field names its value type ("value": "hours"). With
// display values they are what a user sees: texts and dates as strings,
// numbers as numbers, a number with a unit as a string ("8 hrs?"), a value
// that carries nothing "", and the fields have no "value". A list property
// is an array of strings. An object's attribute is null in group 2, its
// bytes null when the support filter did not tell them.
//
// JsonDocumentWriter writes the same text as the document comes, in that
// order, keeping no more than a chunk of text, the warnings and the objects
// (which come in the middle of the sections and so are written last);
// DocumentJson writes it for a whole Document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/document/document.h"
#include "host/document/document_builder.h"
#include "host/views/chunked_text.h"

namespace planhost {

std::string DocumentJson(const Document& document, ValueMode values = ValueMode::kTyped);

class JsonDocumentWriter : public DocumentConsumer, public ChunkedText {
 public:
  JsonDocumentWriter(std::string file, uint16_t formatId, std::string formatName, Output output,
                     ValueMode values = ValueMode::kTyped, size_t chunkBytes = kChunkBytes);

  void Properties(std::vector<Property> properties) override;
  void OpenSection() override;
  void Record(const Section& section, std::vector<FieldValue>& values) override;
  void CloseSection(const Section& section) override;
  void Object(const EmbeddedObject& object) override;
  void End(std::vector<Warning> warnings) override;

 private:
  void SectionHead(const Section& section);

  std::string file_;
  uint16_t formatId_;
  std::string formatName_;
  ValueMode values_;
  bool begun_ = false;
  bool ended_ = false;
  size_t sections_ = 0;  // sections whose head has been written
  bool sectionOpen_ = false;
  bool sectionHeadWritten_ = false;
  size_t records_ = 0;  // records of the open section
  std::vector<EmbeddedObject> objects_;
};

// A JSON string literal; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);
// A JSON number: integers without a fraction, others in the shortest form
// that reads back to the same double; null for NaN and infinities.
std::string JsonNumber(double value);
// The same for a 32-bit float: the shortest form that reads back to the
// same float.
std::string JsonFloat(float value);

}  // namespace planhost
