// Placeholder until the run driver is built.
#include "cli/credentials.h"
#include "cli/failure.h"
namespace vestrimo::cli {
Credentials resolve_credentials(const Options&, const server::Json&) { fail("not built yet"); }
void remove_temporary_certificate(Credentials&) {}
std::vector<std::pair<std::string, std::string>> request_headers(const std::string&) { return {}; }
}
