// A small plan file made by the project's own writer: what the tool converts
// when it is given no file, and a starting point for test fixtures.
#pragma once

#include <cstdint>
#include <vector>

#include "host/compound_writer.h"

namespace planhost {

// A 2000-generation plan (file id 1224) with its plan storage, table
// storages and property sets.
CompoundDocumentWriter ExamplePlan();

}  // namespace planhost
