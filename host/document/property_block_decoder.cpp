#include "host/document/property_block_decoder.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/document/charset_text.h"
#include "host/engine/word_strings.h"

namespace planhost {
namespace {

constexpr int64_t kJulianDayOf1970 = 2440588;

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

// Days since 1 March of year 0 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
  days += 719468;  // from 1970-01-01 to 0000-03-01
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2 ? 1 : 0);
}

// A day count from the Julian day dateBase as ISO 8601 UTC, to the second.
std::string IsoDateTime(uint32_t dateBase, double days) {
  const double seconds = std::round((static_cast<double>(dateBase - kJulianDayOf1970) + days) * 86400.0);
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return {};
  auto total = static_cast<int64_t>(seconds);
  int64_t dayNumber = total / 86400;
  int64_t secondOfDay = total % 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --dayNumber;
  }
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(dayNumber, &year, &month, &day);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(year), month, day,
                static_cast<unsigned>(secondOfDay / 3600), static_cast<unsigned>(secondOfDay / 60 % 60),
                static_cast<unsigned>(secondOfDay % 60));
  return buffer;
}

}  // namespace

std::string PropertyNameOfHostNumber(uint32_t hostNumber) {
  for (const NamedNumber& n : kPropertyNames)
    if (n.hostNumber == hostNumber) return n.name;
  return {};
}

void PropertyBlockDecoder::OnCall(const OutputCall& call) {
  const auto arg = [&call](unsigned i) { return static_cast<uint32_t>(call.args[i]); };
  if (formatDepth_ > 0) {
    // A value format's contents describe how values look, not a value.
    if (call.id == kSOOpenBlock && arg(0) == kBlockValueFormat) ++formatDepth_;
    if (call.id == kSOCloseBlock && arg(0) == kBlockValueFormat) --formatDepth_;
    return;
  }
  switch (call.id) {
    case kSOSelectCharset: charset_ = arg(0); return;
    case kSOAssignAttribute:
      if (arg(0) == kAttributeDateBase) dateBase_ = arg(1);
      return;
    case kSOApplyFormat: format_ = arg(2); return;
    case kSOOpenBlock:
      if (arg(0) == kBlockValueFormat) {
        formatDepth_ = 1;
      } else if (arg(0) == kBlockProperty) {
        if (inProperty_) FinishProperty();
        inProperty_ = true;
        current_ = Property{};
        current_.hostNumber = arg(1) & 0xFFFF;
        current_.custom = current_.hostNumber >= kFirstCustomPropertyNumber;
        if (!current_.custom) current_.name = PropertyNameOfHostNumber(current_.hostNumber);
        if (current_.name.empty() && !current_.custom)
          current_.name = "Property " + std::to_string(current_.hostNumber);
        items_.assign(1, std::string());
        hasText_ = hasSeparator_ = false;
        format_ = 0;
      } else if (arg(0) == kBlockCustomName && inProperty_) {
        inName_ = true;
        name_.clear();
      }
      return;
    case kSOCloseBlock:
      if (arg(0) == kBlockCustomName && inName_) {
        inName_ = false;
        current_.name = DecodeText(name_, charset_);
      } else if (arg(0) == kBlockProperty && inProperty_) {
        FinishProperty();
      }
      return;
    case kSOEmitRun:
    case kSOReturnTextBuffer: AddText(call.text); return;
    case kSOEmitWordText: {
      const std::u16string_view word = WordString(arg(0));
      AddText(std::u16string(word));
      return;
    }
    case kSOEmitTypedValue: {
      if (!inProperty_ || inName_) return;
      double number = 0;
      if (arg(0) == kTypedValueInteger && call.data.size() >= 4) {
        int32_t value = 0;
        std::memcpy(&value, call.data.data(), sizeof value);
        number = value;
      } else if (arg(0) == kTypedValueDouble && call.data.size() >= 8) {
        std::memcpy(&number, call.data.data(), sizeof number);
      } else {
        return;
      }
      if (format_ == kFormatDate) {
        AddValue(PropertyValue::Kind::DateTime, 0, IsoDateTime(dateBase_, number));
      } else if (arg(0) == kTypedValueInteger || format_ == kFormatInteger) {
        AddValue(PropertyValue::Kind::Integer, number, {});
      } else {
        AddValue(PropertyValue::Kind::Real, number, {});
      }
      return;
    }
    default: return;
  }
}

void PropertyBlockDecoder::AddText(const std::u16string& units) {
  if (!inProperty_) return;
  if (inName_) {
    name_ += units;
    return;
  }
  size_t start = 0;
  while (start <= units.size()) {
    const size_t separator = units.find(kVectorSeparator, start);
    const size_t end = separator == std::u16string::npos ? units.size() : separator;
    if (end > start) {
      items_.back() += DecodeText(units.substr(start, end - start), charset_);
      hasText_ = true;
    }
    if (separator == std::u16string::npos) break;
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
