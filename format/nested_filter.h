// The call sequence of the host's support filter (file id 1028), shared by
// the notes of a row and the embedded documents of the view storage: a byte
// range of a stream is opened, the support filter is opened over it and
// borrows the filter's output routines and user words, runs over a reader of
// the range, and is closed; its output lands wherever the filter's output
// stands at that moment.
#pragma once

#include <cstdint>

#include "planfilter/host_interface.h"

struct VwInstance;

// Opens the byte range [start, end) of stream (open type 8) and the support
// filter over it, and lends the routines: the nested area is cleared and
// then holds the range, the file id, the filter's entry points and handle,
// a copy of SoRoutineTable, the user words and the owner. False, with the
// range closed again and the area cleared, when either open fails; a null
// stream fails.
bool OpenSupportFilter(HostStream* stream, uint64_t start, uint64_t end, VwInstance* instance);

// Opens the support filter over bytes the filter holds itself (a value it
// gathered from a chain of blocks), runs it as RunSupportFilter does and
// closes it; nothing happens when it cannot be opened.
void RunSupportFilterOverBytes(const uint8_t* bytes, uint32_t byteCount, VwInstance* instance);

// Runs the support filter that OpenSupportFilter opened over a reader of the
// range: its first and second entry points, FASwitchFilterContext, the
// routines restored from the copy, its fifth entry point; then closes it,
// releases the reader and closes the range, and clears the nested area.
// rangeBytes is the length the range was asked for (end - start), which
// the reader's buffer need not exceed: a note of a few hundred bytes gets
// no reader of the host's full buffer size. Without memory for the reader
// (reported with 30) the filter is closed unrun. Entry points the host
// handed out as null are not called.
void RunSupportFilter(VwInstance* instance, uint64_t rangeBytes);
