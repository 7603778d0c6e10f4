// Opening and closing one document, and the section calls between them.
#pragma once

#include <cstdint>

#include "planfilter/host_interface.h"

struct VwInstance;

uint16_t OpenDocument(HostStream* document, uint16_t fileId, VwFileInformation* fileInformation,
                      VwInstance* instance);
// Releases whatever the document holds; safe on a partly opened instance.
void CloseDocument(VwInstance* instance);
