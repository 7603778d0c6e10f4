// The summary section: seven text fields named by the document's heading
// pairs, and one record of its titles of parts.
#pragma once

struct VwInstance;

// Reads the first seven headings and titles of parts into the instance.
void ReadSummaryEntries(VwInstance* instance);
// The section's catalogue, after the section is declared.
void DeclareSummaryFields(VwInstance* instance);
// The section's one record; ends with the record break (answer ignored).
void EmitSummaryRecord(VwInstance* instance);
