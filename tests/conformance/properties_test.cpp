// The document properties of every real plan file, as the filter hands them
// over and as libgsf's own property-set reader sees them, must agree.
#include <gsf/gsf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "tests/support/property_harness.h"
#include "tests/support/recording_host.h"

namespace {

using planhost::Property;
using Kind = planhost::PropertyValue::Kind;

// libgsf's names for the properties the filter hands over, and ours.
const std::map<std::string, std::string> kOurNames = {
    {GSF_META_NAME_TITLE, "Title"},
    {GSF_META_NAME_SUBJECT, "Subject"},
    {GSF_META_NAME_CREATOR, "Author"},
    {GSF_META_NAME_KEYWORDS, "Keywords"},
    {GSF_META_NAME_DESCRIPTION, "Comments"},
    {GSF_META_NAME_TEMPLATE, "Template"},
    {GSF_META_NAME_LAST_SAVED_BY, "Last author"},
    {GSF_META_NAME_REVISION_COUNT, "Revision number"},
    {GSF_META_NAME_EDITING_DURATION, "Edit time"},
    {GSF_META_NAME_LAST_PRINTED, "Last printed"},
    {GSF_META_NAME_DATE_CREATED, "Created"},
    {GSF_META_NAME_DATE_MODIFIED, "Last saved"},
    {GSF_META_NAME_PAGE_COUNT, "Page count"},
    {GSF_META_NAME_WORD_COUNT, "Word count"},
    {GSF_META_NAME_CHARACTER_COUNT, "Character count"},
    {GSF_META_NAME_GENERATOR, "Application name"},
    {GSF_META_NAME_SECURITY, "Document security"},
    {GSF_META_NAME_CATEGORY, "Category"},
    {GSF_META_NAME_PRESENTATION_FORMAT, "Presentation target"},
    {GSF_META_NAME_BYTE_COUNT, "Byte count"},
    {GSF_META_NAME_LINE_COUNT, "Line count"},
    {GSF_META_NAME_PARAGRAPH_COUNT, "Paragraph count"},
    {GSF_META_NAME_SLIDE_COUNT, "Slide count"},
    {GSF_META_NAME_NOTE_COUNT, "Note count"},
    {GSF_META_NAME_HIDDEN_SLIDE_COUNT, "Hidden slide count"},
    {GSF_META_NAME_MM_CLIP_COUNT, "Multimedia clip count"},
    {GSF_META_NAME_SCALE, "Scale"},
    {GSF_META_NAME_MANAGER, "Manager"},
    {GSF_META_NAME_COMPANY, "Company"},
    {GSF_META_NAME_LINKS_DIRTY, "Links up to date"},
    {GSF_META_NAME_MSOLE_UNKNOWN_17, "Character count with spaces"},
};

// What libgsf reports that the filter does not hand over as a property, by
// design: the code page (it only selects the charset of the texts), the
// heading pairs and titles of parts (they become the summary section's field
// names and record), and document-summary ids 18 to 23, which have no host
// property number.
bool NotHandedOver(const std::string& name) {
  return name == "msole:codepage" || name == GSF_META_NAME_HEADING_PAIRS || name == GSF_META_NAME_DOCUMENT_PARTS ||
         name == GSF_META_NAME_DICTIONARY || name == GSF_META_NAME_MSOLE_UNKNOWN_18 ||
         name == GSF_META_NAME_MSOLE_UNKNOWN_19 || name == GSF_META_NAME_MSOLE_UNKNOWN_20 ||
         name == GSF_META_NAME_MSOLE_UNKNOWN_21 || name == GSF_META_NAME_MSOLE_UNKNOWN_22 ||
         name == GSF_META_NAME_MSOLE_UNKNOWN_23;
}

// A libgsf value in the form the decoder gives it: texts, numbers, dates as
// ISO 8601, booleans as the host's words, vectors as their elements.
struct ReferenceValue {
  Kind kind = Kind::Empty;
  std::string text;
  double number = 0;
  std::vector<std::string> items;
  std::string description;  // for messages
};

std::string Iso(const GsfTimestamp* stamp) {
  GDateTime* utc = g_date_time_new_from_unix_utc(stamp->timet);
  if (utc == nullptr) return {};
  gchar* text = g_date_time_format(utc, "%Y-%m-%dT%H:%M:%SZ");
  std::string out = text != nullptr ? text : "";
  g_free(text);
  g_date_time_unref(utc);
  return out;
}

ReferenceValue FromGValue(const GValue* value) {
  ReferenceValue out;
  if (value == nullptr) return out;
  gchar* contents = g_strdup_value_contents(value);
  out.description = std::string(G_VALUE_TYPE_NAME(value)) + " " + contents;
  g_free(contents);
  const GType type = G_VALUE_TYPE(value);
  if (type == G_TYPE_STRING) {
    const char* s = g_value_get_string(value);
    out.text = s != nullptr ? s : "";
    out.kind = out.text.empty() ? Kind::Empty : Kind::Text;
  } else if (type == G_TYPE_BOOLEAN) {
    out.kind = Kind::Text;
    out.text = g_value_get_boolean(value) ? "Yes" : "No";
  } else if (type == G_TYPE_INT || type == G_TYPE_UINT || type == G_TYPE_UCHAR || type == G_TYPE_CHAR) {
    out.kind = Kind::Integer;
    out.number = type == G_TYPE_INT    ? g_value_get_int(value)
                 : type == G_TYPE_UINT ? g_value_get_uint(value)
                 : type == G_TYPE_UCHAR ? g_value_get_uchar(value)
                                        : g_value_get_schar(value);
  } else if (type == G_TYPE_DOUBLE || type == G_TYPE_FLOAT) {
    out.kind = Kind::Real;
    out.number = type == G_TYPE_DOUBLE ? g_value_get_double(value) : g_value_get_float(value);
  } else if (type == GSF_TIMESTAMP_TYPE) {
    out.kind = Kind::DateTime;
    out.text = Iso(static_cast<const GsfTimestamp*>(g_value_get_boxed(value)));
  } else if (type == GSF_DOCPROP_VECTOR_TYPE) {
    out.kind = Kind::List;
    // The installed libgsf exports only the GValueArray form of vectors.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GValueArray* array = gsf_value_get_docprop_varray(value);
    for (guint i = 0; array != nullptr && i < array->n_values; ++i) {
      const ReferenceValue element = FromGValue(g_value_array_get_nth(array, i));
#pragma GCC diagnostic pop
      out.items.push_back(element.text);
    }
  } else {
    out.kind = Kind::Text;
    out.text = "<unsupported " + out.description + ">";
  }
  return out;
}

struct Reference {
  std::map<std::string, ReferenceValue> standard;  // by our name
  std::map<std::string, ReferenceValue> custom;    // by the property's own name
  std::vector<std::string> unknown;                // libgsf names of ours we do not map
};

void ReadPropertySet(GsfInfile* file, const char* name, Reference& out) {
  GsfInput* stream = gsf_infile_child_by_name(file, name);
  if (stream == nullptr) return;
  GsfDocMetaData* meta = gsf_doc_meta_data_new();
  if (GError* error = gsf_doc_meta_data_read_from_msole(meta, stream)) {
    ADD_FAILURE() << "libgsf cannot read " << name + 1 << ": " << error->message;
    g_error_free(error);
  }
  gsf_doc_meta_data_foreach(
      meta,
      [](gpointer key, gpointer value, gpointer user) {
        auto* reference = static_cast<Reference*>(user);
        const std::string gsfName = static_cast<const char*>(key);
        const ReferenceValue v = FromGValue(gsf_doc_prop_get_val(static_cast<GsfDocProp*>(value)));
        if (NotHandedOver(gsfName)) return;
        if (auto it = kOurNames.find(gsfName); it != kOurNames.end()) reference->standard[it->second] = v;
        else if (gsfName.rfind("msole:", 0) == 0 || gsfName.rfind("gsf:", 0) == 0) reference->unknown.push_back(gsfName);
        else reference->custom[gsfName] = v;
      },
      &out);
  g_object_unref(meta);
  g_object_unref(stream);
}

std::optional<Reference> ReadReference(const std::string& path) {
  GError* error = nullptr;
  GsfInput* input = gsf_input_stdio_new(path.c_str(), &error);
  if (input == nullptr) {
    if (error != nullptr) g_error_free(error);
    return std::nullopt;
  }
  GsfInfile* file = gsf_infile_msole_new(input, &error);
  g_object_unref(input);
  if (file == nullptr) {
    if (error != nullptr) g_error_free(error);
    return std::nullopt;
  }
  Reference out;
  ReadPropertySet(file, "\005SummaryInformation", out);
  ReadPropertySet(file, "\005DocumentSummaryInformation", out);
  g_object_unref(file);
  return out;
}

std::string Describe(const planhost::PropertyValue& v) {
  switch (v.kind) {
    case Kind::Empty: return "empty";
    case Kind::Text: return "text \"" + v.text + "\"";
    case Kind::DateTime: return "date " + v.text;
    case Kind::Integer: return "integer " + std::to_string(v.number);
    case Kind::Real: return "real " + std::to_string(v.number);
    case Kind::List: {
      std::string out = "list";
      for (const std::string& item : v.items) out += " \"" + item + "\"";
      return out;
    }
  }
  return "?";
}

void Compare(const std::string& name, const planhost::PropertyValue& ours, const ReferenceValue& theirs) {
  SCOPED_TRACE(name + ": ours " + Describe(ours) + ", libgsf " + theirs.description);
  switch (theirs.kind) {
    case Kind::Empty:
      // An empty string: the filter's block holds no text.
      EXPECT_TRUE(ours.kind == Kind::Empty || (ours.kind == Kind::Text && ours.text.empty()));
      break;
    case Kind::Text:
      // libgsf gives numeric strings and edit times as text where the filter
      // may give a number: compare what each says.
      if (ours.kind == Kind::Integer) {
        EXPECT_EQ(std::to_string(static_cast<long long>(ours.number)), theirs.text);
      } else {
        EXPECT_EQ(ours.kind, Kind::Text);
        EXPECT_EQ(ours.text, theirs.text);
      }
      break;
    case Kind::Integer:
    case Kind::Real:
      EXPECT_TRUE(ours.kind == Kind::Integer || ours.kind == Kind::Real);
      EXPECT_EQ(ours.number, theirs.number);
      break;
    case Kind::DateTime:
      EXPECT_EQ(ours.kind, Kind::DateTime);
      EXPECT_EQ(ours.text, theirs.text);
      break;
    case Kind::List:
      EXPECT_EQ(ours.kind, Kind::List);
      EXPECT_EQ(ours.items, theirs.items);
      break;
  }
}

TEST(PropertyConformance, EveryPropertyOfEveryPlanMatchesLibgsf) {
  const std::optional<std::string> folder = planfilter_test::SharedPlansFolder();
  if (!folder) GTEST_SKIP() << "no shared plans folder in this checkout";
  const std::vector<std::string> files = planfilter_test::SharedPlanFiles(*folder);
  if (files.empty()) GTEST_SKIP() << "the shared plans folder holds no .mpp files";
  size_t compared = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    // Refused at open (password-protected): the filter hands over nothing.
    if (path.find("misc/readpassword9.mpp") != std::string::npos) continue;
    const std::optional<Reference> reference = ReadReference(path);
    ASSERT_TRUE(reference.has_value()) << "libgsf cannot open the file";
    EXPECT_TRUE(reference->unknown.empty()) << "libgsf names without a counterpart: "
                                            << ::testing::PrintToString(reference->unknown);

    uint16_t fileId = 0;
    HostStream* document = planfilter_test::OpenSharedPlan(path, &fileId);
    if (document == nullptr) continue;
    planhost::DocumentRun run;
    const std::vector<Property> ours = planfilter_test::DecodedProperties(planfilter_test::Filter(), document, fileId, &run);
    planhost::CloseStream(document);
    ASSERT_EQ(run.openStatus, 0);

    std::map<std::string, const Property*> standard, custom;
    for (const Property& p : ours) (p.custom ? custom : standard)[p.name] = &p;
    for (const auto* side : {&reference->standard, &reference->custom}) {
      const auto& mine = side == &reference->standard ? standard : custom;
      for (const auto& [name, value] : *side) {
        auto it = mine.find(name);
        if (it == mine.end()) {
          ADD_FAILURE() << name << " is in libgsf's reading only (" << value.description << ")";
          continue;
        }
        // libgsf reads the edit time, a duration, as a date of the calendar
        // (a zero duration comes out as some day in 2009): only its presence
        // can be compared.
        if (side == &reference->standard && name == "Edit time") continue;
        Compare(name, it->second->value, value);
        ++compared;
      }
      // A value of a type without a value form (a blob such as
      // _PID_LINKBASE) leaves the filter's block empty; libgsf drops it.
      for (const auto& [name, property] : mine)
        if (side->find(name) == side->end() && property->value.kind != Kind::Empty)
          ADD_FAILURE() << name << " is in the filter's output only (" << Describe(property->value) << ")";
    }
  }
  EXPECT_GT(compared, 0u);
}

}  // namespace
