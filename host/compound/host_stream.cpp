#include "host/compound/host_stream.h"

#include <gsf/gsf.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "host/compound/gsf_support.h"

namespace planhost {
namespace {

// What all handles of one document share.
struct DocumentContext {
  std::string path;
  HostStreamOptions options;
  std::vector<uint8_t> memory;  // the bytes of a document opened from memory
};

// A host handle. The operations come first, as the filter expects; each
// handle keeps its own position and seeks its input before every read, so
// handles over the same data never disturb one another.
struct GsfHostStream {
  HostStream ops;
  GsfInput* input = nullptr;    // the bytes of this handle
  GsfInfile* storage = nullptr; // set when the handle is a compound-document storage
  int64_t position = 0;
  std::shared_ptr<DocumentContext> context;
};

GsfHostStream* Self(HostStream* stream) { return reinterpret_cast<GsfHostStream*>(stream); }

int64_t SizeOf(GsfHostStream* s) { return s->input != nullptr ? static_cast<int64_t>(gsf_input_size(s->input)) : 0; }

std::atomic<int64_t> liveHandles{0};

int32_t Close(HostStream* stream) {
  GsfHostStream* s = Self(stream);
  --liveHandles;
  if (s->storage != nullptr) g_object_unref(s->storage);
  if (s->input != nullptr) g_object_unref(s->input);
  delete s;
  return 0;
}

int32_t Read(HostStream* stream, void* buffer, uint32_t count, uint32_t* countRead) {
  GsfHostStream* s = Self(stream);
  if (countRead == nullptr || buffer == nullptr) return -1;
  *countRead = 0;
  const int64_t size = SizeOf(s);
  if (s->position >= size || count == 0) return 0;
  const auto n = static_cast<size_t>(std::min<int64_t>(count, size - s->position));
  if (gsf_input_seek(s->input, s->position, G_SEEK_SET)) return -1;
  if (gsf_input_read(s->input, n, static_cast<guint8*>(buffer)) == nullptr) return -1;
  s->position += static_cast<int64_t>(n);
  *countRead = static_cast<uint32_t>(n);
  return 0;
}

int32_t Unused(HostStream*) { return -1; }

// Positions past the end are allowed, as on the system streams the interface
// comes from: reads there give nothing.
int32_t SeekTo(GsfHostStream* s, uint16_t origin, int64_t offset) {
  int64_t target;
  switch (origin) {
    case kHostSeekStart: target = offset; break;
    case kHostSeekCurrent: target = s->position + offset; break;
    case kHostSeekEnd: target = SizeOf(s) + offset; break;
    default: return -1;
  }
  if (target < 0) return -1;
  s->position = target;
  return 0;
}

int32_t Seek(HostStream* stream, uint16_t origin, uint32_t offset) {
  // From the start the offset is unsigned; relative to a position it is signed.
  const int64_t delta = origin == kHostSeekStart ? static_cast<int64_t>(offset)
                                                 : static_cast<int64_t>(static_cast<int32_t>(offset));
  return SeekTo(Self(stream), origin, delta);
}

int32_t Tell(HostStream* stream, uint32_t* position) {
  GsfHostStream* s = Self(stream);
  if (position == nullptr || s->position > static_cast<int64_t>(UINT32_MAX)) return -1;
  *position = static_cast<uint32_t>(s->position);
  return 0;
}

int32_t Seek64(HostStream* stream, uint16_t origin, int64_t offset) { return SeekTo(Self(stream), origin, offset); }

int32_t Tell64(HostStream* stream, int64_t* position) {
  if (position == nullptr) return -1;
  *position = Self(stream)->position;
  return 0;
}

int32_t GetInfo(HostStream* stream, uint32_t request, uint64_t) {
  GsfHostStream* s = Self(stream);
  switch (request) {
    case kHostInfoIsStorage: return s->storage != nullptr ? 0 : 1;
    case kHostInfoHas64BitPositions: return s->context->options.offer64BitPositions ? 0 : 1;
    default: return -1;
  }
}

int32_t Open(HostStream** opened, uint32_t type, void* request, uint32_t);

GsfHostStream* NewHandle(std::shared_ptr<DocumentContext> context, GsfInput* input, GsfInfile* storage) {
  auto* s = new GsfHostStream;
  ++liveHandles;
  s->ops.close = &Close;
  s->ops.read = &Read;
  s->ops.unused = &Unused;
  s->ops.seek = &Seek;
  s->ops.tell = &Tell;
  s->ops.getInfo = &GetInfo;
  s->ops.open = &Open;
  s->ops.seek64 = context->options.offer64BitPositions ? &Seek64 : nullptr;
  s->ops.tell64 = context->options.offer64BitPositions ? &Tell64 : nullptr;
  s->input = input;
  s->storage = storage;
  s->context = std::move(context);
  return s;
}

bool IsDirectory(GsfInput* child) {
  return GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
}

int32_t OpenNamed(HostStream** opened, uint32_t type, const HostOpenNameRequest* request) {
  if (request->parent == nullptr || !IsGsfHostStream(request->parent)) return -1;
  GsfHostStream* parent = Self(request->parent);
  if (parent->storage == nullptr) return -1;
  const std::string name = Latin1ToUtf8(request->name, strnlen(request->name, kHostOpenNameBytes));
  GsfInput* child = gsf_infile_child_by_name(parent->storage, name.c_str());
  if (child == nullptr) return -1;
  const bool directory = IsDirectory(child);
  if ((type == kHostOpenStorage) != directory) {
    g_object_unref(child);
    return -1;
  }
  GsfInfile* storage = directory ? GSF_INFILE(g_object_ref(child)) : nullptr;
  *opened = &NewHandle(parent->context, child, storage)->ops;
  return 0;
}

int32_t OpenRange(HostStream** opened, const HostOpenRangeRequest* request) {
  if (request->parent == nullptr || !IsGsfHostStream(request->parent)) return -1;
  GsfHostStream* parent = Self(request->parent);
  if (parent->input == nullptr || parent->storage != nullptr) return -1;
  // A range that runs past the stream is cut to what the stream holds.
  const auto size = static_cast<uint64_t>(SizeOf(parent));
  const uint64_t end = std::min(request->end, size);
  const uint64_t start = std::min(request->start, end);
  GsfInput* section = gsf_input_proxy_new_section(parent->input, static_cast<gsf_off_t>(start),
                                                  static_cast<gsf_off_t>(end - start));
  if (section == nullptr) return -1;
  *opened = &NewHandle(parent->context, section, nullptr)->ops;
  return 0;
}

int32_t Open(HostStream** opened, uint32_t type, void* request, uint32_t) {
  if (opened == nullptr || request == nullptr) return -1;
  *opened = nullptr;
  switch (type) {
    case kHostOpenStorage:
    case kHostOpenStream: return OpenNamed(opened, type, static_cast<const HostOpenNameRequest*>(request));
    case kHostOpenByteRange: return OpenRange(opened, static_cast<const HostOpenRangeRequest*>(request));
    default: return -1;
  }
}

HostStream* OpenDocumentInput(GsfInput* input, std::shared_ptr<DocumentContext> context) {
  GError* error = nullptr;
  GsfInfile* storage = gsf_infile_msole_new(input, &error);
  if (error != nullptr) g_error_free(error);
  return &NewHandle(std::move(context), input, storage)->ops;
}

}  // namespace

HostStream* OpenDocumentFile(const std::string& path, std::string* error, HostStreamOptions options) {
  EnsureGsfInitialised();
  GError* gerror = nullptr;
  GsfInput* input = gsf_input_stdio_new(path.c_str(), &gerror);
  if (input == nullptr) {
    if (error != nullptr) *error = gerror != nullptr ? gerror->message : "cannot be read";
    if (gerror != nullptr) g_error_free(gerror);
    return nullptr;
  }
  auto context = std::make_shared<DocumentContext>();
  context->path = path;
  context->options = options;
  return OpenDocumentInput(input, std::move(context));
}

HostStream* OpenDocumentMemory(const uint8_t* data, size_t size, const std::string& displayPath,
                               HostStreamOptions options) {
  EnsureGsfInitialised();
  auto context = std::make_shared<DocumentContext>();
  context->path = displayPath;
  context->options = options;
  context->memory.assign(data, data + size);
  // The context outlives every handle that reads its bytes.
  static const guint8 kEmpty = 0;
  const guint8* bytes = context->memory.empty() ? &kEmpty : context->memory.data();
  GsfInput* input = gsf_input_memory_new(bytes, static_cast<gsf_off_t>(size), FALSE);
  if (input == nullptr) return nullptr;
  return OpenDocumentInput(input, std::move(context));
}

int32_t OpenChild(HostStream* parent, uint32_t type, const char* name, HostStream** opened) {
  HostOpenNameRequest request{};
  request.parent = parent;
  std::strncpy(request.name, name, kHostOpenNameBytes - 1);
  return parent->open(opened, type, &request, 1);
}

int32_t OpenByteRange(HostStream* parent, uint64_t start, uint64_t end, HostStream** opened) {
  HostOpenRangeRequest request{parent, start, end};
  return parent->open(opened, kHostOpenByteRange, &request, 1);
}

void CloseStream(HostStream* stream) {
  if (stream != nullptr) stream->close(stream);
}

bool IsGsfHostStream(const HostStream* stream) { return stream != nullptr && stream->close == &Close; }

std::string DocumentPathOf(const HostStream* stream) {
  if (!IsGsfHostStream(stream)) return {};
  return reinterpret_cast<const GsfHostStream*>(stream)->context->path;
}

std::vector<std::string> ChildNames(HostStream* storage) {
  std::vector<std::string> names;
  if (!IsGsfHostStream(storage) || Self(storage)->storage == nullptr) return names;
  GsfInfile* infile = Self(storage)->storage;
  const int count = gsf_infile_num_children(infile);
  for (int i = 0; i < count; ++i) {
    const char* name = gsf_infile_name_by_index(infile, i);
    if (name != nullptr) names.push_back(Utf8ToLatin1(name));
  }
  return names;
}

int64_t LiveHostStreams() { return liveHandles.load(); }

}  // namespace planhost
