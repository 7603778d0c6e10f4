// A field value as the tool's JSON writes it, for tests that check what a
// user sees.
#pragma once

#include <string>

#include "host/document/document.h"
#include "host/views/json_writer.h"

namespace planfilter_test {

inline std::string Shown(const planhost::FieldValue& value) {
  using Kind = planhost::FieldValue::Kind;
  const std::string number =
      value.single ? planhost::JsonFloat(static_cast<float>(value.number)) : planhost::JsonNumber(value.number);
  switch (value.kind) {
    case Kind::Empty: return "";
    case Kind::Text:
    case Kind::DateTime: return value.text;
    case Kind::Number: return number;
    case Kind::Quantity: return number + value.text;
  }
  return "";
}

}  // namespace planfilter_test
