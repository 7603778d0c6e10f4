// host/views (libplandocument): the text a view writes, handed on in chunks.
// Each view gathers its text here and hands it to its output whenever a
// chunk of chunkBytes has gathered after a record or a section, and on
// Flush, so that a view of any document keeps no more than a chunk.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace planhost {

class ChunkedText {
 public:
  // Where the text goes, piece by piece.
  using Output = std::function<void(std::string_view text)>;
  static constexpr size_t kChunkBytes = 64 * 1024;

  // Hands what has gathered to the output. A view's text is whole once
  // End has come and Flush follows it; a view that is never flushed after
  // End leaves its last chunk unwritten, which is how a caller drops a
  // document.
  void Flush() {
    if (text_.empty()) return;
    if (output_) output_(text_);
    text_.clear();
  }

 protected:
  ChunkedText(Output output, size_t chunkBytes) : output_(std::move(output)), chunkBytes_(chunkBytes) {}
  void MaybeFlush() {
    if (text_.size() >= chunkBytes_) Flush();
  }

  std::string text_;
  Output output_;  // none drops the text
  size_t chunkBytes_;
};

}  // namespace planhost
