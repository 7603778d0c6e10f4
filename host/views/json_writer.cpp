/*
 * Lays a document out as one indented JSON object, either into one string from a whole Document or
 * piece by piece as the consumer calls arrive. Both routes use the same Append helpers, so a
 * layout change there reaches both. Commas between list elements are written in front of the later
 * element, chosen by its index, so neither route needs to know whether more will come. Objects are
 * held until End, which writes them with the warnings in the tail.
 */
#include "host/views/json_writer.h"

#include <string_view>
#include <utility>

#include "host/views/json_text.h"

namespace planhost {
namespace {

// The document's layout, piece by piece in the order the text comes.

void AppendHead(std::string& out, const std::string& file, uint16_t formatId, const std::string& formatName) {
  out += "{\n  \"file\": ";
  AppendJsonString(out, file);
  out += ",\n  \"format\": ";
  AppendJsonFormat(out, formatId, formatName);
  out += ",\n";
}

// The properties, and the opening of the sections that follow them.
void AppendProperties(std::string& out, const std::vector<Property>& properties) {
  out += "  \"properties\": {";
  // PropertyKeys gives one key per property in the same order, already told apart, so keys[p]
  // belongs to properties[p].
  const std::vector<std::string> keys = PropertyKeys(properties);
  for (size_t p = 0; p < properties.size(); ++p) {
    out += p == 0 ? "\n    " : ",\n    ";
    AppendJsonString(out, keys[p]);
    out += ": ";
    AppendJsonPropertyValue(out, properties[p].value);
  }
  out += properties.empty() ? "},\n" : "\n  },\n";
  // Opened before it is known whether any section follows; AppendTail closes it, so the text is
  // whole JSON only once the tail is written.
  out += "  \"sections\": [";
}

// index: the section's place among the document's sections.
void AppendSectionHead(std::string& out, size_t index, const Section& section, ValueMode mode) {
  out += index == 0 ? "\n    {" : ",\n    {";
  out += "\"name\": ";
  AppendJsonString(out, section.name);
  out += ",\n     \"fields\": [";
  for (size_t f = 0; f < section.fields.size(); ++f) {
    out += f == 0 ? "\n      " : ",\n      ";
    AppendJsonField(out, section.fields[f], mode);
  }
  out += section.fields.empty() ? "],\n" : "\n     ],\n";
  out += "     \"records\": [";
}

// index: the record's place among its section's records.
// Values past the catalogue are read as text.
void AppendRecord(std::string& out, size_t index, const std::vector<FieldDefinition>& fields,
                  const std::vector<FieldValue>& record, ValueMode mode) {
  constexpr std::string_view kFirst = "\n      [", kNext = ",\n      [";
  // An upper bound, as the room is made before anything is written. kNext is the longer opening (9
  // bytes against 8) and the 1 is the closing bracket. Each value is charged 2 for a separator,
  // though the first has none: three values get 10 + 6 bytes beside their own and use at most 9 +
  // 4 + 1. Text added in the lambda must be counted here too, or it could run past the buffer.
  size_t most = kNext.size() + 1;
  for (const FieldValue& value : record) most += 2 + MostJsonFieldValueBytes(value);
  AppendWritten(out, most, [&](char* to) {
    to = WriteJsonBytes(to, index == 0 ? kFirst : kNext);
    for (size_t v = 0; v < record.size(); ++v) {
      if (v != 0) to = WriteJsonBytes(to, ", ");
      const ValueType type = v < fields.size() ? fields[v].valueType : ValueType::kText;
      to = WriteJsonRecordValue(to, mode, type, record[v]);
    }
    *to++ = ']';
    return to;
  });
}

void AppendSectionEnd(std::string& out, size_t records) { out += records == 0 ? "]}" : "\n     ]}"; }

// sections is the number of section heads written; 0 closes the array on the line that opened it.
void AppendTail(std::string& out, size_t sections, const std::vector<Warning>& warnings,
                const std::vector<EmbeddedObject>& objects) {
  out += sections == 0 ? "],\n" : "\n  ],\n";
  out += "  \"warnings\": [";
  for (size_t w = 0; w < warnings.size(); ++w) {
    out += w == 0 ? "\n    " : ",\n    ";
    AppendJsonWarning(out, warnings[w]);
  }
  out += warnings.empty() ? "],\n" : "\n  ],\n";
  out += "  \"objects\": [";
  for (size_t o = 0; o < objects.size(); ++o) {
    out += o == 0 ? "\n    " : ",\n    ";
    AppendJsonObject(out, objects[o]);
  }
  out += objects.empty() ? "]\n" : "\n  ]\n";
  out += "}\n";
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

std::string JsonNumber(double value) {
  std::string out;
  AppendJsonNumber(out, value);
  return out;
}

std::string JsonFloat(float value) {
  std::string out;
  AppendJsonFloat(out, value);
  return out;
}

std::string DocumentJson(const Document& document, ValueMode values) {
  std::string out;
  AppendHead(out, document.file, document.formatId, document.formatName);
  AppendProperties(out, document.properties);
  for (size_t s = 0; s < document.sections.size(); ++s) {
    const Section& section = document.sections[s];
    AppendSectionHead(out, s, section, values);
    for (size_t r = 0; r < section.records.size(); ++r)
      AppendRecord(out, r, section.fields, section.records[r], values);
    AppendSectionEnd(out, section.records.size());
  }
  AppendTail(out, document.sections.size(), document.warnings, document.objects);
  return out;
}

JsonDocumentWriter::JsonDocumentWriter(std::string file, uint16_t formatId, std::string formatName, Output output,
                                       ValueMode values, size_t chunkBytes)
    : ChunkedText(std::move(output), chunkBytes),
      file_(std::move(file)),
      formatId_(formatId),
      formatName_(std::move(formatName)),
      values_(values) {}

void JsonDocumentWriter::Properties(std::vector<Property> properties) {
  // The head may go out only once, so the first call counts, whether it comes from outside or from
  // OpenSection or End.
  if (begun_) return;
  begun_ = true;
  AppendHead(text_, file_, formatId_, formatName_);
  AppendProperties(text_, properties);
}

void JsonDocumentWriter::OpenSection() {
  if (!begun_) Properties({});
  sectionOpen_ = true;
  sectionHeadWritten_ = false;
  records_ = 0;
}

// The head waits for the section's first record or its end: its name and
// catalogue are complete by then.
void JsonDocumentWriter::SectionHead(const Section& section) {
  if (sectionHeadWritten_) return;
  sectionHeadWritten_ = true;
  // sections_ is both index and count: the first section is written as index 0 and leaves 1, which
  // End hands to AppendTail.
  AppendSectionHead(text_, sections_++, section, values_);
}

void JsonDocumentWriter::Record(const Section& section, std::vector<FieldValue>& values) {
  if (!sectionOpen_) return;
  SectionHead(section);
  AppendRecord(text_, records_++, section.fields, values, values_);
  // Separators depend on the counters, not on what text_ holds, so flushing between records does
  // not change them.
  MaybeFlush();
}

void JsonDocumentWriter::CloseSection(const Section& section) {
  if (!sectionOpen_) return;
  SectionHead(section);
  AppendSectionEnd(text_, records_);
  sectionOpen_ = false;
  MaybeFlush();
}

void JsonDocumentWriter::Object(const EmbeddedObject& object) {
  if (!ended_) objects_.push_back(object);
}

void JsonDocumentWriter::End(std::vector<Warning> warnings) {
  if (ended_) return;
  if (!begun_) Properties({});
  if (sectionOpen_) CloseSection(Section{});
  ended_ = true;
  AppendTail(text_, sections_, warnings, objects_);
}

}  // namespace planhost
