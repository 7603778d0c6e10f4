// A row's notes: the stored text handed to the host's support filter, whose
// output lands in the current field.
#pragma once

#include <cstdint>

struct VwInstance;

// Kinds of PutNotes: whose record's notes are written.
inline constexpr uint16_t kNotesOfTask = 0;
inline constexpr uint16_t kNotesOfResource = 1;
inline constexpr uint16_t kNotesOfAssignment = 2;

struct BufferedStream;

// Takes a row's notes range from the value at offset of its table's
// "Var2Data": from after the value's u32 byte count to its end, each kept
// below 4 GiB. The notes are read by the support filter as far as the
// stream holds them, and come out of the section's text bytes like any
// text, so that items that point again and again at one long value give
// their notes once; a budget that no longer holds them leaves the range as
// it was (the first refusal reported with 9).
void TakeNotesRange(BufferedStream* var2Data, uint32_t offset, uint32_t var2DataLength, uint32_t* textBytesLeft,
                    VwInstance* instance);

// Takes a legacy task's notes: the value at valueOffset of the task
// "FixDeferFix   0", an RTF document in a chain of blocks that PutNotes
// gathers and hands to the support filter.
void TakeDeferredNotes(uint32_t valueOffset, VwInstance* instance);

// Begins the field itself; the writer ends it. A row without notes (range
// start 0) gets a blank; a row with notes gets the null value, then what the
// support filter makes of the stored value, then the UTF-16 charset again.
// The notes range and the kind's notes text are consumed either way.
void PutNotes(uint16_t kind, VwInstance* instance);
