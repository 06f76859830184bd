// Placeholder until this part is built.
#include "cli/failure.h"
#include "intake/tokenize.h"

namespace vestrimo::intake {
void tokenize(const server::Context&) { fail("not built yet"); }
}
