// Decodes the filter's property output (value-format definitions and tagged
// property blocks, all before the first section) into named properties.
#pragma once

#include <vector>

#include "host/document.h"
#include "host/output_recorder.h"

namespace planhost {

class PropertyBlockDecoder {
 public:
  // Feeds one output call made before the first section.
  void OnCall(const OutputCall& call);
  // The properties decoded so far, in the order the filter emitted them.
  const std::vector<Property>& Properties() const { return properties_; }

 private:
  std::vector<Property> properties_;
};

}  // namespace planhost
