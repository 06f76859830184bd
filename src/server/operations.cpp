// The pass-through operations and the marking of events: one request each,
// the reply printed as it came, nothing in it examined.
#include "server/operations.h"

#include <cstdio>

#include "base/text.h"
#include "json/printer.h"

namespace vestrimo::server {

void get_metadata(const Context& context, const json::Json& json) {
  show_json(Method::Post, context, "metadata", json);
}
void add_revision(const Context& context, const json::Json& json) {
  show_json(Method::Post, context, "relabel", json);
}
void get_report(const Context& context, const json::Json& json) {
  show_json(Method::Post, context, "report", json);
}
void filter_actions(const Context& context, const json::Json& json) {
  show_json(Method::Post, context, "filters", json);
}
void get_filters(const Context& context, const json::Json& json) {
  show_json(Method::Get, context, "filters", json);
}
void debug_filters(const Context& context, const json::Json& json) {
  show_json(Method::Post, context, "debug_filters", json);
}
void get_refresh(const Context& context, const json::Json& json) {
  show_json(Method::Get, context, "refresh", json);
}
void get_settings(const Context& context, const json::Json& json) {
  show_json(Method::Get, context, "settings", json);
}

void mark_ids(const base::Options& args, const Context& context) {
  json::JsonArray ids;
  for (std::string& id : base::split_commas(args.mark.value_or(""))) ids.emplace_back(std::move(id));
  json::JsonObject body;
  set(body, "ids", std::move(ids));
  const json::Json body_json(std::move(body));
  json::write_json(direct_exchange(context, Method::Post, "mark", &body_json), stdout);
}

}  // namespace vestrimo::server
