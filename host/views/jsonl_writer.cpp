/*
 * Writes a document as JSON lines while the consumer calls arrive, each line a complete object, so
 * no bracket stays open between calls. The text around a section's values is built once, at its
 * first record, and reused for the later ones. Objects are collected along the way and share the
 * last line with the warnings.
 */
#include "host/views/jsonl_writer.h"

#include <utility>

#include "host/views/field_keys.h"
#include "host/views/json_text.h"

namespace planhost {

JsonLinesWriter::JsonLinesWriter(std::string file, uint16_t formatId, std::string formatName, Output output,
                                 ValueMode values, size_t chunkBytes)
    : ChunkedText(std::move(output), chunkBytes),
      file_(std::move(file)),
      formatId_(formatId),
      formatName_(std::move(formatName)),
      values_(values) {}

void JsonLinesWriter::Properties(std::vector<Property> properties) {
  if (begun_) return;
  begun_ = true;
  text_ += "{\"file\": ";
  AppendJsonString(text_, file_);
  text_ += ", \"format\": ";
  AppendJsonFormat(text_, formatId_, formatName_);
  text_ += ", \"properties\": {";
  const std::vector<std::string> keys = PropertyKeys(properties);
  for (size_t p = 0; p < properties.size(); ++p) {
    if (p != 0) text_ += ", ";
    AppendJsonString(text_, keys[p]);
    text_ += ": ";
    AppendJsonPropertyValue(text_, properties[p].value);
  }
  text_ += "}}\n";
}

void JsonLinesWriter::OpenSection() {
  // Makes sure the file line comes first even when no properties were given.
  if (!begun_) Properties({});
  sectionOpen_ = true;
  keysMade_ = false;
}

void JsonLinesWriter::Record(const Section& section, std::vector<FieldValue>& values) {
  if (!sectionOpen_) return;
  if (!keysMade_) {
    // The section's name and catalogue are complete from its first record on.
    keysMade_ = true;
    lineStart_ = "{\"section\": ";
    AppendJsonString(lineStart_, section.name);
    const std::vector<std::string> keys = UniqueFieldKeys(section.fields);
    // assign also drops the previous section's starts. Each entry begins as a comma and a space
    // and grows into, say, , "ID": with a space after it.
    fieldStarts_.assign(keys.size(), ", ");
    for (size_t f = 0; f < keys.size(); ++f) {
      AppendJsonString(fieldStarts_[f], keys[f]);
      fieldStarts_[f] += ": ";
    }
  }
  // Stands in for the values a record lacks when it is shorter than the catalogue, so every line
  // of a section has the same keys. It is static because the lambda returns a reference to it.
  static const FieldValue kEmpty;
  const auto value = [&](size_t f) -> const FieldValue& { return f < values.size() ? values[f] : kEmpty; };
  // The 2 is for the closing brace and line feed. With the section name "Tasks" the start is 19
  // bytes, so the sum begins at 21; the loop adds each key's text and its value's upper bound.
  size_t most = lineStart_.size() + 2;
  for (size_t f = 0; f < fieldStarts_.size(); ++f) most += fieldStarts_[f].size() + MostJsonFieldValueBytes(value(f));
  AppendWritten(text_, most, [&](char* to) {
    to = WriteJsonBytes(to, lineStart_);
    for (size_t f = 0; f < fieldStarts_.size(); ++f) {
      to = WriteJsonBytes(to, fieldStarts_[f]);
      const ValueType type = f < section.fields.size() ? section.fields[f].valueType : ValueType::kText;
      to = WriteJsonRecordValue(to, values_, type, value(f));
    }
    return WriteJsonBytes(to, "}\n");
  });
  MaybeFlush();
}

void JsonLinesWriter::CloseSection(const Section&) {
  if (!sectionOpen_) return;
  sectionOpen_ = false;
  MaybeFlush();
}

void JsonLinesWriter::Object(const EmbeddedObject& object) {
  if (!ended_) objects_.push_back(object);
}

void JsonLinesWriter::End(std::vector<Warning> warnings) {
  if (ended_) return;
  if (!begun_) Properties({});
  sectionOpen_ = false;
  // Set before the early return, so a second End writes nothing even when the first had nothing to
  // report.
  ended_ = true;
  if (warnings.empty() && objects_.empty()) return;
  text_ += "{\"warnings\": [";
  for (size_t w = 0; w < warnings.size(); ++w) {
    if (w != 0) text_ += ", ";
    AppendJsonWarning(text_, warnings[w]);
  }
  text_ += "], \"objects\": [";
  for (size_t o = 0; o < objects_.size(); ++o) {
    if (o != 0) text_ += ", ";
    AppendJsonObject(text_, objects_[o]);
  }
  text_ += "]}\n";
  objects_.clear();
}

}  // namespace planhost
