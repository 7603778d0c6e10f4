/*
 * Supplies the C functions the filter calls to deliver its output, and passes each call on to the
 * sinks of one OutputHost. A routine finds its host from the two user words, turns raw pointers
 * into views, copies or flags, and calls the matching OutputSink method on each sink. Where the
 * host keeps state or gives an answer (breaks, aborts, string ids, text buffer leases), the host
 * acts first and the sinks then hear the outcome. The kRoutines table pairs each function with its
 * id, and the driver installs the routines from it.
 */
#include "host/engine/output_host.h"

#include <array>
#include <cstring>
#include <string_view>

namespace planhost {
namespace {

// Units and ReturnTextBuffer reinterpret 16-bit units as char16_t, so a count of one must be a
// count of the other.
static_assert(sizeof(char16_t) == sizeof(uint16_t));

// Hands one decoded call to each sink of the host, in order.
template <typename Call>
void ToSinks(const OutputHost& host, const Call& call) {
  // Sinks() is a view of the host's vector, so a sink must not add another sink from inside a
  // call: growth could move the elements being walked.
  for (OutputSink* sink : host.Sinks()) call(*sink);
}

// The same for a routine that needs nothing else of its host.
template <typename Call>
void Send(SoUserWord u1, SoUserWord u2, const Call& call) {
  // The host is const here and a call without one is dropped. Routines that change the host or
  // return an answer look it up themselves.
  if (const OutputHost* host = OutputHost::FromUserWords(u1, u2)) ToSinks(*host, call);
}

// The filter's units, which stay valid for the length of the call.
std::u16string_view Units(const uint16_t* units, uint32_t count) {
  // A null pointer gives an empty view whatever the count. RegisterText and EmitRun pass the count
  // separately, so for null with count 5 a sink sees empty text and 5.
  if (units == nullptr) return {};
  return {reinterpret_cast<const char16_t*>(units), count};
}

void EmitCode(uint16_t character, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, [&](OutputSink& sink) { sink.EmitCode(character); });
}

void EmitControl(uint32_t code, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, [&](OutputSink& sink) { sink.EmitControl(code); });
}

// The break is counted and answered once, before the sinks run, so they all see the same answer
// that goes back to the filter. With no host the answer is 0, which asks for no stop.
uint16_t SignalEnd(uint16_t kind, uint16_t zero, SoUserWord u1, SoUserWord u2) {
  OutputHost* host = OutputHost::FromUserWords(u1, u2);
  if (host == nullptr) return 0;
  const uint16_t answer = host->AnswerBreak(kind);
  ToSinks(*host, [&](OutputSink& sink) { sink.SignalEnd(kind, zero, answer); });
  return answer;
}

void EmitFieldValue(const void* value, SoUserWord u1, SoUserWord u2) {
  const OutputHost* host = OutputHost::FromUserWords(u1, u2);
  if (host == nullptr) return;
  FieldValueCell cell{};
  // A non-null value must have cell.size() readable bytes, but needs no alignment. The sinks get a
  // pointer to this local cell, so one that keeps the value has to copy it.
  if (value != nullptr) std::memcpy(cell.data(), value, cell.size());
  ToSinks(*host, [&](OutputSink& sink) { sink.EmitFieldValue(value != nullptr ? &cell : nullptr); });
}

void OpenCatalogue(SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, [](OutputSink& sink) { sink.OpenCatalogue(); });
}

void CloseCatalogue(SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, [](OutputSink& sink) { sink.CloseCatalogue(); });
}

void OpenSection(uint32_t a, uint32_t b, uint32_t c, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, [&](OutputSink& sink) { sink.OpenSection(a, b, c); });
}

void Abort(uint32_t code, SoUserWord u1, SoUserWord u2) {
  OutputHost* host = OutputHost::FromUserWords(u1, u2);
  if (host == nullptr) return;
  host->CountAbort();
  // Asked once and held in a local string, so the view each sink receives stays valid until the
  // last one returns.
  const std::string lastStream = host->LastStream();
  ToSinks(*host, [&](OutputSink& sink) { sink.AbortAfterReading(code, lastStream); });
}

void OpenBlock(uint32_t tagKind, uint32_t tagId, const void* data, SoUserWord u1, SoUserWord u2) {
  // The data pointer itself goes no further; sinks learn just whether there was one.
  Send(u1, u2, [&](OutputSink& sink) { sink.OpenBlock(tagKind, tagId, data != nullptr); });
}

void CloseBlock(uint32_t tagKind, uint32_t tagId, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, [&](OutputSink& sink) { sink.CloseBlock(tagKind, tagId); });
}

// String ids count up from 1 per host.
void RegisterText(const uint16_t* units, uint32_t charset, uint32_t unitCount, uint32_t* stringId, SoUserWord u1,
                  SoUserWord u2) {
  OutputHost* host = OutputHost::FromUserWords(u1, u2);
  if (host == nullptr) return;
  // The id is used up even when stringId is null. The filter and the sinks get the same number,
  // which is how later calls that carry a string id can be matched to this text.
  const uint32_t id = host->NextStringId();
  const std::u16string_view text = Units(units, unitCount);
  ToSinks(*host, [&](OutputSink& sink) { sink.RegisterText(text, charset, unitCount, id); });
  if (stringId != nullptr) *stringId = id;
}

void ApplyFormat(uint32_t a, uint32_t b, uint32_t formatId, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, [&](OutputSink& sink) { sink.ApplyFormat(a, b, formatId); });
}

void EmitTypedValue(uint32_t kind, uint32_t zero, const void* value, SoUserWord u1, SoUserWord u2) {
  const OutputHost* host = OutputHost::FromUserWords(u1, u2);
  if (host == nullptr) return;
  std::array<uint8_t, 8> bytes{};
  PointedBytes copied;
  if (value != nullptr) {
    // The kind decides how many bytes may be read from value. For a kind that is neither integer
    // nor double nothing is read, and the sinks get zero bytes.
    const size_t size = kind == kTypedValueInteger ? 4 : kind == kTypedValueDouble ? 8 : 0;
    std::memcpy(bytes.data(), value, size);
    copied = std::span<const uint8_t>(bytes.data(), size);
  }
  ToSinks(*host, [&](OutputSink& sink) { sink.EmitTypedValue(kind, zero, copied); });
}

void EmitObjectRef(uint32_t zero, uint32_t objectId, uint32_t objectNumber, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, [&](OutputSink& sink) { sink.EmitObjectRef(zero, objectId, objectNumber); });
}

// The record's first 32-bit word is its size.
void DescribeObject(uint32_t attribute, uint32_t objectNumber, const void* record, SoUserWord u1, SoUserWord u2) {
  const OutputHost* host = OutputHost::FromUserWords(u1, u2);
  if (host == nullptr) return;
  std::array<uint8_t, OutputHost::kMaxObjectRecordBytes> bytes{};
  PointedBytes copied;
  if (record != nullptr) {
    uint32_t size = 0;
    std::memcpy(&size, record, sizeof size);
    // The stated size is clamped to what the local array holds and to no less than the size word
    // itself: 0 becomes 4, and 200 becomes 84. The copied size word keeps the filter's figure, so
    // a sink should go by the length of the bytes it is given.
    if (size < sizeof size) size = sizeof size;
    if (size > OutputHost::kMaxObjectRecordBytes) size = OutputHost::kMaxObjectRecordBytes;
    std::memcpy(bytes.data(), record, size);
    copied = std::span<const uint8_t>(bytes.data(), size);
  }
  ToSinks(*host, [&](OutputSink& sink) { sink.DescribeObject(attribute, objectNumber, copied); });
}

void SelectCharset(uint32_t charset, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, [&](OutputSink& sink) { sink.SelectCharset(charset); });
}

void EmitWordText(uint32_t wordId, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, [&](OutputSink& sink) { sink.EmitWordText(wordId); });
}

void AssignAttribute(uint32_t attribute, uint32_t value, uint32_t w3, uint32_t w4, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, [&](OutputSink& sink) { sink.AssignAttribute(attribute, value, w3, w4); });
}

void DeclareFieldName(uint32_t kind, uint32_t stringId, uint32_t one, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, [&](OutputSink& sink) { sink.DeclareFieldName(kind, stringId, one); });
}

void DeclareFieldType(uint32_t w1, uint32_t w2, uint32_t w3, SoUserWord u1, SoUserWord u2) {
  const FieldTypeDescriptor descriptor{w1, w2, w3};
  Send(u1, u2, [&](OutputSink& sink) { sink.DeclareFieldType(descriptor); });
}

void NameSection(uint32_t stringId, uint32_t one, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, [&](OutputSink& sink) { sink.NameSection(stringId, one); });
}

void NextField(SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, [](OutputSink& sink) { sink.NextField(); });
}

void AnnounceProperty(uint32_t tag, uint32_t b, uint32_t c, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, [&](OutputSink& sink) { sink.AnnounceProperty(tag, b, c); });
}

void EmitRun(const uint16_t* units, uint32_t count, uint32_t charset, SoUserWord u1, SoUserWord u2) {
  const std::u16string_view text = Units(units, count);
  Send(u1, u2, [&](OutputSink& sink) { sink.EmitRun(text, count, charset); });
}

void LeaseTextBuffer(uint16_t** buffer, uint32_t capacity, SoUserWord u1, SoUserWord u2) {
  if (buffer == nullptr) return;
  *buffer = nullptr;  // refused unless this host grants it
  OutputHost* host = OutputHost::FromUserWords(u1, u2);
  if (host == nullptr) return;
  *buffer = host->LeaseTextBuffer(capacity);
  const bool granted = *buffer != nullptr;
  // Refusals are reported too, with granted false.
  ToSinks(*host, [&](OutputSink& sink) { sink.LeaseTextBuffer(capacity, granted); });
}

void ReturnTextBuffer(uint32_t unitsWritten, uint32_t charset, SoUserWord u1, SoUserWord u2) {
  OutputHost* host = OutputHost::FromUserWords(u1, u2);
  if (host == nullptr) return;
  // The text is cut to the lease, while unitsWritten goes to the sinks as the filter gave it, so
  // the two can differ. With no lease open the text is empty, and the sinks are still called.
  const std::u16string text = host->ReturnTextBuffer(unitsWritten);
  ToSinks(*host, [&](OutputSink& sink) { sink.ReturnTextBuffer(unitsWritten, charset, text); });
}

void ToggleAttribute(uint32_t a, uint32_t b, uint32_t on, uint32_t d, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, [&](OutputSink& sink) { sink.ToggleAttribute(a, b, on, d); });
}

// Naming Fn explicitly in the table makes the compiler check each function against the interface's
// type before the cast hides its signature. A mismatch then fails to build instead of corrupting
// arguments at run time.
template <typename Fn>
SoRoutine AsRoutine(Fn fn) {
  return reinterpret_cast<SoRoutine>(fn);
}

// The driver installs exactly these entries, so a new routine reaches the filter only once it has
// a row here. The names also label the trace.
const InstalledRoutine kRoutines[] = {
    {kSOEmitCode, "SOEmitCode", AsRoutine<SOEmitCodeFn>(&EmitCode)},
    {kSOEmitControl, "SOEmitControl", AsRoutine<SOEmitControlFn>(&EmitControl)},
    {kSOSignalEnd, "SOSignalEnd", AsRoutine<SOSignalEndFn>(&SignalEnd)},
    {kSOEmitFieldValue, "SOEmitFieldValue", AsRoutine<SOEmitFieldValueFn>(&EmitFieldValue)},
    {kSOOpenCatalogue, "SOOpenCatalogue", AsRoutine<SOOpenCatalogueFn>(&OpenCatalogue)},
    {kSOCloseCatalogue, "SOCloseCatalogue", AsRoutine<SOCloseCatalogueFn>(&CloseCatalogue)},
    {kSOOpenSection, "SOOpenSection", AsRoutine<SOOpenSectionFn>(&OpenSection)},
    {kSOAbort, "SOAbort", AsRoutine<SOAbortFn>(&Abort)},
    {kSOOpenBlock, "SOOpenBlock", AsRoutine<SOOpenBlockFn>(&OpenBlock)},
    {kSOCloseBlock, "SOCloseBlock", AsRoutine<SOCloseBlockFn>(&CloseBlock)},
    {kSORegisterText, "SORegisterText", AsRoutine<SORegisterTextFn>(&RegisterText)},
    {kSOApplyFormat, "SOApplyFormat", AsRoutine<SOApplyFormatFn>(&ApplyFormat)},
    {kSOEmitTypedValue, "SOEmitTypedValue", AsRoutine<SOEmitTypedValueFn>(&EmitTypedValue)},
    {kSOEmitObjectRef, "SOEmitObjectRef", AsRoutine<SOEmitObjectRefFn>(&EmitObjectRef)},
    {kSODescribeObject, "SODescribeObject", AsRoutine<SODescribeObjectFn>(&DescribeObject)},
    {kSOSelectCharset, "SOSelectCharset", AsRoutine<SOSelectCharsetFn>(&SelectCharset)},
    {kSOEmitWordText, "SOEmitWordText", AsRoutine<SOEmitWordTextFn>(&EmitWordText)},
    {kSOAssignAttribute, "SOAssignAttribute", AsRoutine<SOAssignAttributeFn>(&AssignAttribute)},
    {kSODeclareFieldName, "SODeclareFieldName", AsRoutine<SODeclareFieldNameFn>(&DeclareFieldName)},
    {kSODeclareFieldType, "SODeclareFieldType", AsRoutine<SODeclareFieldTypeFn>(&DeclareFieldType)},
    {kSONameSection, "SONameSection", AsRoutine<SONameSectionFn>(&NameSection)},
    {kSONextField, "SONextField", AsRoutine<SONextFieldFn>(&NextField)},
    {kSOAnnounceProperty, "SOAnnounceProperty", AsRoutine<SOAnnouncePropertyFn>(&AnnounceProperty)},
    {kSOEmitRun, "SOEmitRun", AsRoutine<SOEmitRunFn>(&EmitRun)},
    {kSOLeaseTextBuffer, "SOLeaseTextBuffer", AsRoutine<SOLeaseTextBufferFn>(&LeaseTextBuffer)},
    {kSOReturnTextBuffer, "SOReturnTextBuffer", AsRoutine<SOReturnTextBufferFn>(&ReturnTextBuffer)},
    {kSOToggleAttribute, "SOToggleAttribute", AsRoutine<SOToggleAttributeFn>(&ToggleAttribute)},
};

}  // namespace

std::span<const InstalledRoutine> OutputHost::Routines() { return kRoutines; }

// Returns null for an id that is not in the table, so callers must test before printing.
const char* OutputHost::RoutineName(uint16_t id) {
  for (const InstalledRoutine& r : kRoutines)
    if (r.id == id) return r.name;
  return nullptr;
}

void ReportNestedContent(SoUserWord userWord1, SoUserWord userWord2, uint64_t byteCount) {
  Send(userWord1, userWord2, [&](OutputSink& sink) { sink.NestedContent(byteCount); });
}

void ReportNestedWarning(SoUserWord userWord1, SoUserWord userWord2, std::string_view message) {
  Send(userWord1, userWord2, [&](OutputSink& sink) { sink.NestedWarning(message); });
}

// breaks_ rises for every kind, even one the switch does not know, because the driver judges
// progress by it. The record count is raised before the answer is asked for, so the first record
// is number 1. Only record breaks can be answered with a stop.
uint16_t OutputHost::AnswerBreak(uint16_t kind) {
  ++breaks_;
  switch (kind) {
    case kBreakRecord:
      ++recordBreaks_;
      return recordAnswer_ ? recordAnswer_(recordBreaks_) : 0;
    case kBreakSection: ++sectionBreaks_; return 0;
    case kBreakDocument: ++documentBreaks_; return 0;
    default: return 0;
  }
}

uint16_t* OutputHost::LeaseTextBuffer(uint32_t capacity) {
  // There is one buffer per host, so a new request ends the lease before it, even when the request
  // is then refused.
  leaseOpen_ = false;
  if (refuseTextBuffers_ || capacity > kMaxLeaseUnits) return nullptr;
  // A capacity of 0 still gets one element, so that the pointer is not null and the grant does not
  // look like a refusal. leaseCapacity_ stays 0, so no text comes back from it. The assign may
  // move the storage, which makes pointers from earlier leases invalid.
  leased_.assign(capacity == 0 ? 1 : capacity, 0);
  leaseCapacity_ = capacity;
  leaseOpen_ = true;
  return leased_.data();
}

std::u16string OutputHost::ReturnTextBuffer(uint32_t unitsWritten) {
  // A second return of the same lease, or one after a refusal, gives empty text.
  if (!leaseOpen_) return {};
  leaseOpen_ = false;
  // The filter's count is not taken beyond the lease: 300 units reported on a lease of 256 give
  // 256.
  const size_t count = unitsWritten < leaseCapacity_ ? unitsWritten : leaseCapacity_;
  return std::u16string(reinterpret_cast<const char16_t*>(leased_.data()), count);
}

}  // namespace planhost
