#include "links/task_links.h"

#include "filter/vw_instance.h"

// Stubs until the link tables are built.
void PutPredecessors(VwInstance*) {}
void PutSuccessors(VwInstance*) {}
