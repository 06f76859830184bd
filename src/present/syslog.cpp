// Placeholder until this part is built.
#include "cli/failure.h"
#include "present/syslog.h"

namespace vestrimo::present {
void print_syslog(const server::JsonArray&, const cli::Options&) { fail("not built yet"); }
}
