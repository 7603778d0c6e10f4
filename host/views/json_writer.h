// host/views (libplandocument): the document and the calls, written out as JSON or a trace.
// The document as one JSON object:
//   {"file": NAME, "format": {"id": ID, "name": NAME},
//    "properties": {NAME: VALUE, ...},
//    "sections": [{"name": NAME, "fields": [{"name": NAME, "type": CODE}, ...],
//                  "records": [[VALUE, ...], ...]}, ...],
//    "warnings": [{"code": CODE, "message": TEXT}, ...]}
// Texts and dates are strings, numbers are numbers, a number with a unit is
// a string ("8 hrs"), a list property is an array of strings, and a value
// that carries nothing is "".
#pragma once

#include <string>
#include <string_view>

#include "host/document/document.h"

namespace planhost {

std::string DocumentJson(const Document& document);

// A JSON string literal; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);
// A JSON number: integers without a fraction, others in the shortest form
// that reads back to the same double; null for NaN and infinities.
std::string JsonNumber(double value);
// The same for a 32-bit float: the shortest form that reads back to the
// same float.
std::string JsonFloat(float value);

}  // namespace planhost
