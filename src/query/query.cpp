#include "query/query.h"

#include <cstdio>
#include <string>
#include <utility>

#include "base/failure.h"
#include "present/syslog.h"
#include "present/table.h"
#include "query/query_body.h"
#include "json/printer.h"
#include "json/reader.h"
#include "server/json_text.h"
#include "server/labels.h"
#include "server/operations.h"
#include "server/reply_success.h"

namespace vestrimo::query {

namespace {

// Writes `value` in the printed JSON form and one line feed on standard output.
void print_line(const json::Json& value) {
  std::string text;
  json::print_json(value, text);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// Writes {"meta": ..., "results": ..., "new_model": ...} as print_line would,
// but entry by entry, so that a large result is never held twice in memory.
void print_result(const json::Json& metadata, const json::Json& entries, const json::Json& new_model) {
  std::string text = "{\"meta\": ";
  json::print_json(metadata, text);
  text += ", \"results\": ";
  if (entries.is_array()) {
    text += '[';
    bool first = true;
    for (const json::Json& entry : entries.as_array()) {
      if (!first) text += ", ";
      first = false;
      json::print_json(entry, text);
      if (text.size() >= (1 << 16)) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        text.clear();
      }
    }
    text += ']';
  } else {
    json::print_json(entries, text);
  }
  text += ", \"new_model\": ";
  json::print_json(new_model, text);
  text += "}\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// The reply member `name`, moved out, or `fallback` when the reply lacks it.
json::Json take_or(json::JsonObject& reply, std::string_view name, json::Json fallback) {
  std::optional<json::Json> value = json::take(reply, name);
  return value ? std::move(*value) : std::move(fallback);
}

// Handles the query reply as a value tree: checks "success", then prints
// the JSON result or hands the entries on.
void handle_reply(const base::Options& args, json::Json reply, const std::function<void()>& remove_cert) {
  if (!reply.is_object()) base::fail("the reply to the query is not a JSON object");
  json::JsonObject& members = reply.as_object();

  if (!server::reports_success(members)) {
    std::string message = server::reported_error(members, 3);
    remove_cert();
    base::quit(std::move(message));
  }

  json::Json entries = take_or(members, "entries", json::JsonArray{});
  json::Json metadata = take_or(members, "metadata", json::JsonObject{});
  json::Json new_model = take_or(members, "new_model", nullptr);

  if (args.format && *args.format == "json") {
    print_result(metadata, entries, new_model);
    remove_cert();
    return;
  }

  remove_cert();
  if (!entries.is_array()) base::fail("the \"entries\" of the query reply are not an array");
  if (args.format && *args.format == "syslog") {
    present::print_syslog(entries.as_array(), args);
  } else {
    present::print_table(entries.as_array(), args);
  }
}

// The text of member `name` of a checked reply, or `fallback` when absent.
std::string_view member_text(const std::vector<server::MemberSpan>& members, std::string_view name,
                             std::string_view fallback) {
  for (const server::MemberSpan& member : members) {
    if (member.name == name) return member.value;
  }
  return fallback;
}

void write_text(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// Handles the query reply as its text, which its check found Plain,
// with the same output and failures as handle_reply: only the small members
// are read as values; the entries are printed from their texts.
void handle_reply_text(const base::Options& args, std::string_view text, std::string_view what,
                       const std::function<void()>& remove_cert) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '{')
    base::fail("the reply to the query is not a JSON object");
  const std::vector<server::MemberSpan> members = server::object_member_spans(text);

  // "success" and "error", the two members that say whether the query was
  // refused, read as values.
  json::JsonObject status;
  for (std::string_view name : {"success", "error"}) {
    const std::string_view value = member_text(members, name, {});
    if (!value.empty()) status.push_back({std::string(name), json::read_json_or_fail(value, what)});
  }
  if (!server::reports_success(status)) {
    std::string message = server::reported_error(status, 3);
    remove_cert();
    base::quit(std::move(message));
  }

  const std::string_view entries = member_text(members, "entries", "[]");
  if (args.format && *args.format == "json") {
    write_text("{\"meta\": ");
    server::stream_json_text(member_text(members, "metadata", "{}"), stdout);
    write_text(", \"results\": ");
    server::stream_json_text(entries, stdout);
    write_text(", \"new_model\": ");
    server::stream_json_text(member_text(members, "new_model", "null"), stdout);
    write_text("}\n");
    remove_cert();
    return;
  }

  remove_cert();
  if (entries.front() != '[') base::fail("the \"entries\" of the query reply are not an array");
  if (args.format && *args.format == "syslog") {
    present::print_syslog(entries, args);
  } else {
    present::print_table(entries, args);
  }
}

}  // namespace

void run_query(const base::Options& args, json::Json json, const server::Context& context,
               const std::function<void()>& remove_cert) {
  json::JsonObject body;
  if (json.is_object()) {
    body = std::move(json.as_object());
  } else if (!json.is_null()) {
    base::fail("the query body must start from a JSON object");
  }

  set_time_range(body, args);
  if (args.metadata) {
    server::get_metadata(context, body);
    remove_cert();
    return;
  }
  add_filters(body, args);

  const json::Json sent = std::move(body);
  // The direct exchange, opened up: the reply is checked while it arrives,
  // and one in which no object repeats a name is handled from its text,
  // entry by entry, without a value tree.
  server::TextReply reply =
      server::receive_text(context, server::Method::Post, "query", &sent, server::ReadAsJson::Always);
  const std::string what = server::reply_source(context, "query");
  server::fail_if_refused(reply, what);
  if (reply.shape == server::TextShape::Plain) {
    handle_reply_text(args, reply.text.view(), what, remove_cert);
    return;
  }
  handle_reply(args, server::reply_json(std::move(reply), what), remove_cert);
}

void get_first_ts(const base::Options& args, const server::Context& context) {
  if (!args.first) base::fail("--first needs a label name");
  json::JsonObject body;
  body.push_back({"labels", json::JsonArray(server::expand_labels({json::Json(*args.first)}))});
  const json::Json sent = std::move(body);
  print_line(server::direct_exchange(context, server::Method::Post, "first", &sent));
}

}  // namespace vestrimo::query
