// host/compound (libplanhost): compound documents as the host streams the filter reads.
// Small helpers around libgsf shared by the host's reader and writer.
#pragma once

#include <cstddef>
#include <string>

namespace planhost {

// libgsf's type system is set up once per process.
void EnsureGsfInitialised();

// Compound-document names travel through the filter as 8-bit characters, the
// low byte of each 16-bit directory character; libgsf speaks UTF-8.
std::string Latin1ToUtf8(const char* name, size_t length);
// Characters above 0xFF, which no 8-bit name can reach, become '?'.
std::string Utf8ToLatin1(const char* name);

}  // namespace planhost
