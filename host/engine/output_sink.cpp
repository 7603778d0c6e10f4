/*
 * Gives the OutputSink methods defaults that do nothing, so that a sink such as a trace or a
 * document builder overrides just the calls it needs. The exception is AbortAfterReading, which
 * forwards to Abort.
 */
#include "host/engine/output_sink.h"

namespace planhost {

// A sink hears only what it overrides.
void OutputSink::EmitCode(uint16_t) {}
void OutputSink::EmitControl(uint32_t) {}
void OutputSink::SignalEnd(uint16_t, uint16_t, uint16_t) {}
void OutputSink::EmitFieldValue(const FieldValueCell*) {}
void OutputSink::OpenCatalogue() {}
void OutputSink::CloseCatalogue() {}
void OutputSink::OpenSection(uint32_t, uint32_t, uint32_t) {}
void OutputSink::Abort(uint32_t) {}
// The abort routine calls this method, not Abort. A sink that overrides only Abort still hears the
// code through this default; one that overrides this method no longer gets Abort unless it calls
// it.
void OutputSink::AbortAfterReading(uint32_t code, std::string_view) { Abort(code); }
void OutputSink::OpenBlock(uint32_t, uint32_t, bool) {}
void OutputSink::CloseBlock(uint32_t, uint32_t) {}
void OutputSink::RegisterText(std::u16string_view, uint32_t, uint32_t, uint32_t) {}
void OutputSink::ApplyFormat(uint32_t, uint32_t, uint32_t) {}
void OutputSink::EmitTypedValue(uint32_t, uint32_t, const PointedBytes&) {}
void OutputSink::EmitObjectRef(uint32_t, uint32_t, uint32_t) {}
void OutputSink::DescribeObject(uint32_t, uint32_t, const PointedBytes&) {}
void OutputSink::NestedContent(uint64_t) {}
void OutputSink::NestedWarning(std::string_view) {}
void OutputSink::SelectCharset(uint32_t) {}
void OutputSink::EmitWordText(uint32_t) {}
void OutputSink::AssignAttribute(uint32_t, uint32_t, uint32_t, uint32_t) {}
void OutputSink::DeclareFieldName(uint32_t, uint32_t, uint32_t) {}
void OutputSink::DeclareFieldType(const FieldTypeDescriptor&) {}
void OutputSink::NameSection(uint32_t, uint32_t) {}
void OutputSink::NextField() {}
void OutputSink::AnnounceProperty(uint32_t, uint32_t, uint32_t) {}
void OutputSink::EmitRun(std::u16string_view, uint32_t, uint32_t) {}
void OutputSink::LeaseTextBuffer(uint32_t, bool) {}
// The text views a string that lives only for the call, so an override copies what it keeps.
void OutputSink::ReturnTextBuffer(uint32_t, uint32_t, std::u16string_view) {}
void OutputSink::ToggleAttribute(uint32_t, uint32_t, uint32_t, uint32_t) {}

}  // namespace planhost
