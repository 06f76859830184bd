// Placeholder until this part is built.
#include "cli/failure.h"
#include "server/wizard.h"

namespace vestrimo::server {
void run_wizard(const Context&, Json&) { fail("not built yet"); }
}
