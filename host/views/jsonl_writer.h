// host/views (libplandocument): the document as JSON lines.
// One JSON object a line, each ended by "\n":
//   {"file": NAME, "format": {"id": ID, "name": NAME}, "properties": {NAME: VALUE, ...}}
//   {"section": NAME, KEY: VALUE, ...}          one line per record
//   {"warnings": [...], "objects": [...]}       last, only when there are any
// Keys are the fields' keys (host/views/field_keys.h); values (typed or
// display), properties, warnings and objects are in the forms of the JSON
// view (host/views/json_writer.h). A section without records writes no line, and
// values past a section's catalogue have no key and are not written.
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

class JsonLinesWriter : public DocumentConsumer, public ChunkedText {
 public:
  JsonLinesWriter(std::string file, uint16_t formatId, std::string formatName, Output output,
                  ValueMode values = ValueMode::kTyped, size_t chunkBytes = kChunkBytes);

  void Properties(std::vector<Property> properties) override;
  void OpenSection() override;
  void Record(const Section& section, std::vector<FieldValue>& values) override;
  void CloseSection(const Section& section) override;
  void Object(const EmbeddedObject& object) override;
  void End(std::vector<Warning> warnings) override;

 private:
  std::string file_;
  uint16_t formatId_;
  std::string formatName_;
  ValueMode values_;
  bool begun_ = false;
  bool ended_ = false;
  bool sectionOpen_ = false;
  // The open section's line start ({"section": NAME) and each field's
  // ", KEY: ", made at its first record.
  bool keysMade_ = false;
  std::string lineStart_;
  std::vector<std::string> fieldStarts_;
  std::vector<EmbeddedObject> objects_;
};

}  // namespace planhost
