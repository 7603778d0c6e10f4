// host/views (libplandocument): the keys the views name a section's fields by.
// A field's key is its heading; an empty heading is "Field N" (N its place
// from 1); a key already taken gets " (2)", " (3)", ..., the first that is
// free. "section" is taken from the start: the JSON lines name a record's
// section by it. The keys depend on the catalogue alone, so that the same
// catalogue gives the same keys in every view and every run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/document/document.h"

namespace planhost {

inline constexpr std::string_view kSectionKey = "section";

std::vector<std::string> UniqueFieldKeys(const std::vector<FieldDefinition>& fields);

}  // namespace planhost
