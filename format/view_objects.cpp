#include "format/view_objects.h"

#include "filter/vw_instance.h"

// The view objects are not emitted yet.
void PutViewObjects(VwInstance*) {}
void PutViewObjectValue(uint32_t, VwInstance*) {}
void PutEmbeddedDocument(uint32_t, uint32_t, uint32_t, VwInstance*) {}
