/*
 * Maps command-line options to server requests through one constant table. selected_operation
 * returns a pointer to the first row whose test accepts the options. run_operation then hands the
 * wizard to run_wizard, or else chooses the JSON body, has fetch fill a ReplyText and prints that
 * to the output buffer.
 */
#include "server/operations.h"

#include <string>

#include "base/failure.h"
#include "base/text.h"
#include "server/labels.h"
#include "server/reply_text.h"
#include "server/wizard.h"

namespace vestrimo::server {

namespace {

// An option given with an empty value counts as not given, so the search goes on to the later
// rows.
bool has_text(const std::optional<std::string>& value) {
  return value && !value->empty();
}

// Row order is precedence: with both --report and --settings given, only --report runs. The
// lambdas capture nothing, which lets them convert to the plain function pointers of Operation.
constexpr Operation kOperations[] = {
    {"--relabel", [](const base::Options& a) { return a.relabel; }, Method::Post, "relabel", Body::Document,
     Printed::ByType},
    {"--report", [](const base::Options& a) { return a.report; }, Method::Post, "report", Body::Document,
     Printed::ByType},
    {"--filter-actions", [](const base::Options& a) { return a.filter_actions; }, Method::Post, "filters",
     Body::Document, Printed::ByType},
    {"--get-filters", [](const base::Options& a) { return a.get_filters; }, Method::Get, "filters",
     Body::Document, Printed::ByType},
    {"--debug-filters", [](const base::Options& a) { return a.debug_filters; }, Method::Post, "debug_filters",
     Body::Document, Printed::ByType},
    {"--refresh", [](const base::Options& a) { return a.refresh; }, Method::Get, "refresh", Body::Document,
     Printed::ByType},
    {"--wizard", [](const base::Options& a) { return a.wizard; }, Method::Post, "report", Body::Document,
     Printed::Wizard},
    {"--settings", [](const base::Options& a) { return a.settings; }, Method::Get, "settings", Body::Document,
     Printed::ByType},
    {"--mark", [](const base::Options& a) { return has_text(a.mark); }, Method::Post, "mark", Body::MarkIds,
     Printed::AsJson},
    {"--first", [](const base::Options& a) { return has_text(a.first); }, Method::Post, "first",
     Body::FirstLabels, Printed::AsJson},
};

// The pieces stay texts even when they look like numbers: "7,9" becomes {"ids": ["7", "9"]}.
json::Json mark_ids_body(const base::Options& args) {
  json::JsonArray ids;
  for (std::string& id : base::split_commas(args.mark.value_or(""))) ids.emplace_back(std::move(id));
  return json::JsonObject{{"ids", json::Json(std::move(ids))}};
}

// Wraps the value in a list of one for expand_labels, so a group or a negation works too: "bad"
// sends {"labels": [2, 3, 4]}.
json::Json first_labels_body(const base::Options& args) {
  if (!args.first) base::fail("--first needs a label name");
  return json::JsonObject{{"labels", json::Json(expand_labels({json::Json(*args.first)}))}};
}

}  // namespace

std::span<const Operation> operations() {
  return kOperations;
}

const Operation* selected_operation(const base::Options& args) {
  for (const Operation& operation : kOperations)
    if (operation.selected(args)) return &operation;
  return nullptr;
}

void run_operation(const Operation& operation, const Context& context, json::Json& document,
                   const base::Options& args, base::OutputBuffer& out) {
  // The wizard makes its own requests, so the method, path and body of its row are not read here.
  if (operation.printed == Printed::Wizard) {
    run_wizard(context, document, out);
    return;
  }
  // Declared outside the branches because `body` may point to it and must stay valid through the
  // fetch.
  json::Json built;
  const json::Json* body = &document;
  if (operation.body == Body::MarkIds) {
    built = mark_ids_body(args);
    body = &built;
  } else if (operation.body == Body::FirstLabels) {
    built = first_labels_body(args);
    body = &built;
  }
  // How the reply is to be read is fixed before the fetch that fills it.
  ReplyText reply(operation.printed == Printed::AsJson ? ReadAsJson::Always : ReadAsJson::IfTypedJson);
  fetch(context, {operation.method, operation.path, body}, reply);
  print_reply(reply, out);
}

}  // namespace vestrimo::server
