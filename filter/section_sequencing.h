// The sections of a document, in their fixed order: summary, tasks,
// resources, assignments. A section call declares the next section that has
// rows; read calls emit it, record by record, and return when the host asks
// them to after a record break.
#pragma once

#include <cstdint>

struct VwInstance;

// Section name word-string ids.
inline constexpr uint32_t kSummarySectionNameId = 79757;
inline constexpr uint32_t kTaskSectionNameId = 79758;
inline constexpr uint32_t kResourceSectionNameId = 79759;
inline constexpr uint32_t kAssignmentSectionNameId = 79760;

// Julian day of 31 December 1983, the date base of every table value.
inline constexpr uint32_t kTableDateBase = 2445700;
// Where the resource records begin in the legacy resource stream.
inline constexpr uint32_t kLegacyResourceRecordsStart = 784;

void DeclareNextSection(VwInstance* instance);
void ReadSectionPart(VwInstance* instance);
