#include "links/task_links.h"

#include "filter/routine_table.h"
#include "filter/vw_instance.h"

// The task link tables are not read yet: every task shows an empty list,
// a single blank.
void PutPredecessors(VwInstance* instance) { SOEmitCode(instance, ' '); }
void PutSuccessors(VwInstance* instance) { SOEmitCode(instance, ' '); }
