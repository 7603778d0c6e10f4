// What the filter library shows the dynamic linker: exactly its entry points,
// and imports only from its host, the platform layer and the C library. The
// reading library shows its API alone.
#include <cxxabi.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/recording_host.h"

namespace {

// Names are kept in sets, so repeated symbols collapse and the result can be compared with an
// expected set whatever the order in the file.
struct DynamicSymbols {
  std::set<std::string> defined;
  std::set<std::string> undefined;
  std::vector<std::string> needed;
};

// Reads .dynsym and the DT_NEEDED entries of a 64-bit little-endian ELF file.
DynamicSymbols ReadDynamicSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DynamicSymbols symbols;
  // A file that cannot be opened is read as zero bytes and ends here with empty results. Callers
  // must therefore check that they got something before they trust a loop over the names.
  if (file.size() < sizeof(Elf64_Ehdr)) return symbols;
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
  // The literal is split because E is a hex digit and would otherwise be taken into the escape.
  // The last condition makes sure the section table ends inside the file, since the code below
  // indexes it directly.
  if (std::string(reinterpret_cast<const char*>(header->e_ident), 4) != "\x7f" "ELF" ||
      header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_shoff + header->e_shnum * sizeof(Elf64_Shdr) > file.size())
    return symbols;
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header->e_shoff);
  auto inFile = [&](const Elf64_Shdr& s) { return s.sh_offset + s.sh_size <= file.size(); };
  for (unsigned i = 0; i < header->e_shnum; ++i) {
    const Elf64_Shdr& section = sections[i];
    // In the symbol and dynamic sections sh_link is the index of the string table that holds their
    // names. A section whose link or contents fall outside the file is skipped, not treated as an
    // error.
    if (section.sh_link >= header->e_shnum || !inFile(section)) continue;
    const Elf64_Shdr& strings = sections[section.sh_link];
    if (!inFile(strings)) continue;
    const char* names = file.data() + strings.sh_offset;
    // Symbols and needed libraries store offsets into the string table, not text. An offset past
    // its end yields an empty name instead of a read outside the table.
    auto name = [&](uint64_t offset) { return offset < strings.sh_size ? std::string(names + offset) : std::string(); };
    if (section.sh_type == SHT_DYNSYM) {
      const auto* entries = reinterpret_cast<const Elf64_Sym*>(file.data() + section.sh_offset);
      // Entry 0 of an ELF symbol table is reserved and names nothing, so the walk starts at 1.
      for (size_t k = 1; k < section.sh_size / sizeof(Elf64_Sym); ++k) {
        const Elf64_Sym& symbol = entries[k];
        const unsigned binding = ELF64_ST_BIND(symbol.st_info);
        // Local symbols take no part in linking between libraries and would only blur the
        // comparison.
        if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
        (symbol.st_shndx == SHN_UNDEF ? symbols.undefined : symbols.defined).insert(name(symbol.st_name));
      }
    } else if (section.sh_type == SHT_DYNAMIC) {
      const auto* entries = reinterpret_cast<const Elf64_Dyn*>(file.data() + section.sh_offset);
      for (size_t k = 0; k < section.sh_size / sizeof(Elf64_Dyn); ++k)
        if (entries[k].d_tag == DT_NEEDED) symbols.needed.push_back(name(entries[k].d_un.d_val));
    }
  }
  return symbols;
}

// Searching backwards from position 0 can match only at the very start, so a long name is not
// scanned.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

#if defined(__SANITIZE_ADDRESS__)
// The flag reflects how this test itself is compiled, so the test and the library have to be built
// with the same sanitizer settings for the import check to fit.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The sanitizers' runtime, and the C++ type information their checks of
// indirect calls compare.
bool IsSanitizerImport(const std::string& name) {
  // The last prefix is the mangled start of the C++ runtime's type information tables. It is
  // accepted only when kSanitized is set; in an ordinary build such an import fails the test.
  return StartsWith(name, "__asan") || StartsWith(name, "__ubsan") || StartsWith(name, "__sanitizer") ||
         StartsWith(name, "__lsan") || (kSanitized && StartsWith(name, "_ZTVN10__cxxabiv1"));
}

TEST(FilterLibrary, ExportsExactlyItsEntryPoints) {
  const DynamicSymbols symbols = ReadDynamicSymbols(PLANFILTER_LIBRARY_PATH);
  // The sets must be equal, so a missing name and an additional one both fail. Whoever adds or
  // removes an exported routine has to change this list too.
  const std::set<std::string> expected = {
      "VwGetInfo",     "VwGetRtns",     "VwAllocProc",     "VwFreeProc",          "VwGetData",
      "VwSetData",     "VwLocalUp",     "VwLocalDown",     "VwSetUser",           "VwSetSoRtn",
      "VwStreamOpen",  "VwStreamSection", "VwStreamRead",  "VwStreamClose",       "VwDoSpecial",
      "VwStreamSeek",  "VwStreamTell",  "SODummy",         "VwGetSectionDataFunc", "VwSetSectionDataFunc",
      "VwStreamReadRecord"};
  EXPECT_EQ(symbols.defined, expected);
}

TEST(FilterLibrary, ImportsOnlyHostPlatformAndCLibraryServices) {
  const DynamicSymbols symbols = ReadDynamicSymbols(PLANFILTER_LIBRARY_PATH);
  // Without this, an unreadable library would give an empty set and the loop below would pass
  // without checking a single name.
  ASSERT_FALSE(symbols.undefined.empty());
  const std::set<std::string> platform = {"GetProcessHeap", "HeapAlloc", "HeapReAlloc", "HeapFree", "wsprintfA"};
  const std::set<std::string> host = {"UTGetWordString",       "UTGetGlobalOption",   "IOFillDPathNameA",
                                      "UTGetFileNameFromPath", "UTIsLeadByte",        "FAOpenSupportFilter",
                                      "FASwitchFilterContext", "FACloseSupportFilter"};
  // What compilers and the C library bring to any shared object.
  const std::set<std::string> toolchain = {"memcpy", "memmove", "memset", "memcmp", "strnlen", "strlen",
                                           "__stack_chk_fail", "__cxa_finalize", "__gmon_start__",
                                           "_ITM_registerTMCloneTable", "_ITM_deregisterTMCloneTable",
                                           "__assert_fail", "abort"};
  for (const std::string& name : symbols.undefined) {
    // Anything from an @ on, such as a symbol version, is dropped before the lookup. If there is
    // none, find returns npos and substr keeps the whole name.
    const std::string base = name.substr(0, name.find('@'));
    const bool allowed = platform.count(base) || host.count(base) || toolchain.count(base) ||
                         IsSanitizerImport(base);
    EXPECT_TRUE(allowed) << "the filter imports " << name;
  }
  for (const std::string& library : symbols.needed) {
    // Libraries are matched by prefix because their names usually carry a number after .so, which
    // may differ between systems.
    const bool allowed = StartsWith(library, "libplanplatform.so") || StartsWith(library, "libc.so") ||
                         StartsWith(library, "libm.so") || StartsWith(library, "libstdc++.so") ||
                         StartsWith(library, "libgcc_s.so") || StartsWith(library, "ld-linux") ||
                         StartsWith(library, "libclang_rt") || StartsWith(library, "libasan") ||
                         StartsWith(library, "libubsan") || StartsWith(library, "libdl.so") ||
                         StartsWith(library, "libpthread.so") || StartsWith(library, "librt.so");
    EXPECT_TRUE(allowed) << "the filter needs " << library;
  }
}

TEST(FilterLibrary, AliasesAreTheSameRoutines) {
  const planhost::FilterLibrary& filter = planfilter_test::Filter();
  void* doSpecial = filter.Symbol("VwDoSpecial");
  void* dummy = filter.Symbol("SODummy");
  ASSERT_NE(doSpecial, nullptr);
  ASSERT_NE(dummy, nullptr);
  // An alias must resolve to the same address, not merely to a routine that behaves alike, so a
  // separate wrapper function would fail here.
  for (const char* alias : {"VwStreamSeek", "VwStreamTell"}) EXPECT_EQ(filter.Symbol(alias), doSpecial) << alias;
  for (const char* alias : {"VwGetSectionDataFunc", "VwSetSectionDataFunc", "VwStreamReadRecord"})
    EXPECT_EQ(filter.Symbol(alias), dummy) << alias;
  EXPECT_EQ(reinterpret_cast<void*>(filter.dummy), dummy) << "the entry-point table's dummy is SODummy";
  // These are values the loaded library reported to its host. They agree with requests 1 and 7 in
  // the entry point tests, and the vector comparison also fixes the order of the ids.
  EXPECT_EQ(filter.saveAreaBytes, 49928);
  EXPECT_EQ(filter.fileIds, (std::vector<uint16_t>{1223, 1224, 1225, 1226, 1228, 1233}));
}

// The conversions it carries inside stay its own: a program that links it
// sees the API's three functions, and no library that the host layer keeps
// to itself.
TEST(ReadingLibrary, ExportsOnlyTheApi) {
  const DynamicSymbols symbols = ReadDynamicSymbols(PLANFILTER_READER_LIBRARY_PATH);
  std::multiset<std::string> functions;
  for (const std::string& name : symbols.defined) {
    if (IsSanitizerImport(name)) continue;
    int status = 0;
    char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    const std::string readable = status == 0 ? demangled : name;
    std::free(demangled);
    functions.insert(readable.substr(0, readable.find('(')));
  }
  EXPECT_EQ(functions, (std::multiset<std::string>{"planfilter::ReadPlan", "planfilter::RecordValues::Read",
                                                   "planfilter::StreamPlan"}));
  ASSERT_FALSE(symbols.needed.empty());
  for (const std::string& library : symbols.needed)
    EXPECT_FALSE(StartsWith(library, "libgsf") || StartsWith(library, "libglib") || StartsWith(library, "libgobject"))
        << "the reading library needs " << library;
}

}  // namespace
