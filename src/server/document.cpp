// Placeholder until this part is built.
#include "cli/failure.h"
#include "server/document.h"

namespace vestrimo::server {
std::string read_stdin() { fail("not built yet"); }
Document parse_document(const std::string&, const cli::Options&) { fail("not built yet"); }
}
