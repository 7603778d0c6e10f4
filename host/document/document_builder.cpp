#include "host/document/document_builder.h"

#include <array>
#include <cstring>

#include "host/document/charset_text.h"
#include "host/engine/word_strings.h"

namespace planhost {
namespace {


std::string AbortMessage(uint32_t code) {
  switch (code) {
    case kAbortDamagedData: return "damaged data";
    case kAbortOutOfMemory: return "out of memory";
    default: return "the filter stopped with code " + std::to_string(code);
  }
}

}  // namespace

uint32_t DocumentBuilder::TypeCodeOfDescriptor(uint32_t word1, uint32_t word2, uint32_t word3) {
  // The lowest code that gives these words in either format; text is 5.
  const FieldTypeDescriptor words{word1, word2, word3};
  if (words == FieldTypeDescriptorOf(kFieldTypeText, true)) return kFieldTypeText;
  for (uint8_t code = 0; code < kFieldTypeCodeCount; ++code)
    for (bool blockTable : {true, false})
      if (FieldTypeDescriptorOf(code, blockTable) == words) return code;
  return kFieldTypeText;
}

const Document& DocumentBuilder::Result() {
  document_.properties = properties_.Properties();
  return document_;
}

void DocumentBuilder::OnOutputCall(const OutputCall& call) {
  if (call.id == kSOAbort) {
    const uint32_t code = static_cast<uint32_t>(call.args[0]);
    document_.warnings.push_back({code, AbortMessage(code)});
    return;
  }
  if (call.id == kSORegisterText) {
    registered_[static_cast<uint32_t>(call.result)] = {call.text, static_cast<uint32_t>(call.args[0])};
    return;
  }
  if (call.id == kSOSelectCharset) charset_ = static_cast<uint32_t>(call.args[0]);
  if (call.id == kSOOpenSection) {
    place_ = Place::SectionHead;
    document_.sections.emplace_back();
    fieldText_.clear();
    fieldHasNumber_ = false;
    record_.clear();
    return;
  }
  if (place_ == Place::Properties) {
    properties_.OnCall(call);
    return;
  }
  OnSectionCall(call);
}

void DocumentBuilder::OnSectionCall(const OutputCall& call) {
  Section* section = CurrentSection();
  switch (call.id) {
    case kSONameSection: {
      const auto it = registered_.find(static_cast<uint32_t>(call.args[0]));
      if (it != registered_.end()) section->name = DecodeText(it->second.first, it->second.second);
      break;
    }
    case kSOOpenCatalogue: place_ = Place::Catalogue; break;
    case kSOCloseCatalogue: place_ = Place::Records; break;
    case kSODeclareFieldName:
      if (place_ == Place::Catalogue) {
        FieldDefinition field;
        const auto it = registered_.find(static_cast<uint32_t>(call.args[1]));
        if (it != registered_.end()) field.name = DecodeText(it->second.first, it->second.second);
        section->fields.push_back(std::move(field));
      }
      break;
    case kSODeclareFieldType:
      if (place_ == Place::Catalogue && !section->fields.empty()) {
        FieldDefinition& field = section->fields.back();
        for (int i = 0; i < 3; ++i) field.descriptor[i] = static_cast<uint32_t>(call.args[i]);
        field.typeCode = TypeCodeOfDescriptor(field.descriptor[0], field.descriptor[1], field.descriptor[2]);
      }
      break;
    case kSOEmitCode:
      if (place_ == Place::Records) AppendText(std::u16string(1, static_cast<char16_t>(call.args[0])), charset_);
      break;
    case kSOEmitRun:
      if (place_ == Place::Records) AppendText(call.text, static_cast<uint32_t>(call.args[1]));
      break;
    case kSOReturnTextBuffer:
      if (place_ == Place::Records) AppendText(call.text, static_cast<uint32_t>(call.args[1]));
      break;
    case kSOEmitWordText:
      if (place_ == Place::Records) {
        const std::u16string_view text = WordString(static_cast<uint32_t>(call.args[0]));
        AppendText(std::u16string(text), kCharsetUtf16);
      }
      break;
    case kSOEmitFieldValue:
      if (place_ == Place::Records && call.data.size() >= sizeof(double)) {
        std::memcpy(&fieldNumber_, call.data.data(), sizeof(double));
        fieldHasNumber_ = true;
      }
      break;
    case kSOEmitControl:
      if (place_ == Place::Records && call.args[0] == kControlEndOfField) EndField();
      break;
    case kSOSignalEnd:
      if (call.args[0] == kBreakRecord) EndRecord();
      if (call.args[0] == kBreakSection || call.args[0] == kBreakDocument) {
        EndRecord();
        place_ = Place::Records;
      }
      break;
    default: break;
  }
}

void DocumentBuilder::AppendText(const std::u16string& units, uint32_t charset) {
  if (!fieldText_.empty() && fieldText_.back().charset == charset) {
    fieldText_.back().units += units;
    return;
  }
  fieldText_.push_back({units, charset});
}

void DocumentBuilder::EndField() {
  FieldValue value;
  if (!fieldText_.empty()) {
    value.kind = FieldValue::Kind::Text;
    for (const TextPiece& piece : fieldText_) value.text += DecodeText(piece.units, piece.charset);
  } else if (fieldHasNumber_) {
    value.kind = FieldValue::Kind::Number;
    value.number = fieldNumber_;
  }
  record_.push_back(std::move(value));
  fieldText_.clear();
  fieldHasNumber_ = false;
}

void DocumentBuilder::EndRecord() {
  if (!fieldText_.empty() || fieldHasNumber_) EndField();
  if (record_.empty()) return;
  Section* section = CurrentSection();
  if (section != nullptr) {
    // One value per field of the catalogue, in its order.
    if (record_.size() < section->fields.size()) record_.resize(section->fields.size());
    section->records.push_back(std::move(record_));
  }
  record_.clear();
}

}  // namespace planhost
