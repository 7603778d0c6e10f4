// Field catalogues of the three table sections: for each field index a
// heading (a host word-string id) and a type code, which gives the three
// descriptor words of the field's declaration.
#pragma once

#include <cstdint>

#include "planfilter/host_interface.h"

struct GenerationTraits;
struct VwInstance;

inline constexpr unsigned kTaskHeadingCount = 381;
inline constexpr unsigned kResourceHeadingCount = 239;
inline constexpr unsigned kAssignmentHeadingCount = 266;

// How many fields a table section declares is the generation's
// (GenerationTraits::catalogue).
// Word-string id of a field's heading; 0 outside the table.
uint32_t FieldHeadingId(uint8_t table, uint32_t fieldIndex);
// Type code 0..15 of a field; 5 beyond the listed indexes.
uint8_t FieldTypeCode(uint8_t table, uint32_t fieldIndex, bool blockTableFormat);

// One field definition: heading, name, type, end of definition.
void DefineField(uint8_t table, uint8_t typeCode, uint32_t fieldIndex, VwInstance* instance);
// The whole catalogue of a table section.
void DeclareFieldCatalogue(uint8_t table, VwInstance* instance);
