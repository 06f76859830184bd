#include "query/query.h"

#include <string>
#include <utility>

#include "base/failure.h"
#include "json/printer.h"
#include "json/reader.h"
#include "present/syslog.h"
#include "present/table.h"
#include "query/query_body.h"
#include "server/labels.h"
#include "server/operations.h"
#include "server/reply_success.h"

namespace vestrimo::query {

namespace {

// Prints the value of the reply's member `member`, or `absent` when the
// reply lacks it.
void print_member(const json::Checked& reply, const json::TopMember* member, std::string_view absent,
                  base::OutputBuffer& out) {
  if (member) {
    json::print_checked(reply, member->begin, out);
  } else {
    out.text += absent;
  }
}

// Handles the query reply where it stands: reads "success" and "error" as
// values, then prints the JSON result, or the entries one at a time.
void handle_reply(const base::Options& args, const json::Checked& reply,
                  const std::function<void()>& remove_cert, base::OutputBuffer& out) {
  if (!reply.object) base::fail("the reply to the query is not a JSON object");
  json::JsonObject status;
  for (std::string_view name : {"success", "error"}) {
    if (const json::TopMember* member = json::find_member(reply, name)) {
      std::size_t end = 0;
      status.push_back({std::string(name), json::read_value_at(reply.text, member->begin, end)});
    }
  }
  if (!server::reports_success(status)) {
    std::string message = server::reported_error(status, server::CheckedRequest::kQuery);
    remove_cert();
    base::quit(std::move(message));
  }

  const json::TopMember* entries = json::find_member(reply, "entries");
  if (args.format && *args.format == "json") {
    out.text += "{\"meta\": ";
    print_member(reply, json::find_member(reply, "metadata"), "{}", out);
    out.text += ", \"results\": ";
    print_member(reply, entries, "[]", out);
    out.text += ", \"new_model\": ";
    print_member(reply, json::find_member(reply, "new_model"), "null", out);
    out.text += "}\n";
    remove_cert();
    return;
  }

  remove_cert();
  if (entries && reply.text[entries->begin] != '[')
    base::fail("the \"entries\" of the query reply are not an array");
  const present::EntryList list{entries ? &reply : nullptr, entries ? entries->begin : 0};
  if (args.format && *args.format == "syslog") {
    present::print_syslog(list, args, out);
  } else {
    present::print_table(list, args, out);
  }
}

}  // namespace

void run_query(const base::Options& args, json::Json json, const server::Context& context,
               const std::function<void()>& remove_cert, base::OutputBuffer& out) {
  json::JsonObject body;
  if (json.is_object()) {
    body = std::move(json.as_object());
  } else if (!json.is_null()) {
    base::fail("the query body must start from a JSON object");
  }

  set_time_range(body, args);
  if (args.metadata) {
    server::get_metadata(context, body, out);
    remove_cert();
    return;
  }
  add_filters(body, args);

  const json::Json sent = std::move(body);
  // The direct exchange, opened up: the reply is checked while it arrives
  // and then read where it stands, entry by entry, without a value tree.
  const server::TextReply reply =
      server::receive_text(context, server::Method::Post, "query", &sent, server::ReadAsJson::Always);
  handle_reply(args, server::checked_reply(reply, server::reply_source(context, "query")), remove_cert, out);
}

void get_first_ts(const base::Options& args, const server::Context& context, base::OutputBuffer& out) {
  if (!args.first) base::fail("--first needs a label name");
  json::JsonObject body;
  body.push_back({"labels", json::JsonArray(server::expand_labels({json::Json(*args.first)}))});
  const json::Json sent = std::move(body);
  const server::TextReply reply =
      server::receive_text(context, server::Method::Post, "first", &sent, server::ReadAsJson::Always);
  json::write_checked(server::checked_reply(reply, server::reply_source(context, "first")), out);
}

}  // namespace vestrimo::query
