// The predecessor and successor lists of the current task.
#pragma once

struct VwInstance;

// The writer opens and ends the field.
void PutPredecessors(VwInstance* instance);
void PutSuccessors(VwInstance* instance);
