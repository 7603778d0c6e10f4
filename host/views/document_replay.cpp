#include "host/views/document_replay.h"

namespace planhost {

void ReplayDocument(const Document& document, DocumentConsumer& consumer) {
  consumer.Properties(document.properties);
  const auto objects = [&] {
    for (const EmbeddedObject& object : document.objects) consumer.Object(object);
  };
  for (size_t s = 0; s < document.sections.size(); ++s) {
    const Section& whole = document.sections[s];
    // The section as the builder passes it: name and catalogue, no records.
    Section section;
    section.name = whole.name;
    section.fields = whole.fields;
    consumer.OpenSection();
    std::vector<FieldValue> values;
    for (const std::vector<FieldValue>& record : whole.records) {
      values = record;  // the consumer may take them
      consumer.Record(section, values);
    }
    if (s == 0) objects();
    consumer.CloseSection(section);
  }
  if (document.sections.empty()) objects();
  consumer.End(document.warnings);
}

}  // namespace planhost
