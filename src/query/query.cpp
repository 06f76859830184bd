/*
 * Sends the event query and prints its outcome in two separate steps, so that the caller can act
 * between them. send_query() turns the options into a request body, sends it and sorts the reply
 * into an outcome; the QueryResult carries that outcome and the checked reply over to
 * print_query_result(). The metadata request is the exception: its reply is printed while sending,
 * and nothing is left for the second step.
 */
#include "query/query.h"

#include <string>
#include <utility>

#include "base/failure.h"
#include "json/printer.h"
#include "json/reader.h"
#include "present/syslog.h"
#include "present/table.h"
#include "query/query_body.h"
#include "server/fetch.h"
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

}  // namespace

QueryResult send_query(const base::Options& args, json::Json document, const server::Context& context,
                       base::OutputBuffer& out) {
  json::JsonObject body;
  // The options are added to the members the document already has. A null document starts from an
  // empty body; an array, a string or another plain value is refused.
  if (document.is_object()) {
    body = std::move(document.as_object());
  } else if (!document.is_null()) {
    base::fail("the query body must start from a JSON object");
  }

  QueryResult result;
  set_time_range(body, args);
  if (args.metadata) {
    // Taken before add_filters(), so no filter options reach the metadata operation.
    const json::Json sent = std::move(body);
    server::ReplyText reply(server::ReadAsJson::IfTypedJson);
    server::fetch(context, {server::Method::Post, "metadata", &sent}, reply);
    server::print_reply(reply, out);
    // The outcome still has its default, MetadataPrinted, which makes the printing step do
    // nothing.
    return result;
  }
  add_filters(body, args);
  const std::optional<base::OutputForm> form = base::output_form(args.format);
  // When the format names no known form the optional is empty and equals neither value, so it goes
  // through the table check as well.
  const bool printed_here = form == base::OutputForm::Json || form == base::OutputForm::Syslog;
  if (!printed_here) present::table_form(args);  // a form the table cannot print fails before sending

  // The direct exchange, read where it stands: "success" and "error" as
  // values, the rest entry by entry, without a value tree.
  const json::Json sent = std::move(body);
  server::fetch(context, {server::Method::Post, "query", &sent}, result.reply);
  const json::Checked& reply = server::checked_text(result.reply);
  if (!reply.object) base::fail("the reply to the query is not a JSON object");
  json::JsonObject status;
  // Only members that are present are copied, so `status` may hold both, one or neither when
  // success is judged.
  for (std::string_view name : {"success", "error"}) {
    if (const json::TopMember* member = json::find_member(reply, name)) {
      std::size_t end = 0;
      status.push_back({std::string(name), json::read_value_at(reply.text, member->begin, end)});
    }
  }
  if (!server::reports_success(status)) {
    result.outcome = QueryResult::Outcome::Refused;
    result.error = server::reported_error(status, server::CheckedRequest::kQuery);
  } else if (form == base::OutputForm::Json) {
    // Only JSON gets its own outcome; syslog and table output share Entries and are told apart
    // again when printing.
    result.outcome = QueryResult::Outcome::JsonResult;
  } else {
    result.outcome = QueryResult::Outcome::Entries;
  }
  return result;
}

bool removes_certificate_first(const QueryResult& result) {
  return result.outcome == QueryResult::Outcome::Refused || result.outcome == QueryResult::Outcome::Entries;
}

void print_query_result(const QueryResult& result, const base::Options& args, base::OutputBuffer& out) {
  switch (result.outcome) {
    case QueryResult::Outcome::MetadataPrinted:
      return;
    case QueryResult::Outcome::Refused:
      // quit() ends the run, so control does not go on into the JSON case.
      base::quit(result.error);
    case QueryResult::Outcome::JsonResult: {
      const json::Checked& reply = result.reply.check.found;
      out.text += "{\"meta\": ";
      print_member(reply, json::find_member(reply, "metadata"), "{}", out);
      out.text += ", \"results\": ";
      print_member(reply, json::find_member(reply, "entries"), "[]", out);
      out.text += ", \"new_model\": ";
      print_member(reply, json::find_member(reply, "new_model"), "null", out);
      out.text += "}\n";
      return;
    }
    case QueryResult::Outcome::Entries: {
      const present::EntryList list = present::entries_of(result.reply.check.found);
      if (base::output_form(args.format) == base::OutputForm::Syslog) {
        present::print_syslog(list, args, out);
      } else {
        present::print_table(list, args, out);
      }
      return;
    }
  }
}

}  // namespace vestrimo::query
