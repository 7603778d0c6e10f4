// host/engine (libplanhost): loads the filter and drives it as a host engine does.
// The host's table of English texts, looked up by word-string id.
#pragma once

#include <cstdint>
#include <string_view>

namespace planhost {

// The text of an id; empty for an id the table does not know.
std::u16string_view WordString(uint32_t id);

}  // namespace planhost
