// The embedded documents of a plan's view storage ("CV_iew"), each handed
// to the host's support filter once per document and framed as an embedded
// object of the output.
#pragma once

#include <cstdint>

struct VwInstance;

// Emits the documents of every view object value of the view "VarMeta".
void PutViewObjects(VwInstance* instance);
// The documents of the value at offset of the view "Var2Data".
void PutViewObjectValue(uint32_t offset, VwInstance* instance);
// One document: its group (0 to 2) and its byte range in the view "Var2Data".
void PutEmbeddedDocument(uint32_t group, uint32_t start, uint32_t length, VwInstance* instance);
