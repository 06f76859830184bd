// The operations of the command chain that a request serves: one row each,
// in the order in which the run driver tries them, saying which option
// selects it, what it sends where, and how its reply is read and printed.
// The import, the tokenizer probe and the event query, which do more than
// one request's work, are the driver's own.
#pragma once

#include <span>

#include "base/options.h"
#include "base/output_buffer.h"
#include "json/value.h"
#include "server/fetch.h"

namespace vestrimo::server {

// What an operation sends.
enum class Body {
  Document,     // the driver's JSON object (the input document, or {})
  MarkIds,      // {"ids": [...]}: the --mark value split at every comma, pieces kept as texts
  FirstLabels,  // {"labels": [...]}: the label codes of the --first value
};

// How its reply is read and printed.
enum class Printed {
  ByType,  // the JSON exchange: typed exactly "application/json", in the printed
           // JSON form; anything else as its text and one line feed
  AsJson,  // the direct exchange: read as JSON whatever its type, in the printed JSON form
  Wizard,  // the wizard's two requests and one combined result (server/wizard.h)
};

struct Operation {
  const char* option;                           // the option that selects it, as typed
  bool (*selected)(const base::Options& args);  // whether the command line selects it
  Method method;
  const char* path;  // below <uri>/api/; the wizard's first request
  Body body;
  Printed printed;
};

// Every row, in the order of the command chain: --relabel, --report,
// --filter-actions, --get-filters, --debug-filters, --refresh, --wizard,
// --settings, --mark (with a non-empty value), --first (with a non-empty
// value).
std::span<const Operation> operations();

// The first row that `args` selects, or nullptr when none does.
const Operation* selected_operation(const base::Options& args);

// Runs `operation`: builds its body from `document` (the driver's JSON
// object; the wizard takes its "report" out) or from `args`, sends it and
// prints the reply to `out` as the row says. The run ends with status 0
// whatever the server answered; what fails is an unexpected failure (the
// transport, a reply read as JSON that is not JSON, a --first label that
// is no label).
void run_operation(const Operation& operation, const Context& context, json::Json& document,
                   const base::Options& args, base::OutputBuffer& out);

}  // namespace vestrimo::server
