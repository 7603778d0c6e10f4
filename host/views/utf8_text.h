// host/views (libplandocument): valid UTF-8 for the views.
// The document's texts are UTF-8 as the builder decodes them, but a view
// never trusts that: every byte that does not begin a well-formed sequence
// (overlong forms, surrogates and code points past U+10FFFF included) is
// written as U+FFFD, one for each such byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace planhost {

// The length of the well-formed UTF-8 sequence at text[i] (1 for ASCII), or
// 0 when the byte there begins none.
size_t Utf8SequenceLength(std::string_view text, size_t i);

// The UTF-8 of U+FFFD.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Appends text with every byte that begins no sequence replaced by U+FFFD.
void AppendValidUtf8(std::string& out, std::string_view text);
std::string ValidUtf8(std::string_view text);

// Whether a code point is a control that a terminal obeys rather than shows:
// C0 (below U+0020) other than tab, line feed and carriage return, DEL, and
// C1 (U+0080 to U+009F), whose CSI and OSC move the cursor or set a title.
bool IsObeyedControl(uint32_t codePoint);

// Appends text as AppendValidUtf8 does, with every obeyed control written as
// U+FFFD too: for views whose text reaches a terminal as it is.
void AppendInertText(std::string& out, std::string_view text);

}  // namespace planhost
