// The pass-through operations and the marking of events: one request each,
// the reply printed as it came, nothing in it examined.
#include "server/operations.h"

#include "base/text.h"
#include "json/printer.h"

namespace vestrimo::server {

void get_metadata(const Context& context, const json::Json& json, base::OutputBuffer& out) {
  show_json(Method::Post, context, "metadata", json, out);
}
void add_revision(const Context& context, const json::Json& json, base::OutputBuffer& out) {
  show_json(Method::Post, context, "relabel", json, out);
}
void get_report(const Context& context, const json::Json& json, base::OutputBuffer& out) {
  show_json(Method::Post, context, "report", json, out);
}
void filter_actions(const Context& context, const json::Json& json, base::OutputBuffer& out) {
  show_json(Method::Post, context, "filters", json, out);
}
void get_filters(const Context& context, const json::Json& json, base::OutputBuffer& out) {
  show_json(Method::Get, context, "filters", json, out);
}
void debug_filters(const Context& context, const json::Json& json, base::OutputBuffer& out) {
  show_json(Method::Post, context, "debug_filters", json, out);
}
void get_refresh(const Context& context, const json::Json& json, base::OutputBuffer& out) {
  show_json(Method::Get, context, "refresh", json, out);
}
void get_settings(const Context& context, const json::Json& json, base::OutputBuffer& out) {
  show_json(Method::Get, context, "settings", json, out);
}

void mark_ids(const base::Options& args, const Context& context, base::OutputBuffer& out) {
  json::JsonArray ids;
  for (std::string& id : base::split_commas(args.mark.value_or(""))) ids.emplace_back(std::move(id));
  json::JsonObject body;
  set(body, "ids", std::move(ids));
  const json::Json body_json(std::move(body));
  const TextReply reply = receive_text(context, Method::Post, "mark", &body_json, ReadAsJson::Always);
  json::write_checked(checked_reply(reply, reply_source(context, "mark")), out);
}

}  // namespace vestrimo::server
