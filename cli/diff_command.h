// cli (the planfilter tool): "planfilter diff OLD NEW", what changed between
// two versions of a plan.
#pragma once

namespace plancli {

// Runs the diff subcommand: argv[0] is the program, argv[1] "diff". Exit
// codes follow diff's convention: 0 the plans are the same, 1 they differ,
// 2 and above an error (kExitUsage, or the tool's code for the file that
// could not be read or the output that could not be written).
int RunDiff(int argc, char** argv);

}  // namespace plancli
