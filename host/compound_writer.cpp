/*
 * Collects storages and streams as a tree of nodes in memory and turns it into an OLE2 file on
 * request. Each added path is walked from the root, making the nodes it lacks; libgsf is not
 * involved until the bytes are asked for. The tree is then written depth first into a memory sink,
 * and saving to disk writes that same result. Building leaves the tree unchanged, so it can be
 * extended and built again.
 */
#include "host/compound_writer.h"

#include <gsf/gsf.h>

#include <cstdio>
#include <fstream>

#include "host/gsf_support.h"

namespace planhost {
namespace {

// Empty parts are dropped: "a//b/" gives a and b, and an empty path gives no parts, which NodeAt
// resolves to the root.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) parts.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

}  // namespace

// The result refers into a children vector, so use it before the next call, which may add a
// sibling and move the nodes.
CompoundDocumentWriter::Node& CompoundDocumentWriter::NodeAt(const std::string& path, bool storage) {
  Node* node = &root_;
  const std::vector<std::string> parts = SplitPath(path);
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    Node* next = nullptr;
    for (Node& child : node->children)
      if (child.name == parts[i]) next = &child;
    if (next == nullptr) {
      node->children.push_back(Node{parts[i], last ? storage : true, {}, {}});
      next = &node->children.back();
    }
    node = next;
  }
  return *node;
}

CompoundDocumentWriter& CompoundDocumentWriter::AddStorage(const std::string& path) {
  NodeAt(path, true);
  return *this;
}

CompoundDocumentWriter& CompoundDocumentWriter::AddStream(const std::string& path, std::vector<uint8_t> bytes) {
  Node& node = NodeAt(path, false);
  // NodeAt applies its storage argument just to a node it creates, so the flag is set here for one
  // that already existed.
  node.storage = false;
  node.bytes = std::move(bytes);
  return *this;
}

namespace {

// A template because Node is private to the writer: the type is deduced without being named here.
template <typename NodeT>
bool WriteChildren(GsfOutfile* parent, const std::vector<NodeT>& children) {
  for (const NodeT& child : children) {
    const std::string name = Latin1ToUtf8(child.name.data(), child.name.size());
    GsfOutput* out = gsf_outfile_new_child(parent, name.c_str(), child.storage ? TRUE : FALSE);
    if (out == nullptr) return false;
    bool ok = true;
    if (child.storage) {
      ok = WriteChildren(GSF_OUTFILE(out), child.children);
    } else if (!child.bytes.empty()) {
      ok = gsf_output_write(out, child.bytes.size(), child.bytes.data()) != FALSE;
    }
    // The close stands first so that it runs even after a failed write.
    ok = gsf_output_close(out) != FALSE && ok;
    g_object_unref(out);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> CompoundDocumentWriter::Bytes() const {
  EnsureGsfInitialised();
  GsfOutput* sink = gsf_output_memory_new();
  GsfOutfile* outfile = gsf_outfile_msole_new(sink);
  bool ok = outfile != nullptr && WriteChildren(outfile, root_.children);
  if (outfile != nullptr) {
    // Closing completes the document in the sink, so the bytes are copied after this and before
    // the sink is released.
    ok = gsf_output_close(GSF_OUTPUT(outfile)) != FALSE && ok;
    g_object_unref(outfile);
  }
  std::vector<uint8_t> bytes;
  if (ok) {
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
    const auto size = static_cast<size_t>(gsf_output_size(sink));
    if (data != nullptr) bytes.assign(data, data + size);
  }
  // Closing the OLE2 writer closes its sink as well.
  if (!gsf_output_is_closed(sink)) gsf_output_close(sink);
  g_object_unref(sink);
  return bytes;
}

bool CompoundDocumentWriter::WriteFile(const std::string& path, std::string* error) const {
  const std::vector<uint8_t> bytes = Bytes();
  if (bytes.empty()) {
    if (error != nullptr) *error = "the compound document could not be built";
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing before the test lets a failure to flush the last buffered bytes show in the stream
  // state.
  out.close();
  if (!out) {
    if (error != nullptr) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace planhost
