// The text a StringHolder holds, for tests to compare.
#pragma once

#include <cstdint>
#include <string>

#include "blocks/var_index.h"

namespace planfilter_test {

// The holder's units up to its length or its first zero unit; empty for a
// holder without a buffer.
inline std::u16string TextOf(const StringHolder& holder) {
  std::u16string text;
  for (uint32_t i = 0; holder.buffer != nullptr && i < holder.length && holder.buffer[i] != 0; ++i)
    text += static_cast<char16_t>(holder.buffer[i]);
  return text;
}

}  // namespace planfilter_test
