// host/views (libplandocument): the document's words, for search indexers.
// Plain text, valid UTF-8: first the text of each property (a text value,
// or each item of a list; an empty text writes nothing), one a line; then
// for each record each of its text values (notes included; numbers, dates
// and quantities are not words), without the blanks around it, one a line,
// and an empty line after each record that wrote any. A value that is
// blank, the filter's "NA" for no value, or the same as one written before
// in the record is left out: the words are the record's, not its layout's.
// A text that holds line breaks is written with them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "host/document/document.h"
#include "host/document/document_builder.h"
#include "host/views/chunked_text.h"

namespace planhost {

class TextWriter : public DocumentConsumer, public ChunkedText {
 public:
  explicit TextWriter(Output output, size_t chunkBytes = kChunkBytes);

  void Properties(std::vector<Property> properties) override;
  void OpenSection() override;
  void Record(const Section& section, std::vector<FieldValue>& values) override;
  void CloseSection(const Section& section) override;
  void Object(const EmbeddedObject& object) override;
  void End(std::vector<Warning> warnings) override;

 private:
  void AppendLine(std::string_view text);

  bool begun_ = false;
  // The texts written for the current record (views of its values).
  std::unordered_set<std::string_view> written_;
};

}  // namespace planhost
