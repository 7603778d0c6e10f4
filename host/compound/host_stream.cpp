#include "host/compound/host_stream.h"

#include <gsf/gsf.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "host/compound/gsf_support.h"

namespace planhost {
namespace {

// What all handles of one document share. A document is read by one
// thread at a time.
struct DocumentContext {
  std::string path;
  HostStreamOptions options;
  std::vector<uint8_t> memory;  // the bytes of a document opened from memory
  // The name of the stream read last through any handle of the document:
  // where a reader that reports damage was reading.
  std::shared_ptr<const std::string> lastRead;
  std::vector<std::string> problems;  // ContainerProblems

  // Each problem once: a reader may ask for a damaged entry many times.
  void AddProblem(std::string problem) {
    constexpr size_t kMostProblems = 64;
    if (problems.size() >= kMostProblems) return;
    for (const std::string& known : problems)
      if (known == problem) return;
    problems.push_back(std::move(problem));
  }
  void AddMessages(const std::string& where, const GLibMessageCapture& capture) {
    for (const std::string& line : capture.Lines()) AddProblem(where + line);
  }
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
  // Where the handle sits in the document: "TBkndTask/FixedData"; a byte
  // range has its stream's name, the document itself none.
  std::shared_ptr<const std::string> name;
};

GsfHostStream* Self(HostStream* stream) { return reinterpret_cast<GsfHostStream*>(stream); }

// "\"   114/TBkndTask\": " before what is said of an entry.
std::string QuotedPath(const std::string& path) {
  return path.empty() ? std::string("the document: ") : "\"" + path + "\": ";
}

int64_t SizeOf(GsfHostStream* s) { return s->input != nullptr ? static_cast<int64_t>(gsf_input_size(s->input)) : 0; }

std::atomic<int64_t> liveHandles{0};
std::atomic<uint64_t> bytesRead{0};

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
  GLibMessageCapture messages;
  const bool read = !gsf_input_seek(s->input, s->position, G_SEEK_SET) &&
                    gsf_input_read(s->input, n, static_cast<guint8*>(buffer)) != nullptr;
  if (!messages.Lines().empty()) s->context->AddMessages(QuotedPath(*s->name), messages);
  if (!read) return -1;
  s->position += static_cast<int64_t>(n);
  bytesRead += n;
  if (s->context->lastRead != s->name) s->context->lastRead = s->name;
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

GsfHostStream* NewHandle(std::shared_ptr<DocumentContext> context, GsfInput* input, GsfInfile* storage,
                         std::shared_ptr<const std::string> name) {
  auto* s = new GsfHostStream;
  s->name = std::move(name);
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

bool Lists(GsfInfile* storage, const std::string& name) {
  const int count = gsf_infile_num_children(storage);
  for (int i = 0; i < count; ++i) {
    const char* listed = gsf_infile_name_by_index(storage, i);
    if (listed != nullptr && name == listed) return true;
  }
  return false;
}

int32_t OpenNamed(HostStream** opened, uint32_t type, const HostOpenNameRequest* request) {
  if (request->parent == nullptr || !IsGsfHostStream(request->parent)) return -1;
  GsfHostStream* parent = Self(request->parent);
  if (parent->storage == nullptr) return -1;
  const std::string name = Latin1ToUtf8(request->name, strnlen(request->name, kHostOpenNameBytes));
  GLibMessageCapture messages;
  GsfInput* child = gsf_infile_child_by_name(parent->storage, name.c_str());
  // A name that is simply not there is no damage: readers ask for what a
  // plan may lack. A name that the directory lists and that cannot be
  // opened, or that is not what it should be, has lost what it held.
  const std::string path = parent->name->empty() ? name : *parent->name + "/" + name;
  const std::string where = QuotedPath(path);
  parent->context->AddMessages(where, messages);
  if (child == nullptr) {
    if (messages.Lines().empty() && Lists(parent->storage, name))
      parent->context->AddProblem(where + "the file's directory names it, but it cannot be opened");
    return -1;
  }
  const bool directory = IsDirectory(child);
  if ((type == kHostOpenStorage) != directory) {
    parent->context->AddProblem(where + (type == kHostOpenStorage ? "a stream where a storage belongs"
                                                                  : "a storage where a stream belongs"));
    g_object_unref(child);
    return -1;
  }
  GsfInfile* storage = directory ? GSF_INFILE(g_object_ref(child)) : nullptr;
  *opened = &NewHandle(parent->context, child, storage, std::make_shared<const std::string>(path))->ops;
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
  *opened = &NewHandle(parent->context, section, nullptr, parent->name)->ops;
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

// A directory entry of a compound document: 128 bytes.
constexpr uint32_t kEntryBytes = 128;
constexpr size_t kEntryNameLength = 0x40;  // u16: bytes of the UTF-16 name at 0, its NUL included
constexpr size_t kEntryType = 0x42;        // u8: 1 storage, 2 stream, 5 root
constexpr size_t kEntryLeft = 0x44;        // u32: the sibling before it in its storage's tree
constexpr size_t kEntryRight = 0x48;       // u32: the sibling after it
constexpr size_t kEntryChild = 0x4C;       // u32: the root of its children's tree
constexpr size_t kEntryStart = 0x74;       // u32: its first sector
constexpr size_t kEntrySize = 0x78;        // u32: its size (the low half)

// A directory entry's name and its three links: the siblings before and
// after it in its storage's tree, and the root of its children's tree.
struct DirectoryLinks {
  std::string name;
  uint32_t left, right, child;
  gsf_off_t offset;  // of the entry in the file
};

// Where a link that leads back sits in the file, and what it cost.
struct DirectoryLoop {
  gsf_off_t linkOffset;
  std::string problem;
};

// The name of a directory entry (64 bytes of UTF-16, the count of bytes
// used after it), as its 8-bit characters.
std::string EntryName(const uint8_t* entry) {
  const size_t units =
      std::min<size_t>(32, static_cast<size_t>(entry[kEntryNameLength] | entry[kEntryNameLength + 1] << 8) / 2);
  std::string name;
  for (size_t i = 0; i + 1 < units; ++i) name += static_cast<char>(entry[2 * i]);
  return Latin1ToUtf8(name.data(), name.size());
}

// The directory is a tree: every entry is reached from the root once. An
// entry whose links lead back to one already met (its child pointer naming
// itself) has lost what lies below it: libgsf leaves that out with a
// message that names no entry, so the entry is named here.
void FindDirectoryLoops(const std::vector<DirectoryLinks>& links, std::vector<DirectoryLoop>* loops) {
  if (links.empty() || loops == nullptr) return;
  constexpr gsf_off_t kLinkOffsets[] = {kEntryLeft, kEntryRight, kEntryChild};
  std::vector<bool> met(links.size(), false);
  met[0] = true;
  std::vector<uint32_t> pending{0};  // an explicit stack: the file decides the depth
  while (!pending.empty()) {
    const DirectoryLinks& entry = links[pending.back()];
    pending.pop_back();
    const uint32_t ids[] = {entry.left, entry.right, entry.child};
    for (size_t link = 0; link < std::size(ids); ++link) {
      const uint32_t id = ids[link];
      if (id >= links.size()) continue;  // none, or past the directory: libgsf's own checks
      if (met[id]) {
        loops->push_back({entry.offset + kLinkOffsets[link], "\"" + entry.name +
                                                                 "\": the directory leads from it back to \"" +
                                                                 links[id].name + "\"; what lies below is lost"});
        continue;
      }
      met[id] = true;
      pending.push_back(id);
    }
  }
}

// Whether every sector that libgsf reads to open a compound document (the
// sector tables named by the header and the extension chain, the directory
// and mini-table chains) lies before the end of the input. libgsf treats a
// sector past the end, as a truncated file has, as a caller's error: it
// stops with a critical message instead of an error. Sector n starts at
// 512 + n * size; a sector that only begins before the end counts, as
// libgsf counts it. Links of the directory that lead back go into loops.
bool CompoundSectorsFit(GsfInput* input, std::vector<DirectoryLoop>* loops) {
  constexpr uint32_t kHeaderBytes = 512;
  constexpr uint32_t kHeaderTableEntries = 109;  // sector-table sectors named in the header
  constexpr uint32_t kLastSectorId = 0xFFFFFFFA;  // larger ids mark free, end and table sectors
  const gsf_off_t size = gsf_input_size(input);
  if (size < kHeaderBytes || gsf_input_seek(input, 0, G_SEEK_SET)) return false;
  uint8_t header[kHeaderBytes];
  if (gsf_input_read(input, kHeaderBytes, header) == nullptr) return false;
  const auto u16 = [&](size_t at) { return static_cast<uint32_t>(header[at] | header[at + 1] << 8); };
  const auto u32 = [](const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
  };
  const uint32_t shift = u16(0x1E);
  if (shift < 7 || shift > 20) return true;  // libgsf refuses such a file itself, with an error
  const uint32_t sectorBytes = 1u << shift;
  const uint64_t sectors = (static_cast<uint64_t>(size) - kHeaderBytes + sectorBytes - 1) / sectorBytes;
  const auto fits = [&](uint32_t id) { return id > kLastSectorId || id < sectors; };
  std::vector<uint8_t> sector(sectorBytes);
  const auto read = [&](uint32_t id) {
    return !gsf_input_seek(input, kHeaderBytes + static_cast<gsf_off_t>(id) * sectorBytes, G_SEEK_SET) &&
           gsf_input_read(input, sectorBytes, sector.data()) != nullptr;
  };

  // The sector table's sectors: 109 in the header, the rest in the
  // extension chain, whose sectors end with the next one's id.
  const uint32_t tableSectors = u32(header + 0x2C);
  if (tableSectors > sectors) return false;
  std::vector<uint32_t> table;
  for (uint32_t i = 0; i < tableSectors && i < kHeaderTableEntries; ++i) table.push_back(u32(header + 0x4C + 4 * i));
  const uint32_t idsPerSector = sectorBytes / 4;
  uint32_t extension = u32(header + 0x44);
  for (uint32_t steps = u32(header + 0x48); table.size() < tableSectors && steps > 0; --steps) {
    if (extension >= sectors || !read(extension)) return false;
    for (uint32_t i = 0; i + 1 < idsPerSector && table.size() < tableSectors; ++i) table.push_back(u32(&sector[4 * i]));
    extension = u32(&sector[4 * (idsPerSector - 1)]);
  }
  std::vector<uint32_t> next;  // the sector table: each sector's successor
  next.reserve(static_cast<size_t>(table.size()) * idsPerSector);
  for (const uint32_t id : table) {
    if (!fits(id) || id > kLastSectorId || !read(id)) return false;
    for (uint32_t i = 0; i < idsPerSector; ++i) next.push_back(u32(&sector[4 * i]));
  }
  // Each sector is followed once, whatever the chains: a chain ends where it
  // meets a sector already followed (which a cycle does too), so that many
  // entries naming one long chain cost no more than the chain. Any sector
  // past the end fails the whole check, so a sector is marked as it is met.
  std::vector<bool> followed(next.size(), false);
  const auto chainFits = [&](uint32_t id) {
    for (; id <= kLastSectorId; id = next[id]) {
      if (id >= sectors || id >= next.size()) return false;
      if (followed[id]) return true;
      followed[id] = true;
    }
    return true;
  };
  if (!chainFits(u32(header + 0x30)) || !chainFits(u32(header + 0x3C))) return false;

  // Each stream kept in whole sectors (the root's, which holds the small
  // streams, and every stream of at least the cutoff's size) is read
  // through its chain when it is opened or read.
  constexpr uint8_t kStreamEntry = 2, kRootEntry = 5;
  const uint32_t cutoff = u32(header + 0x38);
  uint32_t directory = u32(header + 0x30);
  std::vector<DirectoryLinks> links;
  for (size_t steps = 0; directory <= kLastSectorId && steps <= next.size(); ++steps) {
    if (!read(directory)) return false;
    const std::vector<uint8_t> entries = sector;
    for (uint32_t at = 0; at + kEntryBytes <= sectorBytes; at += kEntryBytes) {
      const uint8_t type = entries[at + kEntryType];
      const uint32_t start = u32(&entries[at + kEntryStart]);
      const uint32_t bytes = u32(&entries[at + kEntrySize]);
      if ((type == kRootEntry || (type == kStreamEntry && bytes >= cutoff)) && !chainFits(start)) return false;
      links.push_back({EntryName(&entries[at]), u32(&entries[at + kEntryLeft]), u32(&entries[at + kEntryRight]),
                       u32(&entries[at + kEntryChild]),
                       kHeaderBytes + static_cast<gsf_off_t>(directory) * sectorBytes + at});
    }
    directory = next[directory];
  }
  FindDirectoryLoops(links, loops);
  return true;
}

// A copy of the input in memory with each link that leads back cut: libgsf
// would meet the loop with a critical message and lose the same entries.
GsfInput* WithLoopsCut(GsfInput* input, const std::vector<DirectoryLoop>& loops, DocumentContext& context) {
  const gsf_off_t size = gsf_input_size(input);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (gsf_input_seek(input, 0, G_SEEK_SET) || (size > 0 && gsf_input_read(input, bytes.size(), bytes.data()) == nullptr))
    return nullptr;
  for (const DirectoryLoop& loop : loops)
    if (loop.linkOffset + 4 <= size) std::memset(&bytes[static_cast<size_t>(loop.linkOffset)], 0xFF, 4);
  context.memory = std::move(bytes);  // the input read from any earlier bytes is released after this
  return gsf_input_memory_new(context.memory.data(), size, FALSE);
}

HostStream* OpenDocumentInput(GsfInput* input, std::shared_ptr<DocumentContext> context) {
  GError* error = nullptr;
  GLibMessageCapture messages;
  std::vector<DirectoryLoop> loops;
  const bool fits = CompoundSectorsFit(input, &loops);
  if (fits && !loops.empty()) {
    if (GsfInput* cut = WithLoopsCut(input, loops, *context)) {
      g_object_unref(input);
      input = cut;
    }
  }
  for (DirectoryLoop& loop : loops) context->AddProblem(std::move(loop.problem));
  gsf_input_seek(input, 0, G_SEEK_SET);
  GsfInfile* storage = fits ? gsf_infile_msole_new(input, &error) : nullptr;
  if (error != nullptr) g_error_free(error);
  context->AddMessages(QuotedPath(""), messages);
  return &NewHandle(std::move(context), input, storage, std::make_shared<const std::string>())->ops;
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

std::vector<std::string> ContainerProblems(const HostStream* stream) {
  if (!IsGsfHostStream(stream)) return {};
  return reinterpret_cast<const GsfHostStream*>(stream)->context->problems;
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

uint64_t HostStreamBytesRead() { return bytesRead.load(); }

std::string LastStreamRead(const HostStream* handle) {
  if (!IsGsfHostStream(handle)) return {};
  const auto& lastRead = reinterpret_cast<const GsfHostStream*>(handle)->context->lastRead;
  return lastRead != nullptr ? *lastRead : std::string();
}

}  // namespace planhost
