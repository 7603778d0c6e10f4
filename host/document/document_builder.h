// host/document (libplandocument): the document the filter's output describes.
// The document builder: consumes the filter's output routine calls and
// builds the Document they describe: the properties (everything before the
// first section), then each section's name, field catalogue and records,
// and a warning for every abort the filter reports.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/document/document.h"
#include "host/engine/output_host.h"
#include "host/document/property_block_decoder.h"

namespace planhost {

class DocumentBuilder : public OutputListener {
 public:
  void OnOutputCall(const OutputCall& call) override;
  // The document so far, properties included.
  const Document& Result();

  // The type code that a field's three descriptor words stand for: the
  // lowest of the codes that share them (a text field's 4 and 5 give 5);
  // 5 for words no code gives.
  static uint32_t TypeCodeOfDescriptor(uint32_t word1, uint32_t word2, uint32_t word3);

 private:
  enum class Place { Properties, SectionHead, Catalogue, Records };

  struct TextPiece {
    std::u16string units;
    uint32_t charset;
  };

  void OnSectionCall(const OutputCall& call);
  void AppendText(const std::u16string& units, uint32_t charset);
  void EndField();
  void EndRecord();
  Section* CurrentSection() { return document_.sections.empty() ? nullptr : &document_.sections.back(); }

  Document document_;
  PropertyBlockDecoder properties_;
  Place place_ = Place::Properties;
  uint32_t charset_ = 0x14b00000;
  std::map<uint32_t, std::pair<std::u16string, uint32_t>> registered_;  // string id → text, charset
  // The field being emitted, and the record it belongs to.
  std::vector<TextPiece> fieldText_;
  bool fieldHasNumber_ = false;
  double fieldNumber_ = 0;
  std::vector<FieldValue> record_;
};

}  // namespace planhost
