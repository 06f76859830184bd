// The wizard: one start of the client makes the report request and the
// filters request that the front end's setup page needs, and prints both
// replies as one object.
#include "server/wizard.h"

#include "base/failure.h"
#include "json/printer.h"
#include "server/reply_success.h"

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
    Exchange exchange = post_json(context, "report", *report_body);
    if (exchange.encoded) {
      if (!exchange.result.is_object()) base::fail("the server's report reply is JSON but not an object");
      if (!reports_success(exchange.result.as_object())) {
        // A failed report ends the wizard; the front end reads why from it.
        print_result(std::move(exchange.result), nullptr, out);
        return;
      }
      report = std::move(exchange.result);
    } else {
      json::JsonObject wrapper;
      set(wrapper, "success", true);
      set(wrapper, "base64", std::move(exchange.result));
      report = std::move(wrapper);
    }
  }
  json::Json filters = nullptr;
  if (!document.empty()) filters = post_json(context, "filters", json).result;
  print_result(std::move(report), std::move(filters), out);
}

}  // namespace vestrimo::server
