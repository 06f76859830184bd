// Placeholder until this part is built.
#include "cli/failure.h"
#include "intake/import.h"

namespace vestrimo::intake {
void import_syslog(const server::Context&) { fail("not built yet"); }
}
