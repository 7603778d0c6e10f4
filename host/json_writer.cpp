/*
 * Returns an empty JSON object and a newline for any document.
 */
#include "host/json_writer.h"

namespace planhost {

std::string DocumentJson(const Document&) { return "{}\n"; }

}  // namespace planhost
