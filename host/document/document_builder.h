// host/document (libplandocument): the document the filter's output describes.
// The document builder: a sink of the filter's output that builds the
// document it describes: the properties (everything before the first
// section, which it hands to a property decoder), then each section's name,
// field catalogue and records, the embedded objects the filter frames, and
// a warning for every abort the filter and every cut the host's support
// filter reports. Each record value is shown as the type of its field asks
// (host/document/value_presentation.h).
//
// An embedded object is framed by an SOOpenBlock and SOCloseBlock of
// kBlockEmbeddedObject, after an SODescribeObject and an SOEmitObjectRef of
// its number in groups 0 and 1. What comes inside the block is the
// object's: the builder keeps its size and none of its content, and the
// section and field that were open around it go on as if it had not come.
//
// The builder hands the document on as it comes, to a DocumentConsumer:
// the properties when the first section opens, each record as it ends, each
// embedded object when its block closes, each section when it ends, the
// warnings last. A consumer that writes the document out as it comes keeps
// no more than one record; without one, the builder keeps the whole
// Document itself.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/document/document.h"
#include "host/document/property_block_decoder.h"
#include "host/document/value_presentation.h"
#include "host/engine/output_sink.h"

namespace planhost {

// The document in the order it comes: Properties once, then for each
// section OpenSection, its records and CloseSection, then End once. A
// section's name and catalogue are complete from its first record on; the
// section passed with each record and at its end has no records of its own.
// Object, once per embedded object, may come anywhere between Properties
// and End: the filter frames its objects after the summary section's last
// record, before that section is closed.
class DocumentConsumer {
 public:
  virtual ~DocumentConsumer() = default;
  virtual void Properties(std::vector<Property> properties) = 0;
  virtual void OpenSection() = 0;
  // values: one per field of the catalogue at least; the consumer may take them.
  virtual void Record(const Section& section, std::vector<FieldValue>& values) = 0;
  virtual void CloseSection(const Section& section) = 0;
  virtual void Object(const EmbeddedObject& object) = 0;
  virtual void End(std::vector<Warning> warnings) = 0;
};

// A consumer that hands everything on to another as it comes: the base of
// those that look at the document on its way, each overriding what it
// looks at.
class RelayingConsumer : public DocumentConsumer {
 public:
  explicit RelayingConsumer(DocumentConsumer& next) : next_(next) {}
  void Properties(std::vector<Property> properties) override { next_.Properties(std::move(properties)); }
  void OpenSection() override { next_.OpenSection(); }
  void Record(const Section& section, std::vector<FieldValue>& values) override { next_.Record(section, values); }
  void CloseSection(const Section& section) override { next_.CloseSection(section); }
  void Object(const EmbeddedObject& object) override { next_.Object(object); }
  void End(std::vector<Warning> warnings) override { next_.End(std::move(warnings)); }

 protected:
  DocumentConsumer& next_;
};

// A consumer that keeps the whole document.
class DocumentCollector : public DocumentConsumer {
 public:
  void Properties(std::vector<Property> properties) override;
  void OpenSection() override;
  void Record(const Section& section, std::vector<FieldValue>& values) override;
  void CloseSection(const Section& section) override;
  void Object(const EmbeddedObject& object) override;
  void End(std::vector<Warning> warnings) override;

  Document document;
};

// ASCII text that grows a byte at a time, without a call per byte.
class AsciiRun {
 public:
  void Push(char c) {
    if (size_ == bytes_.size()) Grow();
    bytes_[size_++] = c;
  }
  std::string_view View() const { return {bytes_.data(), size_}; }
  void clear() { size_ = 0; }

 private:
  void Grow();  // out of line: Push stays small enough to inline
  std::string bytes_;  // its first size_ bytes are the text
  size_t size_ = 0;
};

class DocumentBuilder : public OutputSink {
 public:
  // Hands the document to consumer, or keeps it (Result) when it is null.
  explicit DocumentBuilder(DocumentConsumer* consumer = nullptr)
      : consumer_(consumer != nullptr ? consumer : &collector_) {}
  DocumentBuilder(const DocumentBuilder&) = delete;
  DocumentBuilder& operator=(const DocumentBuilder&) = delete;

  void EmitCode(uint16_t character) override;
  void EmitControl(uint32_t code) override;
  void SignalEnd(uint16_t kind, uint16_t zero, uint16_t answer) override;
  void EmitFieldValue(const FieldValueCell* cell) override;
  void OpenCatalogue() override;
  void CloseCatalogue() override;
  void OpenSection(uint32_t a, uint32_t b, uint32_t c) override;
  void Abort(uint32_t code) override;
  void AbortAfterReading(uint32_t code, std::string_view lastStream) override;
  void OpenBlock(uint32_t tagKind, uint32_t tagId, bool hasData) override;
  void CloseBlock(uint32_t tagKind, uint32_t tagId) override;
  void RegisterText(std::u16string_view units, uint32_t charset, uint32_t unitCount, uint32_t stringId) override;
  void ApplyFormat(uint32_t a, uint32_t b, uint32_t formatId) override;
  void EmitTypedValue(uint32_t kind, uint32_t zero, const PointedBytes& value) override;
  void EmitObjectRef(uint32_t zero, uint32_t objectId, uint32_t objectNumber) override;
  void DescribeObject(uint32_t attribute, uint32_t objectNumber, const PointedBytes& record) override;
  void SelectCharset(uint32_t charset) override;
  void EmitWordText(uint32_t wordId) override;
  void AssignAttribute(uint32_t attribute, uint32_t value, uint32_t word3, uint32_t word4) override;
  void DeclareFieldName(uint32_t kind, uint32_t stringId, uint32_t one) override;
  void DeclareFieldType(const FieldTypeDescriptor& descriptor) override;
  void NameSection(uint32_t stringId, uint32_t one) override;
  void NextField() override;
  void AnnounceProperty(uint32_t tag, uint32_t b, uint32_t c) override;
  void EmitRun(std::u16string_view units, uint32_t count, uint32_t charset) override;
  void LeaseTextBuffer(uint32_t capacity, bool granted) override;
  void ReturnTextBuffer(uint32_t unitsWritten, uint32_t charset, std::u16string_view units) override;
  void ToggleAttribute(uint32_t a, uint32_t b, uint32_t on, uint32_t d) override;
  void NestedContent(uint64_t byteCount) override;
  void NestedWarning(std::string_view message) override;
  // A warning of the host's own (a damaged container), handed on with the
  // filter's at the end.
  void AddWarning(Warning warning);

  // The document has been read: ends the open section and hands on what
  // is still owed (the properties of a document without sections, an object
  // whose block never closed, the warnings). Nothing comes after it.
  void Finish();

  // The document so far, properties included, of a builder that keeps it;
  // an object is in it once handed on.
  const Document& Result();

  // The type code that a field's three descriptor words stand for: the
  // lowest of the codes that share them (a text field's 4 and 5 give 5);
  // 5 for words no code gives.
  static uint32_t TypeCodeOfDescriptor(uint32_t word1, uint32_t word2, uint32_t word3);

 private:
  // Object: inside an embedded object's block, whatever place it came in.
  enum class Place { Properties, SectionHead, Catalogue, Records, Object };

  // Before the first section every call is the property decoder's.
  bool InProperties() const { return place_ == Place::Properties; }
  bool InRecords() const { return place_ == Place::Records; }
  bool InObject() const { return place_ == Place::Object; }
  // The text and charset registered under a string id; null for an id never given.
  const std::pair<std::u16string, uint32_t>* Registered(uint32_t stringId) const;
  void AppendText(std::u16string_view units, uint32_t charset);
  void AppendUnit(char16_t unit, uint32_t charset);
  void StartPiece(uint32_t charset);
  void WidenPiece();
  void DecodePiece();
  bool ReadsAsciiAsItself(uint32_t charset);
  FieldValue& NextRecordValue();
  void EndField();
  void EndRecord();
  void HandOnProperties();
  void CloseSection();
  void BeginObject(uint32_t number, std::optional<uint32_t> attribute);
  void LeaveObjectBlock();
  void HandOnObject();
  Warning AbortWarning(uint32_t code, std::string_view lastStream) const;

  DocumentCollector collector_;
  DocumentConsumer* consumer_;
  PropertyBlockDecoder properties_;
  bool propertiesHandedOn_ = false;
  bool finished_ = false;
  Place place_ = Place::Properties;
  uint32_t charset_ = kCharsetUtf16;
  std::map<uint32_t, std::pair<std::u16string, uint32_t>> registered_;  // string id → text, charset
  // The open section's name and catalogue (never its records), and how
  // each of its fields shows its values.
  Section section_;
  std::vector<const TypePresentation*> presentations_;
  bool sectionOpen_ = false;
  // The open section has had its end break.
  bool sectionEnded_ = false;
  // Which field of the open section holds a row's unique id, and that id of
  // the last record handed on that had one, for the warnings.
  std::optional<size_t> uniqueIdField_;
  std::optional<std::string> lastUniqueId_;
  std::vector<Warning> warnings_;
  // The message of the last warning when an abort gave it, and how many
  // aborts it stands for (0 when another kind of warning came last).
  std::string lastAbortMessage_;
  uint64_t abortRepeats_ = 0;
  // The field being emitted, and the record it belongs to. The field's text
  // comes in pieces of one charset each: the pieces before the last are
  // decoded into fieldDecoded_; the last is kept in pieceAscii_ as long as
  // its units are ASCII, in pieceUnits_ from its first other unit on.
  bool fieldHasText_ = false;
  std::string fieldDecoded_;
  AsciiRun pieceAscii_;
  std::u16string pieceUnits_;
  bool pieceWide_ = false;
  uint32_t pieceCharset_ = 0;
  // The charset last asked about, and whether it reads ASCII as itself.
  uint32_t asciiCharset_ = 0;
  bool asciiCharsetKnown_ = false;
  bool asciiReadsAsItself_ = false;
  bool fieldHasCell_ = false;
  FieldValueCell fieldCell_{};
  // The values of the record so far: its first recordValues_ slots. The
  // slots are kept from record to record, so that their texts keep their room.
  std::vector<FieldValue> record_;
  size_t recordValues_ = 0;
  // The Julian day that the current section's days count from; 0 until the
  // section declares one.
  uint32_t dateBase_ = 0;
  // The embedded object being framed, from its description, reference or
  // block on, until it is handed on; whether its reference has come; the
  // blocks open inside it, its own included, and the place they came in.
  std::optional<EmbeddedObject> object_;
  bool objectReferenced_ = false;
  uint32_t objectBlocks_ = 0;
  Place placeAroundObject_ = Place::Records;
  // The id of the object framed last: the next one's id is this plus its number.
  uint32_t lastObjectId_ = kEmbeddedObjectIdBase;
};

}  // namespace planhost
