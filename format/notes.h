// A row's notes: the stored text handed to the host's support filter, whose
// output lands in the current field.
#pragma once

#include <cstdint>

struct VwInstance;

// Kinds of PutNotes: whose record's notes are written.
inline constexpr uint16_t kNotesOfTask = 0;
inline constexpr uint16_t kNotesOfResource = 1;
inline constexpr uint16_t kNotesOfAssignment = 2;

// Begins the field itself; the writer ends it.
void PutNotes(uint16_t kind, VwInstance* instance);
