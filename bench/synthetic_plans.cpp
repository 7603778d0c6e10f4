#include "bench/synthetic_plans.h"

#include <algorithm>
#include <random>
#include <string>
#include <utility>

#include "assignments/assignment_item_types.h"
#include "fixtures/assignment_table_writer.h"
#include "fixtures/byte_layout.h"
#include "fixtures/legacy_plan_writer.h"
#include "fixtures/link_table_writer.h"
#include "fixtures/plan_fixture.h"
#include "fixtures/resource_table_writer.h"
#include "fixtures/task_table_writer.h"
#include "resources/resource_item_types.h"
#include "resources/resource_kinds.h"

namespace planbench {
namespace {

using planfixtures::TaskSpec;

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Notes as the application stores them: font and colour tables, the code
// page, a few paragraphs with 8-bit escapes and a Unicode character with
// its fallback; about 500 bytes, the task's number among them.
std::string NotesOf(uint32_t task) {
  return "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033"
         "{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 Arial;}{\\f1\\froman\\fprq2\\fcharset0 Times New Roman;}}\r\n"
         "{\\colortbl ;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}\r\n"
         "\\viewkind4\\uc1\\pard\\f0\\fs20 Task " +
         std::to_string(task) +
         ": r\\'e9vision of the d\\'e9tailed design, caf\\'e9 team.\\par\r\n"
         "\\cf1\\b Deliverables:\\cf0\\b0\\par\r\n"
         "\\tab - drawings and the bill of quantities \\u8212?\\~signed off;\\par\r\n"
         "\\tab - the na\\'efve estimate, checked against last year\\rquote s figures;\\par\r\n"
         "\\cf2 Risk:\\cf0  the supplier\\rquote s lead time may slip.\\line "
         "\\f1 Ask the site manager.\\f0\\par\r\n}\r\n";
}

// Resources and assignments of a plan of n tasks (see the top of the file).
// The base calendars are those of the tasks, 1..4; resource r's own
// calendar is 1000 + r.
void AddPeople(planfixtures::TaskTablePlan& plan, uint32_t n) {
  using planfixtures::AssignmentSpec;
  using planfixtures::ResourceSpec;
  using planfixtures::VarItem;
  const VarMetaForm form = GenerationTraitsOf(plan.fileId).varMeta;
  const auto type = [&](ResourceItem item, unsigned index = 0) { return ResourceItemType(form, item, index); };
  const uint32_t resources = std::max<uint32_t>(1, n / 10);
  static const char16_t* const kTeams[] = {u"Design", u"Build", u"Test", u"Site"};
  plan.resources.reserve(resources);
  for (uint32_t r = 1; r <= resources; ++r) {
    const std::string number = std::to_string(r);
    plan.calendars.push_back({.uniqueId = 1000 + r, .name = Ascii("Resource " + number), .baseCalendarId = 1 + r % 4});
    ResourceSpec resource{.uniqueId = r, .name = Ascii("Resource " + number)};
    resource.fixed = {.kindCode = 1, .calendarId = 1000 + r, .stamp32 = planfixtures::StampAt(2024, 1, 1, 8),
                      .rateA = 20.0 + r % 30, .rateB = 30.0 + r % 30, .field13Value = 2.0 * 600 * 8,
                      .field14Value = 500.0 * (r % 9), .field16Value = 100.0 * (r % 5), .field24Value = 600};
    resource.texts = {{1, kTeams[r % 4]}, {2, Ascii("R-" + number)}, {5, u"on site"}};
    resource.guid = {.data1 = 0x3B94BA7C + r, .data2 = 0x903A, .data3 = static_cast<uint16_t>(r),
                     .data4 = {0xBC, 0x80, 0xCB, 0x9C, 0x13, 0x79, static_cast<uint8_t>(r >> 8),
                               static_cast<uint8_t>(r)}};
    resource.extraItems.push_back(VarItem::Text(type(ResourceItem::kText2), Ascii("R" + number)));
    if (r % 20 == 0) {  // cost
      resource.fixed.nonWorkKind = 1;
      resource.kindFlags = kResourceCostFlag;
    } else if (r % 5 == 0) {  // material
      resource.fixed.nonWorkKind = 1;
      if (const uint16_t unit = type(ResourceItem::kUnitLabel); unit != 0)
        resource.extraItems.push_back(VarItem::Text(unit, u"t"));
    }
    plan.resources.push_back(std::move(resource));
  }
  plan.assignments.reserve(2 * size_t{n});
  for (uint32_t i = 1; i <= n; ++i) {
    for (uint32_t k = 0; k < 2; ++k) {
      AssignmentSpec assignment{.uniqueId = 2 * i - 1 + k, .taskUniqueId = i,
                                .resourceUniqueId = (i * 7 + k * (resources / 2)) % resources + 1};
      if (k == 1 && i % 50 == 0) assignment.resourceUniqueId = planfixtures::kUnassignedResourceId;
      const uint16_t day = static_cast<uint16_t>(planfixtures::DayOf(2024, 1, 1) + (i % 2000));
      assignment.fixed = {.stamp6 = {planfixtures::TimeOf(8), day},
                          .stamp7 = {planfixtures::TimeOf(17), static_cast<uint16_t>(day + 2)},
                          .units = 100.0, .field8Value = 100.0 * (i % 13), .field9Value = 3.0 * 600 * 8,
                          .field18Value = 250.0 * (i % 7)};
      if (i % 10 == 0) {
        if (form == VarMetaForm::kKeyedItems) {
          assignment.items.push_back(VarItem::Hyperlink(kKeyedAssignmentItems[0].first, u"Sheet",
                                                        u"http://example.org/sheet", u""));
        } else {
          assignment.items.push_back(VarItem::Text(16484, u"timesheet"));  // Text1
          assignment.items.push_back(VarItem::F64(16444, 12.5 * k));  // Number1
        }
      }
      plan.assignments.push_back(std::move(assignment));
    }
  }
}

}  // namespace

// A plan of n tasks: a project summary, phases at level 1 with their tasks at
// levels 2 and 3, dates across working days, durations, texts, calendars;
// with links, task k+1 follows task k.
std::vector<uint8_t> SyntheticPlan(uint16_t fileId, uint32_t n, const PlanShape& shape) {
  planfixtures::TaskTablePlan plan{.fileId = fileId};
  plan.projectSummary = TaskSpec{.name = u"Synthetic plan"};
  plan.projectSummary->AtLevel(0);
  for (uint32_t c = 1; c <= 4; ++c)
    plan.calendars.push_back({.uniqueId = c, .name = Ascii("Calendar " + std::to_string(c))});
  plan.tasks.reserve(n);
  const uint16_t firstDay = planfixtures::DayOf(2024, 1, 1);
  for (uint32_t i = 1; i <= n; ++i) {
    TaskSpec task{.uniqueId = i, .name = Ascii("Task " + std::to_string(i))};
    const uint16_t day = static_cast<uint16_t>(firstDay + (i % 2000));
    task.Between({planfixtures::TimeOf(8), day}, {planfixtures::TimeOf(17), static_cast<uint16_t>(day + 2)})
        .Lasting(planfixtures::Hours(24), 7)
        .AtLevel(static_cast<uint16_t>(i % 10 == 1 ? 1 : i % 3 == 0 ? 3 : 2))
        .Text(1, u"first text")
        .Text(2, u"second text");
    task.fixed.calendarUid = 1 + i % 4;
    task.fixed.field5Value = 14400.0 * (i % 7);
    task.fixed.field6Value = 100.0 * i;
    if (shape.notes) task.extraItems.push_back(planfixtures::VarItem::Notes(fileId, NotesOf(i)));
    plan.tasks.push_back(std::move(task));
  }
  if (shape.people) AddPeople(plan, n);
  planfixtures::PlanFixture fixture = planfixtures::PlanFixture::WithTasks(std::move(plan));
  const LinkOrder order = shape.order;
  if (order != LinkOrder::kNone) {
    planfixtures::LinkTableSpec links;
    for (uint32_t i = 1; i < n; ++i) links.links.push_back({i, i + 1});
    if (order == LinkOrder::kReverse) std::reverse(links.links.begin(), links.links.end());
    if (order == LinkOrder::kShuffled) std::shuffle(links.links.begin(), links.links.end(), std::mt19937(20240115));
    planfixtures::AddLinkTable(fixture, links);
  }
  return fixture.Bytes();
}

// The legacy (98 generation) plan of n tasks in the same proportions: the
// tasks in an outline with dates, a duration and a text, task k+1 after task
// k with a lag on every third link; one resource per 10 tasks, each on a
// calendar of its own based on one of four base calendars, with a text; two
// assignments per task, one in a hundred without a resource, those of every
// tenth task with a text. Shuffled, the task and resource records lie in
// the streams in an order of their own.
std::vector<uint8_t> SyntheticLegacyPlan(uint32_t n, bool shuffledRecords) {
  using planfixtures::LegacyItem;
  planfixtures::LegacyPlanSpec plan;
  const uint16_t firstDay = planfixtures::DayOf(2024, 1, 1);
  auto stampBytes = [](uint16_t time, uint16_t day) {
    std::vector<uint8_t> bytes;
    planfixtures::AppendU16(bytes, time);
    planfixtures::AppendU16(bytes, day);
    return bytes;
  };
  plan.tasks.reserve(n);
  for (uint32_t i = 1; i <= n; ++i) {
    planfixtures::LegacyTaskSpec task{.uniqueId = i, .rowId = i, .name = Ascii("Task " + std::to_string(i)),
                                      .outlineLevel = static_cast<uint16_t>(i % 10 == 1 ? 1 : i % 3 == 0 ? 3 : 2)};
    const uint16_t day = static_cast<uint16_t>(firstDay + (i % 2000));
    task.bytes[122] = stampBytes(planfixtures::TimeOf(8), day);  // start
    task.bytes[126] = stampBytes(planfixtures::TimeOf(17), static_cast<uint16_t>(day + 2));  // finish
    std::vector<uint8_t> duration;
    planfixtures::AppendU32(duration, planfixtures::Hours(24));
    planfixtures::AppendU16(duration, 7);
    task.bytes[94] = duration;
    task.items = {LegacyItem{.key = 106, .text = u"first text"}, LegacyItem{.key = 107, .text = u"second text"}};
    plan.tasks.push_back(std::move(task));
  }
  for (uint32_t i = 1; i < n; ++i)
    plan.links.push_back({.predecessor = i, .successor = i + 1, .lag = i % 3 == 0 ? 4800 : 0});
  const uint32_t resources = std::max<uint32_t>(1, n / 10);
  for (uint32_t c = 1; c <= 4; ++c) plan.calendars.push_back({.id = c, .name = Ascii("Calendar " + std::to_string(c))});
  plan.resources.reserve(resources);
  for (uint32_t r = 1; r <= resources; ++r) {
    const std::string number = std::to_string(r);
    plan.calendars.push_back({.id = 1000 + r, .baseId = 1 + r % 4, .name = Ascii("Resource " + number)});
    plan.resources.push_back({.uniqueId = r, .rowNumber = r, .name = Ascii("Resource " + number),
                              .text2 = Ascii("R" + number), .calendarId = 1000 + r,
                              .items = {LegacyItem{.key = 64, .text = u"on site"}}});
  }
  plan.assignments.reserve(2 * size_t{n});
  for (uint32_t i = 1; i <= n; ++i) {
    for (uint32_t k = 0; k < 2; ++k) {
      planfixtures::LegacyAssignmentSpec assignment{.firstWord = 2 * i - 1 + k, .taskUniqueId = i,
                                                    .resourceUniqueId = (i * 7 + k * (resources / 2)) % resources + 1};
      if (k == 1 && i % 50 == 0) assignment.resourceUniqueId = planfixtures::kLegacyUnassignedResource;
      if (i % 10 == 0) assignment.items = {LegacyItem{.key = 79, .text = u"timesheet"}};
      plan.assignments.push_back(std::move(assignment));
    }
  }
  if (shuffledRecords) {
    std::mt19937 random(20240115);
    std::shuffle(plan.tasks.begin(), plan.tasks.end(), random);
    std::shuffle(plan.resources.begin(), plan.resources.end(), random);
  }
  return plan.Fixture().Bytes();
}

}  // namespace planbench
