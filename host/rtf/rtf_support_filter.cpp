#include "host/rtf/rtf_support_filter.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/engine/output_host.h"
#include "host/engine/support_filters.h"
#include "host/rtf/rtf_text.h"

namespace planhost {
namespace {

constexpr int32_t kEntryDone = 0;
constexpr int32_t kEntryRefused = -1;
constexpr uint32_t kMostUnitsPerRun = 256;  // what one SOEmitRun carries at most
constexpr uint32_t kReadChunkBytes = 64 * 1024;

const NestedFilterContext* ContextOf(void* nestedInstance) {
  return static_cast<const NestedFilterContext*>(nestedInstance);
}

// The routine the filter lent for an id, cast back to its shape; null when
// the slot is empty.
template <typename Fn>
Fn LentRoutine(const NestedFilterContext& context, uint16_t id) {
  const int16_t slot = SlotOfRoutineId(id);
  if (slot == kNoSlot || context.routines[slot] == nullptr) return nullptr;
  return reinterpret_cast<Fn>(context.routines[slot]);
}

// The size of the range: its end, found by seeking there.
std::optional<uint64_t> RangeSize(HostStream* range) {
  if (range->seek64 != nullptr && range->tell64 != nullptr) {
    int64_t end = 0;
    if (range->seek64(range, kHostSeekEnd, 0) == 0 && range->tell64(range, &end) == 0 && end >= 0)
      return static_cast<uint64_t>(end);
  }
  uint32_t end = 0;
  if (range->seek != nullptr && range->tell != nullptr && range->seek(range, kHostSeekEnd, 0) == 0 &&
      range->tell(range, &end) == 0)
    return end;
  return std::nullopt;
}

// Room for one read of a range, kept for the thread's life and never
// cleared: a note of a few hundred bytes costs no zeroed chunk.
uint8_t* ReadChunk() {
  thread_local const std::unique_ptr<uint8_t[]> chunk = std::make_unique_for_overwrite<uint8_t[]>(kReadChunkBytes);
  return chunk.get();
}

// The range from its start (or from where it is, when it cannot seek: a
// range opens at its start), at most kMaxSupportContentBytes of it.
std::vector<uint8_t> ReadRange(HostStream* range, std::optional<uint64_t> size) {
  std::vector<uint8_t> bytes;
  if (range->seek64 != nullptr) {
    range->seek64(range, kHostSeekStart, 0);
  } else if (range->seek != nullptr) {
    range->seek(range, kHostSeekStart, 0);
  }
  if (range->read == nullptr) return bytes;
  bytes.reserve(static_cast<size_t>(std::min(size.value_or(kReadChunkBytes), kMaxSupportContentBytes)));
  uint8_t* const chunk = ReadChunk();
  while (bytes.size() < kMaxSupportContentBytes) {
    const auto want =
        static_cast<uint32_t>(std::min<uint64_t>(kReadChunkBytes, kMaxSupportContentBytes - bytes.size()));
    uint32_t got = 0;
    if (range->read(range, chunk, want, &got) != 0) got = 0;
    got = std::min(got, want);
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

// The content read by the first entry point for the second, on this thread;
// the fifth lets it go.
struct HeldContent {
  HostStream* range = nullptr;
  uint64_t size = 0;  // of the whole range
  std::vector<uint8_t> bytes;
};
thread_local HeldContent held;

void LetGo() {
  held.range = nullptr;
  held.size = 0;
  std::vector<uint8_t>().swap(held.bytes);
}

// The text as UTF-16 runs, none splitting a surrogate pair; without
// SOEmitRun, unit by unit after selecting UTF-16.
void EmitText(const NestedFilterContext& context, const std::u16string& text) {
  const SoUserWord u1 = context.userWord1, u2 = context.userWord2;
  if (const auto emitRun = LentRoutine<SOEmitRunFn>(context, kSOEmitRun)) {
    size_t at = 0;
    while (at < text.size()) {
      size_t count = std::min<size_t>(kMostUnitsPerRun, text.size() - at);
      if (count > 1 && at + count < text.size() && text[at + count - 1] >= 0xD800 && text[at + count - 1] <= 0xDBFF)
        --count;
      emitRun(reinterpret_cast<const uint16_t*>(text.data() + at), static_cast<uint32_t>(count), kCharsetUtf16,
              u1, u2);
      at += count;
    }
    return;
  }
  const auto emitCode = LentRoutine<SOEmitCodeFn>(context, kSOEmitCode);
  if (emitCode == nullptr) return;
  if (const auto selectCharset = LentRoutine<SOSelectCharsetFn>(context, kSOSelectCharset))
    selectCharset(kCharsetUtf16, u1, u2);
  for (const char16_t unit : text) emitCode(unit, u1, u2);
}

// Entry 1: the content is read, and the host learns how big it is before
// anything of it.
int32_t OpenContent(uint32_t, void* nestedInstance) {
  LetGo();
  HostStream* range = SupportRangeOfThisThread();
  if (nestedInstance == nullptr || range == nullptr) return kEntryRefused;
  const NestedFilterContext& context = *ContextOf(nestedInstance);
  const std::optional<uint64_t> size = RangeSize(range);
  held.bytes = ReadRange(range, size);
  held.size = size.value_or(held.bytes.size());
  held.range = range;
  ReportNestedContent(context.userWord1, context.userWord2, held.size);
  return kEntryDone;
}

// Entry 2: the content's text, into the current field.
int32_t EmitContent(uint32_t, void* nestedInstance) {
  HostStream* range = SupportRangeOfThisThread();
  if (nestedInstance == nullptr || range == nullptr || range != held.range) return kEntryRefused;
  const NestedFilterContext& context = *ContextOf(nestedInstance);
  const RtfText text = ConvertRtfToText(held.bytes);
  if (!text.isRtf) return kEntryDone;  // another kind of embedded document: no text of it
  if (held.size > held.bytes.size())
    ReportNestedWarning(context.userWord1, context.userWord2,
                        "RTF content of " + std::to_string(held.size) + " bytes read to its first " +
                            std::to_string(held.bytes.size()));
  for (const std::string& warning : text.warnings)
    ReportNestedWarning(context.userWord1, context.userWord2, warning);
  EmitText(context, text.text);
  return kEntryDone;
}

// Entry 5: the content is let go.
int32_t CloseContent(uint32_t, void*) {
  LetGo();
  return kEntryDone;
}

int32_t NotOffered(uint32_t, void*) { return kEntryRefused; }

}  // namespace

SupportFilterRoutines RtfSupportFilterRoutines() {
  SupportFilterRoutines routines{};
  for (SupportFilterEntry& entry : routines.entry) entry = &NotOffered;
  routines.entry[kSupportFilterEntryOpen] = &OpenContent;
  routines.entry[kSupportFilterEntryRun] = &EmitContent;
  routines.entry[kSupportFilterEntryClose] = &CloseContent;
  return routines;
}

}  // namespace planhost
