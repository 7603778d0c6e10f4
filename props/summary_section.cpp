#include "props/summary_section.h"

void ReadSummaryEntries(VwInstance*) {}
void DeclareSummaryFields(VwInstance*) {}
void EmitSummaryRecord(VwInstance*) {}
