// Writes a synthetic plan with people (resources and assignments) as a file:
//   planfilter_synthetic_plan FILE_ID TASKS OUT.mpp
// FILE_ID 1223 writes the legacy plan.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/synthetic_plans.h"
#include "planfilter/generation_traits.h"

// The plan is built whole in memory before the output file is opened, so a rejected argument
// leaves an existing file untouched. The exit code is 2 for bad arguments, 1 for a failed write
// and 0 on success.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: planfilter_synthetic_plan FILE_ID TASKS OUT.mpp\n");
    return 2;
  }
  const auto fileId = static_cast<uint16_t>(std::strtoul(argv[1], nullptr, 10));
  // Text that does not start with a number converts to 0, which the test below turns away.
  const auto tasks = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  if (tasks == 0 || FindGeneration(fileId) == nullptr) {
    std::fprintf(stderr, "planfilter_synthetic_plan: no such file id or number of tasks\n");
    return 2;
  }
  const std::vector<uint8_t> bytes = fileId == kFileIdProject98
                                         ? planbench::SyntheticLegacyPlan(tasks, false)
                                         : planbench::SyntheticPlan(fileId, tasks, {.people = true});
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the single test below catches a failed open, write or
  // flush.
  out.close();
  if (!out) {
    std::fprintf(stderr, "planfilter_synthetic_plan: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
