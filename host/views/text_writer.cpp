#include "host/views/text_writer.h"

#include <utility>

#include "host/views/utf8_text.h"

namespace planhost {

TextWriter::TextWriter(Output output, size_t chunkBytes) : ChunkedText(std::move(output), chunkBytes) {}

void TextWriter::AppendLine(std::string_view text) {
  AppendInertText(text_, text);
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

// Setting begun_ makes Properties ignore a later call, so property texts cannot land among the
// records.
void TextWriter::OpenSection() { begun_ = true; }

namespace {

// A text without the blanks around it (a task name's outline indent).
std::string_view Trimmed(std::string_view text) {
  // Only these four ASCII characters count as blanks; blanks inside the text stay.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The text the filter writes for a field that has no value.
constexpr std::string_view kNoValue = "NA";

}  // namespace

void TextWriter::Record(const Section&, std::vector<FieldValue>& values) {
  written_.clear();
  for (const FieldValue& value : values) {
    if (value.kind != FieldValue::Kind::Text) continue;
    const std::string_view text = Trimmed(value.text);
    // Texts are compared after trimming and only within one record: "  Dig", "Dig" and "NA" give
    // the single line Dig, and the next record may write Dig again.
    if (text.empty() || text == kNoValue || !written_.insert(text).second) continue;
    AppendLine(text);
  }
  // A record that wrote no line adds no blank line either.
  if (!written_.empty()) text_ += '\n';
  MaybeFlush();
}

void TextWriter::CloseSection(const Section&) { MaybeFlush(); }

void TextWriter::Object(const EmbeddedObject&) {}

// What the document could not give is said after its text, one line each,
// so that a reader of the text knows it is not whole.
void TextWriter::End(std::vector<Warning> warnings) {
  begun_ = true;
  for (const Warning& warning : warnings) AppendLine("warning: " + warning.message);
}

}  // namespace planhost
