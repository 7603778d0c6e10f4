// The storages and streams of a plan file, by generation: opened once when
// the document opens, each kept in its own slot of the instance, closed in
// a fixed order when it closes. An empty slot is an absent table.
#pragma once

#include <cstdint>

#include "planfilter/host_interface.h"

struct BufferedStream;
struct GenerationTraits;
struct StreamSlot;
struct VwInstance;

// Opens the generation's plan storage, its table storages and its view
// storage: 0, 12 when the document is no compound document or lacks its plan
// storage, 14 when it holds the plan storage of the next generation instead.
uint16_t OpenStorages(const GenerationTraits& generation, HostStream* document, VwInstance* instance);
// Opens every stream of the generation and the two property-set streams.
void OpenStreams(HostStream* document, VwInstance* instance);
// 12 when the parent is null or the host refuses, else 0 with the slot filled.
uint16_t OpenOneStream(HostStream* parent, const char16_t* name, StreamSlot* slot, VwInstance* instance);

// Releases the reader, closes the stream, empties the slot.
void CloseStreamSlot(StreamSlot* slot);
// Closes the storage, empties the slot.
void CloseStorageSlot(HostStream** slot);
// Releases every stream and storage in closing order.
void CloseStoragesAndStreams(VwInstance* instance);

// The length of the reader's stream, asked of the host (seek to the end and
// tell); 0 when the host cannot tell. The reader's own position is kept.
uint32_t StreamLength(BufferedStream* reader);
// Positions the reader at the end of its stream and returns that position.
uint32_t MoveReaderToEnd(BufferedStream* reader);
