// The file-type table: the plan-file generations this filter reads, laid out
// as VwGetInfo hands them out, made from the generation traits.
#pragma once

#include <array>
#include <cstdint>

#include "planfilter/generation_traits.h"

struct DocumentInfo;

inline constexpr unsigned kFileTypeCount = kGenerationCount;
inline constexpr unsigned kFileTypeEntryBytes = 36;
inline constexpr uint8_t kFileTypeMarker = 122;  // the character 'z'

// One entry as laid out in the table: id, marker, NUL-padded type name.
struct FileTypeEntry {
  uint16_t fileId;
  uint8_t marker;
  char typeName[kFileTypeEntryBytes - 3];
};
static_assert(sizeof(FileTypeEntry) == kFileTypeEntryBytes);

constexpr bool TypeNamesFitFileTypeEntries() {
  for (const GenerationTraits& generation : kGenerations) {
    unsigned length = 0;
    while (generation.typeName[length] != '\0') ++length;
    if (length >= sizeof FileTypeEntry::typeName) return false;  // no room for the NUL
  }
  return true;
}
static_assert(TypeNamesFitFileTypeEntries());

constexpr std::array<FileTypeEntry, kFileTypeCount> MakeFileTypeTable() {
  std::array<FileTypeEntry, kFileTypeCount> table{};
  for (unsigned i = 0; i < kFileTypeCount; ++i) {
    table[i].fileId = kGenerations[i].fileId;
    table[i].marker = kFileTypeMarker;
    for (unsigned c = 0; kGenerations[i].typeName[c] != '\0'; ++c) table[i].typeName[c] = kGenerations[i].typeName[c];
  }
  return table;
}

inline constexpr std::array<FileTypeEntry, kFileTypeCount> kFileTypeTable = MakeFileTypeTable();

// The traits of the document's generation: those VwStreamOpen chose, or, in
// a document state set up without it, those of its fileId.
const GenerationTraits& DocumentGeneration(const DocumentInfo& document);
