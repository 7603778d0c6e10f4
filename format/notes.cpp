#include "format/notes.h"

#include "filter/vw_instance.h"

// Stub until the notes are built.
void PutNotes(uint16_t, VwInstance*) {}
