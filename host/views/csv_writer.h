// host/views (libplandocument): the document's sections as CSV tables.
// Each section is a table of its own (RFC 4180: CRLF line ends, a field
// quoted, with its quotes doubled, when it holds a quote, a comma, CR or
// LF): a header row of the fields' keys (host/views/field_keys.h), then a
// row per record. Typed values (host/document/typed_value.h) are written
// as the JSON view writes them, without quotes: numbers plainly, days as
// "2014-10-17", flags as true or false, texts trimmed, no value as an empty
// cell. Display values: numbers as the JSON view writes them (a single one
// in its float's shortest form), a number that is not finite as an empty
// cell; dates as their ISO text, a number with a unit as its text
// ("8 hrs"), texts as they are (valid UTF-8), an empty value as an empty
// cell. Values past a section's catalogue have no column and are not
// written. The properties, objects and warnings are no table's.
//
// A cell that a spreadsheet would take for a formula, one that is not a
// number and begins with '=', '+', '-', '@', TAB or CR (headers included),
// is written with a "'" before it, unless the options keep formulas.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/document/document.h"
#include "host/document/document_builder.h"
#include "host/views/chunked_text.h"

namespace planhost {

struct CsvOptions {
  bool keepFormulas = false;
  ValueMode values = ValueMode::kTyped;
};

// A table's text is handed to its output whenever a chunk has gathered after
// a record, when its section ends, and by Flush; the output is the open
// table's.
class CsvWriter : public DocumentConsumer, public ChunkedText {
 public:
  // Asked once per section, when its table begins (at its first record, or
  // at its end when it has none, for a table of the header alone), where
  // that table's text goes; an empty Output drops it.
  using SectionOutput = std::function<Output(const Section& section)>;

  explicit CsvWriter(SectionOutput sectionOutput, CsvOptions options = {}, size_t chunkBytes = kChunkBytes);

  void Properties(std::vector<Property> properties) override;
  void OpenSection() override;
  void Record(const Section& section, std::vector<FieldValue>& values) override;
  void CloseSection(const Section& section) override;
  void Object(const EmbeddedObject& object) override;
  void End(std::vector<Warning> warnings) override;

 private:
  void BeginTable(const Section& section);
  void AppendTextCell(std::string_view text);
  void AppendDisplayCell(const FieldValue& value);
  void AppendTypedCell(const TypedValue& value);

  SectionOutput sectionOutput_;
  CsvOptions options_;
  std::string cell_;      // the cell being written, before it is quoted
  std::string quantity_;  // a quantity's number and unit, before they are a cell
  bool sectionOpen_ = false;
  bool tableBegun_ = false;
  size_t columns_ = 0;
  bool ended_ = false;
};

// A file name for a section's table: the name with every byte but ASCII
// letters, digits, space, '-' and '_' made '_' (so that no name makes a
// path or climbs out of its folder), "section" for an empty name, and
// ".csv" after it.
std::string SectionFileName(const std::string& sectionName);

}  // namespace planhost
