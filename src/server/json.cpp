// Placeholder until this part is built.
#include "cli/failure.h"
#include "server/json.h"

namespace vestrimo::server {
// Keeps integers as decimal text and finds object members by a linear scan, which set also uses to
// choose between replacing and appending.
Json json_integer(long long n) { return JsonInteger{std::to_string(n)}; }
// With a repeated name the first member wins; the pointer aims into `o` itself.
const Json* find(const JsonObject& o, std::string_view n) { for (auto& m : o) if (m.name == n) return &m.value; return nullptr; }
Json* find(JsonObject& o, std::string_view n) { for (auto& m : o) if (m.name == n) return &m.value; return nullptr; }
// A replaced member keeps its place, so setting "a" in {a, b} leaves the order unchanged.
void set(JsonObject& o, std::string_view n, Json v) { if (auto* p = find(o, n)) *p = std::move(v); else o.push_back({std::string(n), std::move(v)}); }
std::optional<Json> take(JsonObject&, std::string_view) { fail("not built yet"); }
bool truthy(const Json&) { fail("not built yet"); }
std::optional<long long> to_long(const JsonInteger&) { fail("not built yet"); }
double to_double(const Json&) { fail("not built yet"); }
std::string text_form(const Json&) { fail("not built yet"); }
}
