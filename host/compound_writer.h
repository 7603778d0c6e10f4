// A writer of real compound documents (libgsf's OLE2 writer), so that a test
// or the example plan can be built from a few lines: storages, streams and
// their bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace planhost {

class CompoundDocumentWriter {
 public:
  // Paths name storages from the root down, separated by '/'; names are
  // 8-bit, as the filter asks for them ("   19/TBkndTask/FixedMeta").
  // Parent storages are made as needed.
  CompoundDocumentWriter& AddStorage(const std::string& path);
  CompoundDocumentWriter& AddStream(const std::string& path, std::vector<uint8_t> bytes);

  // The whole file. Empty when libgsf fails.
  std::vector<uint8_t> Bytes() const;
  bool WriteFile(const std::string& path, std::string* error) const;

 private:
  struct Node {
    std::string name;
    bool storage = true;
    std::vector<uint8_t> bytes;
    std::vector<Node> children;
  };
  Node& NodeAt(const std::string& path, bool storage);
  Node root_;
};

}  // namespace planhost
