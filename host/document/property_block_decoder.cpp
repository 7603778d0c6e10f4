/*
 * Builds one property at a time from a flat sequence of sink calls. A property block opens it, the
 * text runs, word strings and typed values that follow fill it, and FinishProperty appends it to
 * the list when its block closes or the next one opens. Charset and date base carry over from one
 * property to the next, while the format is reset for each, so a format must be applied after the
 * block opens and before the value it governs. Inside a value-format definition only the nesting
 * depth changes.
 */
#include "host/document/property_block_decoder.h"

#include <cstring>

#include "host/document/calendar_dates.h"
#include "host/document/charset_text.h"
#include "host/engine/word_strings.h"

namespace planhost {
namespace {

struct NamedNumber {
  uint32_t hostNumber;
  const char* name;
};

constexpr NamedNumber kPropertyNames[] = {
    {6, "Title"},
    {5, "Subject"},
    {4, "Author"},
    {2, "Keywords"},
    {1, "Comments"},
    {234, "Template"},
    {3, "Last author"},
    {48, "Revision number"},
    {28, "Edit time"},
    {33, "Last printed"},
    {23, "Created"},
    {62, "Last saved"},
    {21, "Page count"},
    {22, "Word count"},
    {20, "Character count"},
    {52, "Application name"},
    {51, "Document security"},
    {16, "Category"},
    {63, "Presentation target"},
    {64, "Byte count"},
    {65, "Line count"},
    {66, "Paragraph count"},
    {67, "Slide count"},
    {69, "Note count"},
    {68, "Hidden slide count"},
    {70, "Multimedia clip count"},
    {72, "Scale"},
    {60, "Manager"},
    {61, "Company"},
    {73, "Links up to date"},
    {71, "Character count with spaces"},  // document summary property 17
};

}  // namespace

// Searches the table in order; the empty result for a number it lacks is what makes OpenBlock fall
// back to a numbered name.
std::string PropertyNameOfHostNumber(uint32_t hostNumber) {
  for (const NamedNumber& n : kPropertyNames)
    if (n.hostNumber == hostNumber) return n.name;
  return {};
}

void PropertyBlockDecoder::SelectCharset(uint32_t charset) {
  if (!InFormat()) charset_ = charset;
}

void PropertyBlockDecoder::AssignAttribute(uint32_t attribute, uint32_t value, uint32_t, uint32_t) {
  if (!InFormat() && attribute == kAttributeDateBase) dateBase_ = value;
}

void PropertyBlockDecoder::ApplyFormat(uint32_t, uint32_t, uint32_t formatId) {
  if (!InFormat()) format_ = formatId;
}

void PropertyBlockDecoder::OpenBlock(uint32_t tagKind, uint32_t tagId, bool) {
  if (tagKind == kBlockValueFormat) {
    // Definitions can nest, so they are counted: calls take effect again once the depth is back at
    // zero.
    ++formatDepth_;
    return;
  }
  if (InFormat()) return;
  if (tagKind == kBlockProperty) {
    // A property still open when the next one begins is kept as far as it came, not dropped.
    if (inProperty_) FinishProperty();
    inProperty_ = true;
    current_ = Property{};
    // Only the low 16 bits carry the number: a tagId of 0x10006 gives 6.
    current_.hostNumber = tagId & 0xFFFF;
    current_.custom = current_.hostNumber >= kFirstCustomPropertyNumber;
    if (!current_.custom) current_.name = PropertyNameOfHostNumber(current_.hostNumber);
    if (current_.name.empty() && !current_.custom) current_.name = "Property " + std::to_string(current_.hostNumber);
    // One empty item must exist from the start, because AddText appends to the last one.
    items_.assign(1, std::string());
    hasText_ = hasSeparator_ = false;
    format_ = 0;
  } else if (tagKind == kBlockCustomName && inProperty_) {
    inName_ = true;
    name_.clear();
  }
}

void PropertyBlockDecoder::CloseBlock(uint32_t tagKind, uint32_t) {
  if (InFormat()) {
    if (tagKind == kBlockValueFormat) --formatDepth_;
    return;
  }
  if (tagKind == kBlockCustomName && inName_) {
    inName_ = false;
    // The name is decoded whole with the charset selected by now, whereas value text is decoded
    // piece by piece as it arrives.
    current_.name = DecodeText(name_, charset_);
  } else if (tagKind == kBlockProperty && inProperty_) {
    FinishProperty();
  }
}

void PropertyBlockDecoder::EmitRun(std::u16string_view units, uint32_t, uint32_t) {
  if (!InFormat()) AddText(units);
}

void PropertyBlockDecoder::ReturnTextBuffer(uint32_t, uint32_t, std::u16string_view units) {
  if (!InFormat()) AddText(units);
}

void PropertyBlockDecoder::EmitWordText(uint32_t wordId) {
  if (!InFormat()) AddText(WordString(wordId));
}

void PropertyBlockDecoder::EmitTypedValue(uint32_t kind, uint32_t, const PointedBytes& value) {
  if (InFormat() || !inProperty_ || inName_ || !value) return;
  double number = 0;
  if (kind == kTypedValueInteger && value->size() >= 4) {
    int32_t integer = 0;
    std::memcpy(&integer, value->data(), sizeof integer);
    number = integer;
  } else if (kind == kTypedValueDouble && value->size() >= 8) {
    std::memcpy(&number, value->data(), sizeof number);
  } else {
    return;
  }
  // The date test comes first, so integers and doubles alike become day counts from dateBase_. A
  // double under the integer format is marked Integer but its number is not rounded.
  if (format_ == kFormatDate) {
    AddValue(PropertyValue::Kind::DateTime, 0, IsoDateTimeUtc(dateBase_, number));
  } else if (kind == kTypedValueInteger || format_ == kFormatInteger) {
    AddValue(PropertyValue::Kind::Integer, number, {});
  } else {
    AddValue(PropertyValue::Kind::Real, number, {});
  }
}

void PropertyBlockDecoder::AddText(std::u16string_view units) {
  if (!inProperty_) return;
  if (inName_) {
    name_ += units;
    return;
  }
  size_t start = 0;
  // Only a separator starts a new item, so text split over several calls joins up: "ab",
  // separator, "c" and then a second call with "d" give "ab" and "cd". A separator at the very end
  // leaves an empty last item.
  while (start <= units.size()) {
    const size_t separator = units.find(kVectorSeparator, start);
    const size_t end = separator == std::u16string_view::npos ? units.size() : separator;
    if (end > start) {
      items_.back() += DecodeText(std::u16string(units.substr(start, end - start)), charset_);
      hasText_ = true;
    }
    if (separator == std::u16string_view::npos) break;
    items_.emplace_back();
    hasText_ = hasSeparator_ = true;
    start = separator + 1;
  }
}

void PropertyBlockDecoder::AddValue(PropertyValue::Kind kind, double number, std::string text) {
  if (!inProperty_) return;
  current_.value.kind = kind;
  current_.value.number = number;
  current_.value.text = std::move(text);
}

// A separator makes the value a list, otherwise text takes precedence over a typed value's kind. A
// property that got neither is still listed, with its default value.
void PropertyBlockDecoder::FinishProperty() {
  inProperty_ = inName_ = false;
  if (hasSeparator_) {
    current_.value.kind = PropertyValue::Kind::List;
    current_.value.items = std::move(items_);
  } else if (hasText_) {
    current_.value.kind = PropertyValue::Kind::Text;
    current_.value.text = std::move(items_.front());
  }
  items_.clear();
  properties_.push_back(std::move(current_));
  current_ = Property{};
}

}  // namespace planhost
