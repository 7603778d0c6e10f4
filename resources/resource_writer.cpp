#include "resources/resource_writer.h"

#include "filter/vw_instance.h"

// Stub: will write the record's fields in catalogue order.
uint32_t WriteResourceRecord(VwInstance* instance) {
  ReleaseResourceStrings(instance);
  return 1;
}

// Stub: no loader fills a string yet.
void ReleaseResourceStrings(VwInstance*) {}
