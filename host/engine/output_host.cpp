#include "host/engine/output_host.h"

#include <cstring>

namespace planhost {
namespace {

OutputCall Call(uint16_t id, std::initializer_list<uint64_t> args) {
  OutputCall call;
  call.id = id;
  for (uint64_t a : args) call.args[call.argCount++] = a;
  return call;
}

void Send(SoUserWord u1, SoUserWord u2, const OutputCall& call) {
  if (OutputHost* host = OutputHost::FromUserWords(u1, u2)) host->Deliver(call);
}

void CopyBytes(OutputCall& call, const void* data, size_t size) {
  if (data == nullptr) {
    call.nullPointer = true;
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  call.data.assign(bytes, bytes + size);
}

void EmitCode(uint16_t character, SoUserWord u1, SoUserWord u2) { Send(u1, u2, Call(kSOEmitCode, {character})); }
void EmitControl(uint32_t code, SoUserWord u1, SoUserWord u2) { Send(u1, u2, Call(kSOEmitControl, {code})); }

uint16_t SignalEnd(uint16_t kind, uint16_t zero, SoUserWord u1, SoUserWord u2) {
  OutputHost* host = OutputHost::FromUserWords(u1, u2);
  if (host == nullptr) return 0;
  OutputCall call = Call(kSOSignalEnd, {kind, zero});
  call.hasResult = true;
  call.result = host->AnswerBreak(kind);
  host->Deliver(call);
  return static_cast<uint16_t>(call.result);
}

void EmitFieldValue(const void* value, SoUserWord u1, SoUserWord u2) {
  OutputCall call = Call(kSOEmitFieldValue, {});
  CopyBytes(call, value, OutputHost::kFieldValueBytes);
  Send(u1, u2, call);
}

void OpenCatalogue(SoUserWord u1, SoUserWord u2) { Send(u1, u2, Call(kSOOpenCatalogue, {})); }
void CloseCatalogue(SoUserWord u1, SoUserWord u2) { Send(u1, u2, Call(kSOCloseCatalogue, {})); }
void OpenSection(uint32_t a, uint32_t b, uint32_t c, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, Call(kSOOpenSection, {a, b, c}));
}

void Abort(uint32_t code, SoUserWord u1, SoUserWord u2) {
  if (OutputHost* host = OutputHost::FromUserWords(u1, u2)) {
    host->CountAbort();
    host->Deliver(Call(kSOAbort, {code}));
  }
}

void OpenBlock(uint32_t tagKind, uint32_t tagId, const void* data, SoUserWord u1, SoUserWord u2) {
  OutputCall call = Call(kSOOpenBlock, {tagKind, tagId});
  call.nullPointer = data == nullptr;
  Send(u1, u2, call);
}

void CloseBlock(uint32_t tagKind, uint32_t tagId, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, Call(kSOCloseBlock, {tagKind, tagId}));
}

// String ids count up from 1 per host.
void RegisterText(const uint16_t* units, uint32_t charset, uint32_t unitCount, uint32_t* stringId, SoUserWord u1,
                  SoUserWord u2) {
  OutputHost* host = OutputHost::FromUserWords(u1, u2);
  if (host == nullptr) return;
  OutputCall call = Call(kSORegisterText, {charset, unitCount});
  if (units != nullptr) call.text.assign(reinterpret_cast<const char16_t*>(units), unitCount);
  static_assert(sizeof(char16_t) == sizeof(uint16_t));
  call.hasResult = true;
  call.result = host->NextStringId();
  host->Deliver(call);
  if (stringId != nullptr) *stringId = static_cast<uint32_t>(call.result);
}

void ApplyFormat(uint32_t a, uint32_t b, uint32_t formatId, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, Call(kSOApplyFormat, {a, b, formatId}));
}

void EmitTypedValue(uint32_t kind, uint32_t zero, const void* value, SoUserWord u1, SoUserWord u2) {
  OutputCall call = Call(kSOEmitTypedValue, {kind, zero});
  CopyBytes(call, value, kind == 1 ? 4 : kind == 4 ? 8 : 0);
  Send(u1, u2, call);
}

void EmitObjectRef(uint32_t zero, uint32_t objectId, uint32_t objectNumber, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, Call(kSOEmitObjectRef, {zero, objectId, objectNumber}));
}

// The record's first 32-bit word is its size.
void DescribeObject(uint32_t attribute, uint32_t objectNumber, const void* record, SoUserWord u1, SoUserWord u2) {
  OutputCall call = Call(kSODescribeObject, {attribute, objectNumber});
  if (record != nullptr) {
    uint32_t size = 0;
    std::memcpy(&size, record, sizeof size);
    if (size < sizeof size) size = sizeof size;
    if (size > OutputHost::kMaxObjectRecordBytes) size = OutputHost::kMaxObjectRecordBytes;
    CopyBytes(call, record, size);
  } else {
    call.nullPointer = true;
  }
  Send(u1, u2, call);
}

void SelectCharset(uint32_t charset, SoUserWord u1, SoUserWord u2) { Send(u1, u2, Call(kSOSelectCharset, {charset})); }
void EmitWordText(uint32_t wordId, SoUserWord u1, SoUserWord u2) { Send(u1, u2, Call(kSOEmitWordText, {wordId})); }
void AssignAttribute(uint32_t attribute, uint32_t value, uint32_t w3, uint32_t w4, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, Call(kSOAssignAttribute, {attribute, value, w3, w4}));
}
void DeclareFieldName(uint32_t kind, uint32_t stringId, uint32_t one, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, Call(kSODeclareFieldName, {kind, stringId, one}));
}
void DeclareFieldType(uint32_t w1, uint32_t w2, uint32_t w3, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, Call(kSODeclareFieldType, {w1, w2, w3}));
}
void NameSection(uint32_t stringId, uint32_t one, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, Call(kSONameSection, {stringId, one}));
}
void NextField(SoUserWord u1, SoUserWord u2) { Send(u1, u2, Call(kSONextField, {})); }
void AnnounceProperty(uint32_t tag, uint32_t b, uint32_t c, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, Call(kSOAnnounceProperty, {tag, b, c}));
}

void EmitRun(const uint16_t* units, uint32_t count, uint32_t charset, SoUserWord u1, SoUserWord u2) {
  OutputCall call = Call(kSOEmitRun, {count, charset});
  if (units != nullptr) call.text.assign(reinterpret_cast<const char16_t*>(units), count);
  Send(u1, u2, call);
}

void LeaseTextBuffer(uint16_t** buffer, uint32_t capacity, SoUserWord u1, SoUserWord u2) {
  if (buffer == nullptr) return;
  *buffer = nullptr;  // refused unless this host grants it
  OutputHost* host = OutputHost::FromUserWords(u1, u2);
  if (host == nullptr) return;
  *buffer = host->LeaseTextBuffer(capacity);
  OutputCall call = Call(kSOLeaseTextBuffer, {capacity});
  call.hasResult = true;
  call.result = *buffer != nullptr ? 1 : 0;
  host->Deliver(call);
}

void ReturnTextBuffer(uint32_t unitsWritten, uint32_t charset, SoUserWord u1, SoUserWord u2) {
  OutputHost* host = OutputHost::FromUserWords(u1, u2);
  if (host == nullptr) return;
  OutputCall call = Call(kSOReturnTextBuffer, {unitsWritten, charset});
  call.text = host->ReturnTextBuffer(unitsWritten);
  host->Deliver(call);
}

void ToggleAttribute(uint32_t a, uint32_t b, uint32_t on, uint32_t d, SoUserWord u1, SoUserWord u2) {
  Send(u1, u2, Call(kSOToggleAttribute, {a, b, on, d}));
}

template <typename Fn>
SoRoutine AsRoutine(Fn fn) {
  return reinterpret_cast<SoRoutine>(fn);
}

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

const char* OutputHost::RoutineName(uint16_t id) {
  for (const InstalledRoutine& r : kRoutines)
    if (r.id == id) return r.name;
  return nullptr;
}

OutputHost* OutputHost::FromUserWords(SoUserWord userWord1, SoUserWord userWord2) {
  if (userWord2 != kUserWord2 || userWord1 == 0) return nullptr;
  return reinterpret_cast<OutputHost*>(userWord1);
}

void OutputHost::Deliver(const OutputCall& call) {
  for (OutputListener* listener : listeners_) listener->OnOutputCall(call);
}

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
  leaseOpen_ = false;
  if (refuseTextBuffers_ || capacity > kMaxLeaseUnits) return nullptr;
  leased_.assign(capacity == 0 ? 1 : capacity, 0);
  leaseCapacity_ = capacity;
  leaseOpen_ = true;
  return leased_.data();
}

std::u16string OutputHost::ReturnTextBuffer(uint32_t unitsWritten) {
  if (!leaseOpen_) return {};
  leaseOpen_ = false;
  const size_t count = unitsWritten < leaseCapacity_ ? unitsWritten : leaseCapacity_;
  return std::u16string(reinterpret_cast<const char16_t*>(leased_.data()), count);
}

}  // namespace planhost
