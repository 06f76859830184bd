// Placeholder until this part is built.
#include "cli/failure.h"
#include "query/query.h"

namespace vestrimo::query {
void run_query(const cli::Options&, server::Json, const server::Context&, const std::function<void()>&) { fail("not built yet"); }
void get_first_ts(const cli::Options&, const server::Context&) { fail("not built yet"); }
}
