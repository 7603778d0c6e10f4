// plan_summary PLAN: what a plan holds, read with planfilter's reading API.
// It reads the whole plan once (ReadPlan) for each section's name and record
// count, then streams the tasks (StreamPlan) with some of their fields,
// typed: for the last finish and the longest duration, then again only as
// far as the first task that is not the plan's own summary task. On a plan
// it cannot read, it says why and exits with planfilter's exit code for it.
#include <cstdio>
#include <string>

#include "planfilter/read_plan.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: plan_summary PLAN\n");
    return kExitUsage;
  }
  const std::string path = argv[1];

  const planfilter::ReadResult plan = planfilter::ReadPlan(path);
  if (!plan.ok()) {
    std::fprintf(stderr, "plan_summary: %s: %s\n", path.c_str(), plan.reason.c_str());
    return plan.exitCode;
  }
  std::printf("%s (%s)\n", plan.document.file.c_str(), plan.document.formatName.c_str());
  for (const planhost::Section& section : plan.document.sections)
    std::printf("%s %zu\n", section.name.c_str(), section.records.size());
  for (const planhost::Warning& warning : plan.warnings) std::printf("warning: %s\n", warning.message.c_str());

  // The values come in the order the fields are named; dates are days
  // ("YYYY-MM-DD", which sort as text) and durations are hours.
  planfilter::ReadOptions tasks;
  tasks.sections = {"Tasks"};
  tasks.fields = {"Task Name", "Finish", "Duration"};
  std::string lastFinish;
  double longest = 0;
  const planfilter::StreamResult streamed = planfilter::StreamPlan(
      path,
      [&](const planhost::Section&, std::span<const planhost::TypedValue> values) {
        using Kind = planhost::TypedValue::Kind;
        if (values[1].kind == Kind::Day && values[1].text > lastFinish) lastFinish = values[1].text;
        if (values[2].kind == Kind::Number && values[2].number > longest) longest = values[2].number;
        return true;
      },
      tasks);
  if (!streamed.ok()) {
    std::fprintf(stderr, "plan_summary: %s: %s\n", path.c_str(), streamed.reason.c_str());
    return streamed.exitCode;
  }
  std::printf("last finish %s, longest duration %g hours\n", lastFinish.empty() ? "none" : lastFinish.c_str(),
              longest);

  // Stopping early is no failure: the reading ends at the next record. The
  // plan's own summary task, which later generations write first, is at
  // outline level 0.
  std::string first = "none";
  planfilter::ReadOptions outline;
  outline.sections = {"Tasks"};
  outline.fields = {"Task Name", "Outline Level"};
  const planfilter::StreamResult early = planfilter::StreamPlan(
      path,
      [&](const planhost::Section&, std::span<const planhost::TypedValue> values) {
        if (values[1].kind != planhost::TypedValue::Kind::Number || values[1].number < 1) return true;
        first = values[0].text;
        return false;
      },
      outline);
  if (!early.ok()) {
    std::fprintf(stderr, "plan_summary: %s: %s\n", path.c_str(), early.reason.c_str());
    return early.exitCode;
  }
  std::printf("first task %s, after %zu records\n", first.c_str(), early.records);
  return kExitOk;
}
