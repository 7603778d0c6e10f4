// The value types of the task items in "VarMeta" that are read as more than
// one value of a rule: the texts, the hyperlink, the notes and the
// outline-code keys, in each of the two item forms. From the 2007 generation on a 12-byte item
// carries its value type; the 2000 generation's 8-byte items carry a key
// whose high byte is the kind and whose low byte is 0. The loader's rules
// (tasks/task_var_items.cpp) and the test-plan writer read the types here.
#pragma once

#include <cstdint>

#include "planfilter/generation_traits.h"

// Types first, first + step, ..., last fill the entries firstEntry,
// firstEntry + 1, ... of one record member.
struct ItemTypeRun {
  uint16_t first;
  uint16_t last;
  uint16_t step;
  uint8_t firstEntry;

  constexpr uint32_t Count() const { return step == 0 || last < first ? 0 : (last - first) / step + 1; }
  // The type of entry; 0 when the run does not hold it.
  constexpr uint16_t TypeOf(unsigned entry) const {
    if (entry < firstEntry || entry - firstEntry >= Count()) return 0;
    return static_cast<uint16_t>(first + (entry - firstEntry) * step);
  }
};

struct TaskItemTypes {
  uint16_t name;
  uint16_t text78;
  uint16_t text56;
  uint16_t textRows;   // its byte count / 12 is value66
  uint16_t hyperlink;  // the link triple (kHyperlinkValue)
  // The stored notes, whose byte range goes to the host's support filter;
  // 0 in a form that keeps none.
  uint16_t notes;
  // Text1..Text30: record entries 1..30 of customTexts.
  ItemTypeRun customTexts[3];
};

inline constexpr TaskItemTypes kIndexedTaskItems{
    14, 16, 112, 118, 215, 15, {{51, 66, 3, 1}, {67, 70, 1, 7}, {317, 336, 1, 11}}};
inline constexpr TaskItemTypes kKeyedTaskItems{
    0x0B00, 0x0A00, 0x0C00, 0x4E00, 0x8500, 0, {{0x0E00, 0x1700, 0x100, 1}, {0x5A00, 0x6D00, 0x100, 11}, {}}};

// What the keys of a 2000-generation task table may stand above those of
// kKeyedTaskItems, the usual form first. Versions that save a later
// generation write the 2000 generation from such a plan with every task key
// 0x0F00 higher: the name under 0x1A00 (the usual form's 0x1A00 holds no
// text), the project's 0xA300 item under 0xB200, and items of their own
// below 0x0F00. A table holds one form; its names tell which.
inline constexpr uint16_t kKeyedTaskKeyOffsets[] = {0, 0x0F00};

constexpr const TaskItemTypes& TaskItemTypesOf(VarMetaForm form) {
  return form == VarMetaForm::kKeyedItems ? kKeyedTaskItems : kIndexedTaskItems;
}

// The item type of Text<number> (1..30); 0 for another number.
constexpr uint16_t CustomTextType(const TaskItemTypes& types, unsigned number) {
  for (const ItemTypeRun& run : types.customTexts)
    if (const uint16_t type = run.TypeOf(number)) return type;
  return 0;
}

// The 12-byte items that name a keyed text of the outline-code table: the
// odd types 417..435 fill keys281; their value opens with the marker, then
// the u32 key.
inline constexpr ItemTypeRun kOutlineCodeKeyItems{417, 435, 2, 0};
inline constexpr uint16_t kOutlineCodeKeyMarker = 0x0701;
