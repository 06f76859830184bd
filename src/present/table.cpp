// Placeholder until this part is built.
#include "cli/failure.h"
#include "present/table.h"

namespace vestrimo::present {
void print_table(server::JsonArray&, const cli::Options&) { fail("not built yet"); }
}
