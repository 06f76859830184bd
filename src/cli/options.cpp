// Placeholder until this part is built.
#include "cli/failure.h"
#include "cli/options.h"

namespace vestrimo::cli {
ParseOutcome parse_arguments(const std::vector<std::string>&) { fail("not built yet"); }
Options get_arguments(int, char**) { return Options{}; }
bool has_bridge_command(const Options& o) { return o.web || o.relabel || o.report || o.filter_actions || o.debug_filters || o.wizard; }
}
