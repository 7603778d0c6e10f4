// host/views (libplandocument): a part of the document, chosen by name.
// A SelectingConsumer stands before another consumer and hands it only the
// sections named (by their name, ASCII case ignored; all when none is
// named) and of each only the fields named (by their keys,
// host/views/field_keys.h, in the order named; a name the section lacks is
// skipped for it, and a section with none of them is left out; all when
// none is named). The properties, the embedded
// objects and the warnings pass as they come.
//
// A section's name is known from its first record (or its end, when it has
// none), so the section is opened to the target only then, once it is
// chosen. With fields named, the target sees the section's catalogue cut
// to them, each named by its key, and each record's values in that order.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "host/document/document.h"
#include "host/document/document_builder.h"

namespace planhost {

struct DocumentSelection {
  std::vector<std::string> sections;
  std::vector<std::string> fields;
};

class SelectingConsumer : public RelayingConsumer {
 public:
  SelectingConsumer(DocumentSelection selection, DocumentConsumer& target);

  void OpenSection() override;
  void Record(const Section& section, std::vector<FieldValue>& values) override;
  void CloseSection(const Section& section) override;

  // The names of the selection that no section so far matched: sections
  // named that the document lacks, and fields named that no chosen section
  // has. In the order named.
  std::vector<std::string> UnmatchedSections() const;
  std::vector<std::string> UnmatchedFields() const;
  // The names there are, for a message about those that matched nothing:
  // every section's name, and the field keys of the sections chosen, each
  // once, in the order met.
  const std::vector<std::string>& SectionNames() const { return sectionNames_; }
  const std::vector<std::string>& FieldKeys() const { return fieldKeys_; }

 private:
  // Chooses the open section, from its name and catalogue, and opens it
  // to the target when it is chosen.
  void Decide(const Section& section);

  DocumentSelection selection_;
  std::vector<bool> sectionMatched_;  // by place in selection_.sections
  std::vector<bool> fieldMatched_;    // by place in selection_.fields
  std::vector<std::string> sectionNames_, fieldKeys_;
  std::set<std::string> fieldKeysMet_;
  bool sectionOpen_ = false;
  bool decided_ = false;
  bool chosen_ = false;
  // With fields named: the chosen section as the target sees it, and for
  // each of its fields the place of the value it shows.
  Section cut_;
  std::vector<size_t> places_;
  std::vector<FieldValue> values_;
};

// A PopulatedFields stands before another consumer and hands it of each
// section only the fields that hold a value (typed, not null) in at least one
// of its records, each named by its key in the whole catalogue, so that a
// field keeps its name. Whether a field holds one is known at the
// section's end: the section's records are kept until then, and handed on
// with the section. A section without records keeps its whole catalogue.
class PopulatedFields : public RelayingConsumer {
 public:
  using RelayingConsumer::RelayingConsumer;

  void OpenSection() override;
  void Record(const Section& section, std::vector<FieldValue>& values) override;
  void CloseSection(const Section& section) override;

 private:
  bool sectionOpen_ = false;
  std::vector<std::vector<FieldValue>> records_;
  std::vector<bool> populated_;  // by field of the catalogue
};

}  // namespace planhost
