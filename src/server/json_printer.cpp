// Placeholder until this part is built.
#include "cli/failure.h"
#include "server/json_printer.h"

namespace vestrimo::server {
void print_json(const Json&, std::string&) { fail("not built yet"); }
std::string to_printed(const Json&) { fail("not built yet"); }
std::string format_double(double) { fail("not built yet"); }
}
