// Placeholder until this part is built.
#include "cli/failure.h"
#include "server/exchange.h"

namespace vestrimo::server {
Reply send_request(const Context&, Method, std::string_view, const Json*) { fail("not built yet"); }
std::string reply_text(const Reply&) { fail("not built yet"); }
Exchange http_json(Method, const Context&, std::string_view, const Json&, bool) { fail("not built yet"); }
Exchange get_json(const Context&, std::string_view, const Json&, bool) { fail("not built yet"); }
Exchange post_json(const Context&, std::string_view, const Json&, bool) { fail("not built yet"); }
Json direct_exchange(const Context&, Method, std::string_view, const Json*) { fail("not built yet"); }
}
