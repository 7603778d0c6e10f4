// Opening and closing one document, and the section calls between them.
#pragma once

#include <cstdint>

#include "filter/host_interface.h"

struct VwInstance;

// VwStreamOpen status codes.
inline constexpr uint16_t kOpenOk = 0;
inline constexpr uint16_t kOpenPropertiesUnreadable = 9;
inline constexpr uint16_t kOpenPasswordProtected = 11;
inline constexpr uint16_t kOpenNotAPlanFile = 12;
inline constexpr uint16_t kOpenGenerationMismatch = 14;

inline constexpr uint32_t kFileInformationKind = 122;

uint16_t OpenDocument(HostStream* document, uint16_t fileId, VwFileInformation* fileInformation,
                      VwInstance* instance);
// Releases whatever the document holds; safe on a partly opened instance.
void CloseDocument(VwInstance* instance);
