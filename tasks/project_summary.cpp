#include "tasks/project_summary.h"

#include "filter/vw_instance.h"

// Stub until the summary task is built: marks it done.
void WriteProjectSummary(VwInstance* instance) { instance->save.progress.projectSummaryTaskEmitted = 1; }
