/*
 * Turns the stream of sections and records into one CSV table per section. OpenSection only marks
 * a section as open; the first Record, or CloseSection when there was none, has BeginTable fetch
 * the output and write the header, and Record then adds a row per call. Rows gather in text_,
 * which goes out when a chunk has filled after a row and again when the section closes. Text cells
 * pass through AppendTextCell, which guards and quotes them, while plain numbers, days and flags
 * are appended directly.
 */
#include "host/views/csv_writer.h"

#include <cmath>
#include <utility>

#include "host/views/field_keys.h"
#include "host/views/json_text.h"
#include "host/views/utf8_text.h"

namespace planhost {
namespace {

// A spreadsheet reads a cell as a formula from its first character that is
// not a blank: an indented task name "    =cmd|..." is one too.
bool BeginsFormula(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // An empty or all-blank cell has no character to judge, and npos must not reach the index below.
  if (first == std::string_view::npos) return false;
  switch (text[first]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r': return true;
    default: return false;
  }
}

bool NeedsQuotes(std::string_view cell) { return cell.find_first_of("\",\r\n") != std::string_view::npos; }

void AppendQuotedIfNeeded(std::string& out, std::string_view cell) {
  if (!NeedsQuotes(cell)) {
    out += cell;
    return;
  }
  out += '"';
  // Copies each piece up to a quote and doubles the quote, so a"b becomes "a""b". On the last
  // round quote is npos and substr cuts the huge count down to what is left, which may be nothing.
  for (size_t from = 0;;) {
    const size_t quote = cell.find('"', from);
    out += cell.substr(from, quote - from);
    if (quote == std::string_view::npos) break;
    out += "\"\"";
    from = quote + 1;
  }
  out += '"';
}

}  // namespace

CsvWriter::CsvWriter(SectionOutput sectionOutput, CsvOptions options, size_t chunkBytes)
    : ChunkedText({}, chunkBytes), sectionOutput_(std::move(sectionOutput)), options_(options) {}

void CsvWriter::Properties(std::vector<Property>) {}

void CsvWriter::OpenSection() {
  if (ended_) return;
  if (sectionOpen_) CloseSection(Section{});
  sectionOpen_ = true;
  tableBegun_ = false;
}

// The text must not point into cell_, which is cleared first; a quantity is therefore built in
// quantity_. Quoting comes last, so the apostrophe falls inside the quotes: =A1,B1 is written as
// "'=A1,B1".
void CsvWriter::AppendTextCell(std::string_view text) {
  cell_.clear();
  if (!options_.keepFormulas && BeginsFormula(text)) cell_ += '\'';
  AppendInertText(cell_, text);
  AppendQuotedIfNeeded(text_, cell_);
}

// The table begins at the section's first record or its end: its name and
// catalogue are complete by then.
void CsvWriter::BeginTable(const Section& section) {
  if (tableBegun_) return;
  tableBegun_ = true;
  output_ = sectionOutput_ ? sectionOutput_(section) : Output{};
  const std::vector<std::string> keys = UniqueFieldKeys(section.fields);
  columns_ = keys.size();
  for (size_t f = 0; f < keys.size(); ++f) {
    if (f != 0) text_ += ',';
    AppendTextCell(keys[f]);
  }
  text_ += "\r\n";
}

void CsvWriter::Record(const Section& section, std::vector<FieldValue>& values) {
  if (!sectionOpen_) return;
  BeginTable(section);
  for (size_t f = 0; f < columns_; ++f) {
    if (f != 0) text_ += ',';
    // The comma is already written, so a short record still fills the table's width: one value a
    // in three columns gives a,, as its row.
    if (f >= values.size()) continue;
    const ValueType type = f < section.fields.size() ? section.fields[f].valueType : ValueType::kText;
    if (options_.values == ValueMode::kDisplay)
      AppendDisplayCell(values[f]);
    else
      AppendTypedCell(TypedValueOf(type, values[f]));
  }
  text_ += "\r\n";
  MaybeFlush();
}

void CsvWriter::AppendDisplayCell(const FieldValue& value) {
  switch (value.kind) {
    case FieldValue::Kind::Empty: break;
    case FieldValue::Kind::Text:
    case FieldValue::Kind::DateTime: AppendTextCell(value.text); break;
    case FieldValue::Kind::Number:
    case FieldValue::Kind::Quantity: {
      if (!std::isfinite(value.number)) break;
      // The number's text needs no quotes; a unit after it may.
      char number[kMostJsonNumberBytes];
      const std::string_view digits(number, static_cast<size_t>(WriteJsonFieldNumber(number, value) - number));
      if (value.kind == FieldValue::Kind::Number) {
        text_ += digits;
        break;
      }
      // With its unit a number is a text cell and meets the formula guard: -8 with " hrs" becomes
      // '-8 hrs, while a plain -8 stays as it is.
      quantity_.assign(digits);
      quantity_ += value.text;
      AppendTextCell(quantity_);
      break;
    }
  }
}

// A number, a day or a flag needs no quotes and is no formula.
void CsvWriter::AppendTypedCell(const TypedValue& value) {
  switch (value.kind) {
    case TypedValue::Kind::Null: break;
    case TypedValue::Kind::Text: AppendTextCell(value.text); break;
    case TypedValue::Kind::Day: text_ += value.text; break;
    case TypedValue::Kind::Boolean: text_ += value.number != 0 ? "true" : "false"; break;
    case TypedValue::Kind::Number: {
      char number[kMostJsonNumberBytes];
      text_.append(number, static_cast<size_t>(WriteJsonTypedValue(number, value) - number));
      break;
    }
  }
}

void CsvWriter::CloseSection(const Section& section) {
  if (!sectionOpen_) return;
  BeginTable(section);
  sectionOpen_ = false;
  // What follows is another table's.
  Flush();
  // Must follow the flush: an empty Output drops the text, so clearing it earlier would lose the
  // table's last rows.
  output_ = Output{};
}

void CsvWriter::Object(const EmbeddedObject&) {}

void CsvWriter::End(std::vector<Warning>) {
  if (ended_) return;
  if (sectionOpen_) CloseSection(Section{});
  ended_ = true;
}

// Works on bytes, so a two-byte UTF-8 letter becomes two underscores. Different names can give one
// file name: "a/b" and "a_b" both give "a_b.csv".
std::string SectionFileName(const std::string& sectionName) {
  std::string name = sectionName.empty() ? "section" : sectionName;
  for (char& c : name) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                      c == '-' || c == '_';
    if (!kept) c = '_';
  }
  return name + ".csv";
}

}  // namespace planhost
