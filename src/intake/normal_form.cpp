// Placeholder until this part is built.
#include "cli/failure.h"
#include "intake/normal_form.h"

namespace vestrimo::intake {
std::string normal_form(std::string_view) { fail("not built yet"); }
std::string sha256_hex(std::string_view) { fail("not built yet"); }
}
