// Placeholder until this part is built.
#include "cli/failure.h"
#include "server/json_reader.h"

namespace vestrimo::server {
std::string describe(const JsonFault& f) { return f.name; }
bool read_json(std::string_view, Json&, JsonFault&) { fail("not built yet"); }
Json read_json_or_fail(std::string_view, std::string_view) { fail("not built yet"); }
}
