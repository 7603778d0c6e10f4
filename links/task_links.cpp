#include "links/task_links.h"

#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "format/value_formatting.h"
#include "links/link_table.h"

namespace {

enum class LinkList { kPredecessors, kSuccessors };

// The ids of one list of the current task, "12,15": no type, lag or space.
// A document without a link table shows one blank; a task that no link
// names shows nothing.
void PutLinkList(LinkList which, VwInstance* instance) {
  const LinkTable* table = &instance->state.linkTable;
  if (table->records == nullptr) {
    SOEmitCode(instance, ' ');
    return;
  }
  const LinkRecord* record = LinkTable::Find(table, instance->state.taskRecord.uniqueId);
  if (record == nullptr) return;
  const uint32_t* ids = which == LinkList::kPredecessors ? record->predecessors : record->successors;
  const uint32_t count = which == LinkList::kPredecessors ? record->predecessorCount : record->successorCount;
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) SOEmitCode(instance, ',');
    PutDecimal(ids[i], instance);
  }
}

}  // namespace

void PutPredecessors(VwInstance* instance) { PutLinkList(LinkList::kPredecessors, instance); }
void PutSuccessors(VwInstance* instance) { PutLinkList(LinkList::kSuccessors, instance); }
