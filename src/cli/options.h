// The command-line parser: the arguments to the option set (base/options.h),
// or to the help or a usage error, which the run driver writes.
#pragma once

#include <string>
#include <vector>

#include "base/options.h"

namespace vestrimo::cli {

// What parsing a command line came to: the option set, or an end of the run
// (help: status 0 and text for standard output; usage error: status 2 and
// text for standard error).
struct ParseOutcome {
  bool ok = false;
  base::Options options;
  int status = 0;
  std::string out;  // for standard output (help)
  std::string err;  // for standard error (usage error)
};

// Parses `args` (args[0] is the invocation name, shown as typed in usage,
// help and errors). Opens the --auth file while parsing; on help or a usage
// error nothing stays open.
ParseOutcome parse_arguments(const std::vector<std::string>& args);

// parse_arguments() on the process's command line, which also records
// argv[0] as the program name. Prints nothing and never ends the process:
// the run driver writes the help or the usage error and ends the run.
ParseOutcome get_arguments(int argc, char** argv);

}  // namespace vestrimo::cli
