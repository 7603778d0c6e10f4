// The document builder: consumes the filter's output routine calls and
// builds the Document they describe.
#pragma once

#include <cstdint>
#include <string>

#include "host/document.h"
#include "host/output_recorder.h"
#include "host/property_blocks.h"

namespace planhost {

class DocumentBuilder : public OutputListener {
 public:
  void OnOutputCall(const OutputCall& call) override;
  Document& Result() { return document_; }

 private:
  Document document_;
  PropertyBlockDecoder properties_;
};

}  // namespace planhost
