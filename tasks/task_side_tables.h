// The steps of a task row that look outside the row's own fixed and variable
// data: outline numbers, the second fixed data (GUID and schedule flags), the
// keyed texts of the outline-code table, the calendar lookups, the task
// table and the row's text in "Props". Block-table format only; the steps
// that the 2000 generation lacks do nothing for it.
#pragma once

#include <cstdint>

struct KeyedTextEntry;
struct KeyedTextTable;
struct StringHolder;
struct TaskTableEntry;
struct VwInstance;

// Sets every outline counter to 1; done as the task section starts.
void ResetOutlineCounters(VwInstance* instance);
// Advances the outline counters for a task at this level and writes the
// record's outlineNumber.
void UpdateOutlineNumber(uint16_t level, VwInstance* instance);
// The task GUID and schedule flags of the row with this FixedIndex ordinal.
void LoadTaskFixed2(uint32_t ordinal, VwInstance* instance);
// Fills the keyed-text table from the outline-code table, unless it exists.
void BuildKeyedTextTable(VwInstance* instance);
// The first entry of the keyed-text table whose key this is; null when none
// is, or before the table is built.
const KeyedTextEntry* FindKeyedText(const KeyedTextTable& table, uint32_t key);
// The calendar's ordinal in the calendar "FixedMeta" stream; 0 when none.
uint32_t FindCalendarIndex(uint32_t calendarUid, VwInstance* instance);
// The GUID of the calendar with this ordinal, into the third GUID holder.
void LoadCalendarGuid(uint32_t ordinal, VwInstance* instance);
// The name of the current task's calendar into an empty holder that the
// caller frees; the holder stays empty when the calendar has no name.
void LoadCalendarName(StringHolder* holder, VwInstance* instance);
// Enters the loaded task into the task table and makes its name visible to
// the writer; a unique id already entered is not entered again.
void AddToTaskTable(VwInstance* instance);
// The row's text in "Props", into the record's propsText.
void LoadPropsText(VwInstance* instance);

// The task table entry of a unique id; null when none. For the assignment
// section.
const TaskTableEntry* FindTaskTableEntry(const VwInstance* instance, uint32_t uniqueId);

// Frees the task table, the keyed texts, the calendar cache and the project
// title, and leaves them empty.
void ReleaseTaskTables(VwInstance* instance);
