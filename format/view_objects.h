// The embedded documents of a plan's view storage ("CV_iew"), each handed
// to the host's support filter once per document and framed as an embedded
// object of the output.
//
// The view "VarMeta" lists the view's values in the generation's item form
// (VarMetaForm); an item of type 20 (12-byte items) or key 768 (the 2000
// generation's 8-byte items) is a view object value. At its offset in the
// view "Var2Data" the value holds its u32 byte count, the u32 lengths of
// nine embedded documents (0: absent), then the documents back to back.
// Documents 0-2 form group 0, 3-5 group 1, 6-8 group 2.
#pragma once

#include <cstdint>

struct VwInstance;

inline constexpr uint16_t kViewObjectItemType = 20;  // 12-byte items
inline constexpr uint16_t kViewObjectItemKey = 768;  // 8-byte items

struct ViewObjectValueLayout {
  uint32_t documentLengths;  // from the value's offset: nine u32 lengths
  uint32_t firstDocument;    // the documents, in the order of their lengths
  uint32_t documentCount;
  uint32_t documentsPerGroup;
};
inline constexpr ViewObjectValueLayout kViewObjectValue{4, 40, 9, 3};

// Emits the documents of every view object value of the view "VarMeta",
// reading no more items than the stream holds. Nothing in a generation
// without variable items.
void PutViewObjects(VwInstance* instance);
// The documents of the value at offset of the view "Var2Data", then the
// UTF-16 charset again. A value whose lengths lie past the end of the stream
// is damaged (reported with 9) and gives no document.
void PutViewObjectValue(uint32_t offset, VwInstance* instance);
// One document: its group (0 to 2) and its byte range in the view
// "Var2Data", handed to the host as it is. The object number advances
// whatever happens; the id only when the document opens.
void PutEmbeddedDocument(uint32_t group, uint64_t start, uint32_t length, VwInstance* instance);
