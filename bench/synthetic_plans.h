// Synthetic plans of n tasks written by the test-plan builder, for the
// benchmarks and for measuring the tool on plans of any size.
#pragma once

#include <cstdint>
#include <vector>

namespace planbench {

// The order of a plan's links in "TBkndCons".
enum class LinkOrder { kNone, kForward, kReverse, kShuffled };

// What a synthetic plan holds beside its tasks.
struct PlanShape {
  LinkOrder order = LinkOrder::kNone;
  bool notes = false;
  bool people = false;  // resources and assignments
  bool shuffledRecords = false;  // legacy task and resource records out of row order
  auto operator<=>(const PlanShape&) const = default;
};

// A plan of n tasks: a project summary, phases at level 1 with their tasks at
// levels 2 and 3, dates across working days, durations, texts, calendars;
// with links, task k+1 follows task k. With people: one resource per 10
// tasks, each with its own calendar on one of the base calendars, texts and
// a GUID, every fifth a material resource with a unit label and every
// twentieth a cost resource; two assignments per task, to resources spread
// across the table, one in a hundred without a resource, those of every
// tenth task with variable items.
std::vector<uint8_t> SyntheticPlan(uint16_t fileId, uint32_t n, const PlanShape& shape);

// The legacy (98 generation) plan of n tasks in the same proportions, with
// people, links and lags. Shuffled, the task and resource records lie in the
// streams in an order of their own.
std::vector<uint8_t> SyntheticLegacyPlan(uint32_t n, bool shuffledRecords);

}  // namespace planbench
