// The sections of a document, in their fixed order: summary, tasks,
// resources, assignments. A section call declares the next section that has
// rows; read calls emit it, record by record, and return when the host asks
// them to after a record break.
#pragma once

#include <cstdint>

struct VwInstance;

// Where the resource records begin in the legacy resource stream.
inline constexpr uint32_t kLegacyResourceRecordsStart = 784;

void DeclareNextSection(VwInstance* instance);
void ReadSectionPart(VwInstance* instance);
