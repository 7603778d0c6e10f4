#include "host/views/text_writer.h"

#include <utility>

#include "host/views/utf8_text.h"

namespace planhost {

TextWriter::TextWriter(Output output, size_t chunkBytes) : output_(std::move(output)), chunkBytes_(chunkBytes) {}

void TextWriter::AppendLine(std::string_view text) {
  AppendValidUtf8(text_, text);
  text_ += '\n';
}

void TextWriter::Properties(std::vector<Property> properties) {
  if (begun_) return;
  begun_ = true;
  for (const Property& property : properties) {
    if (property.value.kind == PropertyValue::Kind::Text && !property.value.text.empty())
      AppendLine(property.value.text);
    if (property.value.kind != PropertyValue::Kind::List) continue;
    for (const std::string& item : property.value.items)
      if (!item.empty()) AppendLine(item);
  }
}

void TextWriter::OpenSection() { begun_ = true; }

void TextWriter::Record(const Section&, std::vector<FieldValue>& values) {
  bool wrote = false;
  for (const FieldValue& value : values) {
    if (value.kind != FieldValue::Kind::Text || value.text.empty()) continue;
    AppendLine(value.text);
    wrote = true;
  }
  if (wrote) text_ += '\n';
  MaybeFlush();
}

void TextWriter::CloseSection(const Section&) { MaybeFlush(); }

void TextWriter::Object(const EmbeddedObject&) {}

void TextWriter::End(std::vector<Warning>) { begun_ = true; }

void TextWriter::MaybeFlush() {
  if (text_.size() >= chunkBytes_) Flush();
}

void TextWriter::Flush() {
  if (text_.empty()) return;
  if (output_) output_(text_);
  text_.clear();
}

}  // namespace planhost
