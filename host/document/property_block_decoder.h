// host/document (libplandocument): the document the filter's output describes.
// Decodes the filter's property output (value-format definitions and tagged
// property blocks, all before the first section) into named properties. It
// is a sink of the calls made before the first section.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/document/document.h"
#include "host/engine/output_sink.h"

namespace planhost {

// The name a standard property goes by, from its host property number; empty
// for a number that names none.
std::string PropertyNameOfHostNumber(uint32_t hostNumber);

class PropertyBlockDecoder : public OutputSink {
 public:
  void SelectCharset(uint32_t charset) override;
  void AssignAttribute(uint32_t attribute, uint32_t value, uint32_t word3, uint32_t word4) override;
  void ApplyFormat(uint32_t a, uint32_t b, uint32_t formatId) override;
  void OpenBlock(uint32_t tagKind, uint32_t tagId, bool hasData) override;
  void CloseBlock(uint32_t tagKind, uint32_t tagId) override;
  void EmitRun(std::u16string_view units, uint32_t count, uint32_t charset) override;
  void ReturnTextBuffer(uint32_t unitsWritten, uint32_t charset, std::u16string_view units) override;
  void EmitWordText(uint32_t wordId) override;
  void EmitTypedValue(uint32_t kind, uint32_t zero, const PointedBytes& value) override;

  // The properties decoded so far, in the order the filter emitted them.
  const std::vector<Property>& Properties() const { return properties_; }

 private:
  // Inside a value format's definition: its contents describe how values
  // look, not a value.
  bool InFormat() const { return formatDepth_ > 0; }
  void AddText(std::u16string_view units);
  void AddValue(PropertyValue::Kind kind, double number, std::string text);
  void FinishProperty();

  std::vector<Property> properties_;
  uint32_t charset_ = 0;         // as last selected
  uint32_t dateBase_ = kDateBaseProperties;  // Julian day of day 0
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
