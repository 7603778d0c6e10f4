// Every value family of a plan's three table sections against the plan's
// XML export, value by value: the comparison that the conformance tests and
// the conformance report share. Records are found by their unique id (by
// their task and resource names where the catalogue shows no assignment
// unique id), fields by their headings, so that any generation compares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/document/document.h"
#include "tests/conformance/xml_export.h"

namespace planfilter_test {

// One value of the export beside what the filter shows for it.
struct ComparedValue {
  std::string section;  // "Tasks", "Resources", "Assignments"
  std::string family;   // "identity", "dates", "Duration", ..., "custom Text", "custom Flag"
  std::string field;    // the export's name of the value: "Name", "Text3", "record"
  uint32_t uid = 0;     // the row's unique id in the export
  std::string exported;
  std::string shown;
  bool same = false;
};

// The families of every section, in report order.
const std::vector<std::string>& ValueFamilies();

// Compares every exported row of each section with its record. legacy:
// the plan is of the oldest generation, whose task names carry their
// outline number. datesAside: the export stands for the plan saved on
// another day; starts and finishes are not compared.
std::vector<ComparedValue> CompareValueFamilies(const PlanExport& exported, const planhost::Document& document,
                                                bool legacy = false, bool datesAside = false);

// A duration or work value in hours: a quantity in hours or minutes, or
// the text of one ("0 hrs"). A question mark after the unit marks an
// estimate.
std::optional<double> ShownHours(const planhost::FieldValue& value);

}  // namespace planfilter_test
