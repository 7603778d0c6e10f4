// A row's notes: the stored text handed to the host's support filter, whose
// output lands in the current field.
#pragma once

#include <cstdint>

struct VwInstance;

// Kinds of PutNotes: whose record's notes are written.
inline constexpr uint16_t kNotesOfTask = 0;
inline constexpr uint16_t kNotesOfResource = 1;
inline constexpr uint16_t kNotesOfAssignment = 2;

// Begins the field itself; the writer ends it. A row without notes (range
// start 0) gets a blank; a row with notes gets the null value, then what the
// support filter makes of the stored value, then the UTF-16 charset again.
// The notes range and the kind's notes text are consumed either way.
void PutNotes(uint16_t kind, VwInstance* instance);
