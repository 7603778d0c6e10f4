// host/compound (libplanhost): compound documents as the host streams the filter reads.
// HostStream over compound documents: the host's handles for the document,
// its storages, its streams and byte ranges of streams, read with libgsf.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "planfilter/host_interface.h"

namespace planhost {

struct HostStreamOptions {
  // Offer seek64/tell64 and answer get-info 24 with 0. Off, the handles have
  // only the 32-bit operations and answer 24 with nonzero.
  bool offer64BitPositions = true;
};

// Opens a file as a document stream. A file that is not a compound document
// still opens, answering get-info 4 with nonzero. Null with a message in
// error when the file cannot be read.
HostStream* OpenDocumentFile(const std::string& path, std::string* error, HostStreamOptions options = {});

// The same over bytes in memory (copied). displayPath is what
// IOFillDPathNameA reports; empty makes that service fail.
HostStream* OpenDocumentMemory(const uint8_t* data, size_t size, const std::string& displayPath,
                               HostStreamOptions options = {});
inline HostStream* OpenDocumentMemory(const std::vector<uint8_t>& bytes, const std::string& displayPath,
                                      HostStreamOptions options = {}) {
  return OpenDocumentMemory(bytes.data(), bytes.size(), displayPath, options);
}

// Opens a child through the parent's open operation, as the filter does:
// type 12 a sub-storage, type 11 a stream, by 8-bit name. Returns the host's
// status (0 on success).
int32_t OpenChild(HostStream* parent, uint32_t type, const char* name, HostStream** opened);
// Opens the byte range [start, end) of a stream (type 8).
int32_t OpenByteRange(HostStream* parent, uint64_t start, uint64_t end, HostStream** opened);
// Closes through slot 0; null is accepted.
void CloseStream(HostStream* stream);

// True when the handle was made by this host layer.
bool IsGsfHostStream(const HostStream* stream);
// The path reported for a handle of this layer (empty for others).
std::string DocumentPathOf(const HostStream* stream);

// Handles of this layer that are open now, for checks that a reader closes
// what it opens.
int64_t LiveHostStreams();

// Bytes read through the handles of this layer since the process started,
// for checks that a reader's work is bounded by what the document holds.
uint64_t HostStreamBytesRead();

// The stream read last through any handle of the same document as this
// one, by its path below the document ("TBkndTask/FixedData"; the
// document's own bytes have the empty name). Empty before any read and for
// handles of other layers.
std::string LastStreamRead(const HostStream* handle);

// What the compound document's own structure lost, one line each, in the
// order met, for any handle of the document: an entry that the directory
// names but that cannot be opened (its size past the end of the file, a
// storage marked as a stream, a child entry that leads back to itself), with
// what libgsf said about it. The document's readers turn them into warnings.
std::vector<std::string> ContainerProblems(const HostStream* stream);

// Names of the children of a storage handle, as 8-bit names (for file
// identification and diagnostics). Empty for a stream.
std::vector<std::string> ChildNames(HostStream* storage);

}  // namespace planhost
