#include "links/task_links.h"

#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "format/value_formatting.h"
#include "links/legacy_link_table.h"
#include "links/link_lists.h"
#include "links/link_table.h"

namespace {

// One link as a list shows it, "7FS+8 hrs": the task's unique id, the
// link's type, and its lag after a sign when there is one.
void PutLinkItem(const LinkItem& item, VwInstance* instance) {
  PutDecimal(item.taskId, instance);
  PutLinkType(item.type, instance);
  if (item.lag > 0) {
    SOEmitCode(instance, '+');
    PutLag(static_cast<uint32_t>(item.lag), item.lagUnit, instance);
  } else if (item.lag < 0) {
    SOEmitCode(instance, '-');
    // Negated in unsigned arithmetic, so that the most negative lag has a
    // magnitude too.
    PutLag(0u - static_cast<uint32_t>(item.lag), item.lagUnit, instance);
  }
}

// The links of one list of the current task, "12,15,7SS+8 hrs": a link
// that is finish to start without lag shows its id alone, any other its
// type and lag too. A document without a link table shows one blank; a task
// that no link names shows nothing.
void PutLinkList(LinkList which, VwInstance* instance) {
  const LinkTable* table = &instance->state.linkTable;
  if (table->records == nullptr) {
    SOEmitCode(instance, ' ');
    return;
  }
  const LinkRecord* record = LinkTable::Find(table, instance->state.taskRecord.uniqueId);
  if (record == nullptr) return;
  const LinkItem* items = which == LinkList::kPredecessors ? record->predecessors : record->successors;
  const uint32_t count = which == LinkList::kPredecessors ? record->predecessorCount : record->successorCount;
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) SOEmitCode(instance, ',');
    if (items[i].type == kFinishToStart && items[i].lag == 0)
      PutDecimal(items[i].taskId, instance);
    else
      PutLinkItem(items[i], instance);
  }
}

// A legacy list shows every link's type: "7FS+8 hrs,9SS". A hidden link
// shows nothing, not even its comma, while the item before it keeps the
// comma written for it; a list whose last item is hidden so ends with a
// comma.
void PutLegacyLinkList(LinkList which, VwInstance* instance) {
  const LegacyLinkTable* table = &instance->state.legacyLinkTable;
  if (table->records == nullptr) {
    SOEmitCode(instance, ' ');
    return;
  }
  const uint32_t task = instance->state.taskRecord.uniqueId;
  const bool predecessors = which == LinkList::kPredecessors;
  const LegacyLinkRecord* record =
      predecessors ? LegacyLinkTable::FindPredecessors(table, task) : LegacyLinkTable::FindSuccessors(table, task);
  if (record == nullptr) return;
  const LinkItem* items = predecessors ? record->predecessors : record->successors;
  const uint32_t count = predecessors ? record->predecessorCount : record->successorCount;
  for (uint32_t i = 0; i < count; ++i) {
    if (items[i].type == kHiddenLinkType) continue;
    PutLinkItem(items[i], instance);
    if (i + 1 < count) SOEmitCode(instance, ',');
  }
}

void PutList(LinkList which, VwInstance* instance) {
  if (DocumentGeneration(instance->state.document).BlockTableFormat())
    PutLinkList(which, instance);
  else
    PutLegacyLinkList(which, instance);
}

}  // namespace

void PutPredecessors(VwInstance* instance) { PutList(LinkList::kPredecessors, instance); }
void PutSuccessors(VwInstance* instance) { PutList(LinkList::kSuccessors, instance); }
