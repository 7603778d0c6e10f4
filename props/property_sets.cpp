#include "props/property_sets.h"

uint32_t ReadSummaryInformation(BufferedStream*, uint32_t*, uint32_t*, VwInstance*) { return 1; }
uint32_t ReadDocumentSummaryInformation(BufferedStream*, uint32_t*, uint32_t*, VwInstance*) { return 1; }
