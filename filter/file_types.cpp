/*
 * Resolves a document's generation traits; a fileId lookup is not stored back.
 */
#include "filter/file_types.h"

#include "filter/vw_instance.h"

const GenerationTraits& DocumentGeneration(const DocumentInfo& document) {
  return document.generation != nullptr ? *document.generation : GenerationTraitsOf(document.fileId);
}
