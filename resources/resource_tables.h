// The per-document state of the resource section beside the row itself: the
// resource table, the current row's base-calendar name, and the sizes and
// positions measured once.
#pragma once

#include <cstdint>

#include "blocks/var_index.h"
#include "resources/resource_table.h"

struct ResourceTables {
  ResourceTable table;
  // The current row's base-calendar name; released after the row is written.
  StringHolder baseCalendarName;
};

struct VwInstance;

// Releases the resource table and everything measured for the document.
void ReleaseResourceTables(VwInstance* instance);
