// What kind of resource a row is: a work, cost or material resource, and
// whether it is of the alternate kind, whose values are kept apart from the
// schedule's. The resource and assignment writers both show fields by these
// tests, from the row's "Fixed2Meta" kind flags and its fixed record's kind
// byte; the legacy reader leaves both at 0, so its rows are work resources.
#pragma once

#include <cstdint>

#include "planfilter/generation_traits.h"

// kindFlags: a non-work resource with this bit is a cost resource, one
// without it a material resource.
inline constexpr uint8_t kResourceCostFlag = 0x10;

// kindFlags: the alternate kind. The 2013 layout of the resource entries
// moved the bit up by one.
inline constexpr uint8_t kResourceAlternateFlag = 0x20;
inline constexpr uint8_t kResourceAlternateFlag2013 = 0x40;

constexpr uint8_t ResourceAlternateFlag(const GenerationTraits& generation) {
  return generation.resourceLayout == ResourceFixedLayout::kProject2013 ? kResourceAlternateFlag2013
                                                                        : kResourceAlternateFlag;
}

struct ResourceKind {
  bool alternate;
  bool costFlag;  // kResourceCostFlag, whatever the resource's kind
  bool work;      // nonWorkKind is 0
  bool cost;
  bool material;
};

constexpr ResourceKind ResourceKindOf(bool alternate, bool costFlag, bool nonWork) {
  return {alternate, costFlag, !nonWork, nonWork && costFlag, nonWork && !costFlag};
}

constexpr ResourceKind ResourceKindOf(const GenerationTraits& generation, uint8_t kindFlags, uint16_t nonWorkKind) {
  return ResourceKindOf((kindFlags & ResourceAlternateFlag(generation)) != 0, (kindFlags & kResourceCostFlag) != 0,
                        nonWorkKind != 0);
}

// What the kind fields of both writers read: "Work", "Cost" or "Material".
constexpr const char* ResourceKindName(const ResourceKind& kind) {
  return kind.cost ? "Cost" : kind.material ? "Material" : "Work";
}
