// host/document (libplandocument): the document the filter's output describes.
// Decodes the filter's property output (value-format definitions and tagged
// property blocks, all before the first section) into named properties.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/document/document.h"
#include "host/engine/output_host.h"

namespace planhost {

// The name a standard property goes by, from its host property number; empty
// for a number that names none.
std::string PropertyNameOfHostNumber(uint32_t hostNumber);

class PropertyBlockDecoder {
 public:
  // Feeds one output call made before the first section.
  void OnCall(const OutputCall& call);
  // The properties decoded so far, in the order the filter emitted them.
  const std::vector<Property>& Properties() const { return properties_; }

 private:
  void AddText(const std::u16string& units);
  void AddValue(PropertyValue::Kind kind, double number, std::string text);
  void FinishProperty();

  std::vector<Property> properties_;
  uint32_t charset_ = 0;         // as last selected
  uint32_t dateBase_ = 2305814;  // Julian day of day 0
  uint32_t format_ = 0;          // as last applied
  int formatDepth_ = 0;          // inside a value-format definition
  bool inProperty_ = false;
  bool inName_ = false;
  Property current_;
  std::u16string name_;
  // Text of the open property, split at vector separators.
  std::vector<std::string> items_;
  bool hasText_ = false;
  bool hasSeparator_ = false;
};

}  // namespace planhost
