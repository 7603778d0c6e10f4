// The project's own summary task: the "FixedData" record whose first word is
// 0. Measuring it gives the task record size and the "FixedData" end bound
// that every task row relies on; from the 2007 generation on it is also the
// task section's first record, and its name is kept as the project title.
#pragma once

struct VwInstance;

// Once per document, before the first task row.
void WriteProjectSummary(VwInstance* instance);
