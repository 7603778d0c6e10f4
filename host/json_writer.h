// The document as one JSON object.
#pragma once

#include <string>

#include "host/document.h"

namespace planhost {

std::string DocumentJson(const Document& document);

}  // namespace planhost
