#include "host/document/document_builder.h"


#include "host/document/charset_text.h"
#include "host/document/value_presentation.h"
#include "host/engine/word_strings.h"

namespace planhost {
namespace {

// The type of a value beyond its section's catalogue: none.
constexpr uint32_t kNoFieldType = ~0u;

std::string AbortMessage(uint32_t code) {
  switch (code) {
    case kAbortDamagedData: return "damaged data";
    case kAbortOutOfMemory: return "out of memory";
    default: return "the filter stopped with code " + std::to_string(code);
  }
}

// A row's unique id as a warning names it: a number as an integer, a text
// as it is; none for an empty value.
std::optional<std::string> UniqueIdText(const FieldValue& value) {
  switch (value.kind) {
    case FieldValue::Kind::Number:
    case FieldValue::Kind::Quantity:
      if (value.number >= 0 && value.number < 18446744073709551616.0 && value.number == static_cast<double>(static_cast<uint64_t>(value.number)))
        return std::to_string(static_cast<uint64_t>(value.number));
      return std::to_string(value.number);
    case FieldValue::Kind::Text:
    case FieldValue::Kind::DateTime: return value.text;
    case FieldValue::Kind::Empty: break;
  }
  return std::nullopt;
}

// The group of an embedded document, by the attribute it is described with
// (an attribute the filter does not give reads as the first group's); the
// third group's documents are not described.
uint32_t GroupOfObject(std::optional<uint32_t> attribute) {
  if (!attribute) return 2;
  return *attribute == kObjectAttributeGroup1 ? 1 : 0;
}

}  // namespace

void AsciiRun::Grow() { bytes_.resize(bytes_.empty() ? 64 : 2 * bytes_.size()); }

uint32_t DocumentBuilder::TypeCodeOfDescriptor(uint32_t word1, uint32_t word2, uint32_t word3) {
  // The lowest code that gives these words in either format; text is 5.
  const FieldTypeDescriptor words{word1, word2, word3};
  if (words == FieldTypeDescriptorOf(kFieldTypeText, true)) return kFieldTypeText;
  for (uint8_t code = 0; code < kFieldTypeCodeCount; ++code)
    for (bool blockTable : {true, false})
      if (FieldTypeDescriptorOf(code, blockTable) == words) return code;
  return kFieldTypeText;
}

void DocumentCollector::Properties(std::vector<Property> properties) { document.properties = std::move(properties); }

void DocumentCollector::OpenSection() { document.sections.emplace_back(); }

void DocumentCollector::Record(const Section&, std::vector<FieldValue>& values) {
  if (!document.sections.empty()) document.sections.back().records.push_back(std::move(values));
}

void DocumentCollector::CloseSection(const Section& section) {
  if (document.sections.empty()) return;
  document.sections.back().name = section.name;
  document.sections.back().fields = section.fields;
}

void DocumentCollector::Object(const EmbeddedObject& object) { document.objects.push_back(object); }

void DocumentCollector::End(std::vector<Warning> warnings) { document.warnings = std::move(warnings); }

const Document& DocumentBuilder::Result() {
  // What the collector has not been handed yet is the builder's own.
  Document& document = collector_.document;
  if (!propertiesHandedOn_) document.properties = properties_.Properties();
  if (sectionOpen_ && !document.sections.empty()) {
    document.sections.back().name = section_.name;
    document.sections.back().fields = section_.fields;
  }
  if (!finished_) document.warnings = warnings_;
  return document;
}

void DocumentBuilder::Finish() {
  if (finished_) return;
  HandOnProperties();
  LeaveObjectBlock();
  CloseSection();
  finished_ = true;
  consumer_->End(std::move(warnings_));
}

void DocumentBuilder::HandOnProperties() {
  if (propertiesHandedOn_) return;
  propertiesHandedOn_ = true;
  consumer_->Properties(properties_.Properties());
}

// A record that has not ended when its section does is not the section's.
void DocumentBuilder::CloseSection() {
  if (!sectionOpen_) return;
  sectionOpen_ = false;
  consumer_->CloseSection(section_);
}

const std::pair<std::u16string, uint32_t>* DocumentBuilder::Registered(uint32_t stringId) const {
  const auto it = registered_.find(stringId);
  return it != registered_.end() ? &it->second : nullptr;
}

// Aborts and registered texts count wherever they come; a section begins
// wherever one is opened.
void DocumentBuilder::Abort(uint32_t code) { AbortAfterReading(code, {}); }

// The same damage met again at the same place (rows lost one after the
// other before any is written) is one warning that says how often.
void DocumentBuilder::AbortAfterReading(uint32_t code, std::string_view lastStream) {
  if (finished_) return;
  Warning warning = AbortWarning(code, lastStream);
  if (!warnings_.empty() && abortRepeats_ != 0 && warning.message == lastAbortMessage_) {
    ++abortRepeats_;
    warnings_.back().message = lastAbortMessage_ + " (" + std::to_string(abortRepeats_) + " times)";
    return;
  }
  lastAbortMessage_ = warning.message;
  abortRepeats_ = 1;
  warnings_.push_back(std::move(warning));
}

Warning DocumentBuilder::AbortWarning(uint32_t code, std::string_view lastStream) const {
  Warning warning;
  warning.code = code;
  warning.stream = std::string(lastStream);
  std::string& message = warning.message = AbortMessage(code);
  if (sectionOpen_) {
    warning.section = section_.name;
    // The record being written names its row once its unique id has come;
    // before that, and between records, the row written last is the place.
    std::optional<std::string> current;
    if (!sectionEnded_ && uniqueIdField_ && *uniqueIdField_ < recordValues_)
      current = UniqueIdText(record_[*uniqueIdField_]);
    warning.uniqueId = current ? current : lastUniqueId_;
    if (sectionEnded_) {
      message += " after the section \"" + section_.name + "\"";
      if (lastUniqueId_) message += " (its last row has unique id " + *lastUniqueId_ + ")";
    } else {
      message += " in the section \"" + section_.name + "\"";
      if (current) message += ", in the row with unique id " + *current;
      else if (lastUniqueId_) message += ", after the row with unique id " + *lastUniqueId_;
      else if (place_ == Place::Records) message += ", before its first row";
      else message += ", while it was declared";
    }
  } else {
    message += " before the first section";
  }
  if (!warning.stream.empty()) message += ", stream \"" + warning.stream + "\" read last";
  // One line, whatever the names the file gave.
  for (char& c : message)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return warning;
}

void DocumentBuilder::RegisterText(std::u16string_view units, uint32_t charset, uint32_t, uint32_t stringId) {
  registered_[stringId] = {std::u16string(units), charset};
}

void DocumentBuilder::OpenSection(uint32_t, uint32_t, uint32_t) {
  if (finished_) return;
  HandOnProperties();
  LeaveObjectBlock();  // a section is never an object's
  CloseSection();
  place_ = Place::SectionHead;
  section_ = Section{};
  sectionEnded_ = false;
  uniqueIdField_.reset();
  lastUniqueId_.reset();
  presentations_.clear();
  sectionOpen_ = true;
  consumer_->OpenSection();
  fieldHasText_ = false;
  fieldDecoded_.clear();
  pieceAscii_.clear();
  pieceUnits_.clear();
  pieceWide_ = false;
  fieldHasCell_ = false;
  recordValues_ = 0;
  dateBase_ = 0;
}

void DocumentBuilder::SelectCharset(uint32_t charset) {
  charset_ = charset;
  if (InProperties()) properties_.SelectCharset(charset);
}

// What builds the sections.

void DocumentBuilder::NameSection(uint32_t stringId, uint32_t one) {
  if (InProperties()) return properties_.NameSection(stringId, one);
  if (InObject()) return;
  if (const auto* text = Registered(stringId)) section_.name = DecodeText(text->first, text->second);
}

void DocumentBuilder::OpenCatalogue() {
  if (InProperties()) return properties_.OpenCatalogue();
  if (InObject()) return;
  place_ = Place::Catalogue;
}

void DocumentBuilder::CloseCatalogue() {
  if (InProperties()) return properties_.CloseCatalogue();
  if (InObject()) return;
  place_ = Place::Records;
  const std::string uniqueId = DecodeText(std::u16string(WordString(kWordUniqueIdHeading)), kCharsetUtf16);
  for (size_t f = 0; f < section_.fields.size() && !uniqueIdField_; ++f)
    if (section_.fields[f].name == uniqueId) uniqueIdField_ = f;
}

void DocumentBuilder::DeclareFieldName(uint32_t kind, uint32_t stringId, uint32_t one) {
  if (InProperties()) return properties_.DeclareFieldName(kind, stringId, one);
  if (place_ != Place::Catalogue) return;
  FieldDefinition field;
  if (const auto* text = Registered(stringId)) field.name = DecodeText(text->first, text->second);
  field.valueType = ValueTypeOfField(field.name, field.typeCode);
  presentations_.push_back(&PresentationOfType(field.typeCode));
  section_.fields.push_back(std::move(field));
}

void DocumentBuilder::DeclareFieldType(const FieldTypeDescriptor& descriptor) {
  if (InProperties()) return properties_.DeclareFieldType(descriptor);
  if (place_ != Place::Catalogue || section_.fields.empty()) return;
  FieldDefinition& field = section_.fields.back();
  field.descriptor[0] = descriptor.word1;
  field.descriptor[1] = descriptor.word2;
  field.descriptor[2] = descriptor.word3;
  field.typeCode = TypeCodeOfDescriptor(descriptor.word1, descriptor.word2, descriptor.word3);
  field.valueType = ValueTypeOfField(field.name, field.typeCode);
  // Words that differ from the block-table words of their code are the
  // legacy format's own.
  const bool legacyWords = field.typeCode < kFieldTypeCodeCount &&
                           descriptor != FieldTypeDescriptorOf(static_cast<uint8_t>(field.typeCode), true);
  presentations_.back() = &PresentationOfType(field.typeCode, legacyWords);
}

void DocumentBuilder::EmitCode(uint16_t character) {
  // The usual character: ASCII, in the charset of the piece it continues.
  if (InRecords() && character < 0x80 && !pieceWide_) {
    if (!fieldHasText_) {
      // The field's first unit starts its first piece.
      fieldHasText_ = true;
      pieceCharset_ = charset_;
      return pieceAscii_.Push(static_cast<char>(character));
    }
    if (pieceCharset_ == charset_) return pieceAscii_.Push(static_cast<char>(character));
  }
  if (InProperties()) return properties_.EmitCode(character);
  if (InRecords()) AppendUnit(static_cast<char16_t>(character), charset_);
}

void DocumentBuilder::EmitRun(std::u16string_view units, uint32_t count, uint32_t charset) {
  if (InProperties()) return properties_.EmitRun(units, count, charset);
  if (InRecords()) AppendText(units, charset);
}

void DocumentBuilder::ReturnTextBuffer(uint32_t unitsWritten, uint32_t charset, std::u16string_view units) {
  if (InProperties()) return properties_.ReturnTextBuffer(unitsWritten, charset, units);
  if (InRecords()) AppendText(units, charset);
}

void DocumentBuilder::EmitWordText(uint32_t wordId) {
  if (InProperties()) return properties_.EmitWordText(wordId);
  if (InRecords()) AppendText(WordString(wordId), kCharsetUtf16);
}

void DocumentBuilder::EmitFieldValue(const FieldValueCell* cell) {
  if (InProperties()) return properties_.EmitFieldValue(cell);
  if (!InRecords() || cell == nullptr) return;
  // What the cell holds is known when the field ends: its type says.
  fieldCell_ = *cell;
  fieldHasCell_ = true;
}

void DocumentBuilder::EmitControl(uint32_t code) {
  if (InProperties()) return properties_.EmitControl(code);
  if (InRecords() && code == kControlEndOfField) EndField();
}

void DocumentBuilder::SignalEnd(uint16_t kind, uint16_t zero, uint16_t answer) {
  if (InProperties()) return properties_.SignalEnd(kind, zero, answer);
  if (InObject()) return;
  if (kind == kBreakRecord) EndRecord();
  if (kind == kBreakSection || kind == kBreakDocument) {
    EndRecord();
    place_ = Place::Records;
    sectionEnded_ = true;
  }
}

// The embedded objects. Inside an object's block the place is Object,
// where the calls that build sections and fields do nothing; its blocks
// nest, and the last one closed ends it.

void DocumentBuilder::DescribeObject(uint32_t attribute, uint32_t objectNumber, const PointedBytes& record) {
  if (InProperties()) return properties_.DescribeObject(attribute, objectNumber, record);
  if (InObject() || finished_) return;
  BeginObject(objectNumber, attribute);
}

void DocumentBuilder::EmitObjectRef(uint32_t zero, uint32_t objectId, uint32_t objectNumber) {
  if (InProperties()) return properties_.EmitObjectRef(zero, objectId, objectNumber);
  if (InObject() || finished_) return;
  // The reference of the object just described; another is an object of its own.
  if (!object_ || objectReferenced_ || object_->number != objectNumber) BeginObject(objectNumber, std::nullopt);
  object_->id = objectId;
  objectReferenced_ = true;
  lastObjectId_ = objectId;
}

void DocumentBuilder::OpenBlock(uint32_t tagKind, uint32_t tagId, bool hasData) {
  if (InProperties()) return properties_.OpenBlock(tagKind, tagId, hasData);
  if (InObject()) {
    ++objectBlocks_;
    return;
  }
  if (tagKind != kBlockEmbeddedObject || finished_) return;
  if (!object_ || (objectReferenced_ && object_->id != tagId)) {
    // Neither described nor referenced: a document of the third group,
    // whose number is what its id added to the id before it.
    BeginObject(tagId - lastObjectId_, std::nullopt);
  }
  object_->id = tagId;
  lastObjectId_ = tagId;
  objectBlocks_ = 1;
  placeAroundObject_ = place_;
  place_ = Place::Object;
}

void DocumentBuilder::CloseBlock(uint32_t tagKind, uint32_t tagId) {
  if (InProperties()) return properties_.CloseBlock(tagKind, tagId);
  if (InObject() && --objectBlocks_ == 0) LeaveObjectBlock();
}

// The size of an object's content is what the support filter running
// straight inside its block tells first. A size told inside a field (the
// notes), or inside a block of the object's content, is no object's.
void DocumentBuilder::NestedContent(uint64_t byteCount) {
  if (InObject() && objectBlocks_ == 1 && !object_->bytes) object_->bytes = byteCount;
}

void DocumentBuilder::NestedWarning(std::string_view message) {
  if (finished_) return;
  Warning warning;
  warning.code = kWarningNestedContent;
  warning.message = std::string(message);
  warnings_.push_back(std::move(warning));
  abortRepeats_ = 0;
}

void DocumentBuilder::AddWarning(Warning warning) {
  if (!finished_) warnings_.push_back(std::move(warning));
}

// A new object hands on the one before it, whose block (if any) has closed.
void DocumentBuilder::BeginObject(uint32_t number, std::optional<uint32_t> attribute) {
  HandOnObject();
  object_.emplace();
  object_->number = number;
  object_->group = GroupOfObject(attribute);
  object_->attribute = attribute;
  objectReferenced_ = false;
}

// The object's block ends: the calls go back to the place around it, and
// the object is complete.
void DocumentBuilder::LeaveObjectBlock() {
  if (InObject()) {
    place_ = placeAroundObject_;
    objectBlocks_ = 0;
  }
  HandOnObject();
}

void DocumentBuilder::HandOnObject() {
  if (!object_) return;
  consumer_->Object(*object_);
  object_.reset();
  objectReferenced_ = false;
}

// Calls that only the property decoder reads.

void DocumentBuilder::ApplyFormat(uint32_t a, uint32_t b, uint32_t formatId) {
  if (InProperties()) properties_.ApplyFormat(a, b, formatId);
}
void DocumentBuilder::EmitTypedValue(uint32_t kind, uint32_t zero, const PointedBytes& value) {
  if (InProperties()) properties_.EmitTypedValue(kind, zero, value);
}
void DocumentBuilder::AssignAttribute(uint32_t attribute, uint32_t value, uint32_t word3, uint32_t word4) {
  if (InProperties()) return properties_.AssignAttribute(attribute, value, word3, word4);
  if (attribute == kAttributeDateBase && !InObject()) dateBase_ = value;
}
void DocumentBuilder::NextField() {
  if (InProperties()) properties_.NextField();
}
void DocumentBuilder::AnnounceProperty(uint32_t tag, uint32_t b, uint32_t c) {
  if (InProperties()) properties_.AnnounceProperty(tag, b, c);
}
void DocumentBuilder::LeaseTextBuffer(uint32_t capacity, bool granted) {
  if (InProperties()) properties_.LeaseTextBuffer(capacity, granted);
}
void DocumentBuilder::ToggleAttribute(uint32_t a, uint32_t b, uint32_t on, uint32_t d) {
  if (InProperties()) properties_.ToggleAttribute(a, b, on, d);
}

// Units of one charset make one piece, decoded when the charset changes or
// the field ends.
void DocumentBuilder::StartPiece(uint32_t charset) {
  if (fieldHasText_) {
    if (pieceCharset_ == charset) return;
    DecodePiece();
  }
  fieldHasText_ = true;
  pieceCharset_ = charset;
}

// From the piece's first unit that is not ASCII on, it is kept as units.
void DocumentBuilder::WidenPiece() {
  if (pieceWide_) return;
  pieceWide_ = true;
  const std::string_view ascii = pieceAscii_.View();
  pieceUnits_.assign(ascii.begin(), ascii.end());
  pieceAscii_.clear();
}

bool DocumentBuilder::ReadsAsciiAsItself(uint32_t charset) {
  if (!asciiCharsetKnown_ || asciiCharset_ != charset) {
    asciiCharset_ = charset;
    asciiCharsetKnown_ = true;
    asciiReadsAsItself_ = planhost::ReadsAsciiAsItself(charset);
  }
  return asciiReadsAsItself_;
}

void DocumentBuilder::DecodePiece() {
  if (!pieceWide_ && ReadsAsciiAsItself(pieceCharset_)) {
    fieldDecoded_ += pieceAscii_.View();
  } else {
    WidenPiece();
    fieldDecoded_ += DecodeText(pieceUnits_, pieceCharset_);
  }
  pieceAscii_.clear();
  pieceUnits_.clear();
  pieceWide_ = false;
}

void DocumentBuilder::AppendText(std::u16string_view units, uint32_t charset) {
  StartPiece(charset);
  if (!pieceWide_) {
    bool ascii = true;
    for (char16_t unit : units) ascii = ascii && unit < 0x80;
    if (ascii) {
      for (char16_t unit : units) pieceAscii_.Push(static_cast<char>(unit));
      return;
    }
    WidenPiece();
  }
  pieceUnits_.append(units);
}

void DocumentBuilder::AppendUnit(char16_t unit, uint32_t charset) {
  StartPiece(charset);
  if (!pieceWide_ && unit < 0x80) return pieceAscii_.Push(static_cast<char>(unit));
  WidenPiece();
  pieceUnits_.push_back(unit);
}

// The record's next value, in a slot of the record before it where there is
// one: its text keeps the room it had.
FieldValue& DocumentBuilder::NextRecordValue() {
  if (recordValues_ == record_.size()) {
    ++recordValues_;
    return record_.emplace_back();
  }
  FieldValue& value = record_[recordValues_++];
  value.kind = FieldValue::Kind::Empty;
  value.text.clear();
  value.number = 0;
  value.single = false;
  return value;
}

void DocumentBuilder::EndField() {
  // The usual field is one piece of ASCII that reads as itself: its text
  // is the piece's.
  std::string_view text;
  if (fieldHasText_ && fieldDecoded_.empty() && !pieceWide_ && ReadsAsciiAsItself(pieceCharset_)) {
    text = pieceAscii_.View();
  } else {
    if (fieldHasText_) DecodePiece();
    text = fieldDecoded_;
  }
  FieldValue& value = NextRecordValue();
  if (fieldHasCell_) {
    // The text written after a typed value is its unit.
    const size_t index = recordValues_ - 1;
    const TypePresentation& type =
        index < presentations_.size() ? *presentations_[index] : PresentationOfType(kNoFieldType);
    PresentCell(type, fieldCell_, text, dateBase_, value);
  } else if (fieldHasText_) {
    value.kind = FieldValue::Kind::Text;
    value.text.assign(text);
  }
  fieldHasText_ = false;
  fieldDecoded_.clear();
  pieceAscii_.clear();
  fieldHasCell_ = false;
}

void DocumentBuilder::EndRecord() {
  if (fieldHasText_ || fieldHasCell_) EndField();
  if (recordValues_ == 0) return;
  if (!sectionOpen_) {
    recordValues_ = 0;
    return;
  }
  // One value per field of the catalogue, in its order.
  while (recordValues_ < section_.fields.size()) NextRecordValue();
  record_.resize(recordValues_);
  recordValues_ = 0;
  // An empty row (a gap in the numbering) names no row: the place stays
  // after the last row that has a unique id.
  if (uniqueIdField_)
    if (std::optional<std::string> uniqueId = UniqueIdText(record_[*uniqueIdField_])) lastUniqueId_ = std::move(uniqueId);
  consumer_->Record(section_, record_);
}

}  // namespace planhost
