// The wizard: one start of the client makes the report request and the
// filters request that the front end's setup page needs, and prints both
// replies as one object.
#include "server/wizard.h"

#include "base/failure.h"
#include "json/printer.h"
#include "server/reply_success.h"
#include "server/reply_text.h"

namespace vestrimo::server {

namespace {

// Whether "report" asks for a report request: present, not null, not empty.
bool wants_report(const std::optional<json::Json>& report) {
  if (!report || report->is_null()) return false;
  if (report->is_object()) return !report->as_object().empty();
  if (report->is_array()) return !report->as_array().empty();
  if (report->is_string()) return !report->as_string().empty();
  base::fail(
      "\"report\" of the input document must be an object, an array or a text, not a number or a boolean");
}

void print_result(json::Json report, json::Json filters, base::OutputBuffer& out) {
  json::JsonObject result;
  set(result, "report", std::move(report));
  set(result, "filters", std::move(filters));
  json::write_json(json::Json(std::move(result)), out);
}

}  // namespace

void run_wizard(const Context& context, json::Json& json, base::OutputBuffer& out) {
  if (!json.is_object()) base::fail("the wizard needs an input document that is a JSON object");
  json::JsonObject& document = json.as_object();
  json::Json report = nullptr;
  const std::optional<json::Json> report_body = take(document, "report");
  if (wants_report(report_body)) {
    ReplyText reply(ReadAsJson::IfTypedJson);
    fetch(context, {Method::Post, "report", &*report_body}, reply);
    if (reply.read_as_json) {
      json::Json result = value_tree(std::move(reply));
      if (!result.is_object()) base::fail("the server's report reply is JSON but not an object");
      if (!reports_success(result.as_object())) {
        // A failed report ends the wizard; the front end reads why from it.
        print_result(std::move(result), nullptr, out);
        return;
      }
      report = std::move(result);
    } else {
      json::JsonObject wrapper;
      set(wrapper, "success", true);
      set(wrapper, "base64", std::string(reply.body.view()));
      report = std::move(wrapper);
    }
  }
  json::Json filters = nullptr;
  if (!document.empty()) {
    ReplyText reply(ReadAsJson::IfTypedJson);
    fetch(context, {Method::Post, "filters", &json}, reply);
    filters = reply.read_as_json ? value_tree(std::move(reply)) : json::Json(std::string(reply.body.view()));
  }
  print_result(std::move(report), std::move(filters), out);
}

}  // namespace vestrimo::server
