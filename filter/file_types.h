// The file-type table: the plan-file generations this filter reads.
#pragma once

#include <cstdint>

inline constexpr unsigned kFileTypeCount = 6;
inline constexpr unsigned kFileTypeEntryBytes = 36;
inline constexpr uint8_t kFileTypeMarker = 122;  // the character 'z'

// One entry as laid out in the table: id, marker, NUL-padded type name.
struct FileTypeEntry {
  uint16_t fileId;
  uint8_t marker;
  char typeName[kFileTypeEntryBytes - 3];
};
static_assert(sizeof(FileTypeEntry) == kFileTypeEntryBytes);

extern const FileTypeEntry kFileTypeTable[kFileTypeCount];

inline constexpr uint16_t kFileIdProject98 = 1223;
inline constexpr uint16_t kFileIdProject2000 = 1224;
inline constexpr uint16_t kFileIdProject2002 = 1225;
inline constexpr uint16_t kFileIdProject2007 = 1226;
inline constexpr uint16_t kFileIdProject2010 = 1228;
inline constexpr uint16_t kFileIdProject2013 = 1233;

// True for the generations read in the block-table format.
constexpr bool IsBlockTableFileId(uint16_t fileId) {
  return fileId == kFileIdProject2000 || fileId == kFileIdProject2007 || fileId == kFileIdProject2010 ||
         fileId == kFileIdProject2013;
}
