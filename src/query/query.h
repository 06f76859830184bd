// The event query (the default command), in the steps between which the
// run driver removes the temporary certificate file.
#pragma once

#include <string>

#include "base/options.h"
#include "base/output_buffer.h"
#include "json/value.h"
#include "server/fetch.h"
#include "server/reply_text.h"

namespace vestrimo::query {

// What the query came to, and what is left to print.
struct QueryResult {
  enum class Outcome {
    MetadataPrinted,  // --metadata: the metadata reply is printed; nothing is left
    Refused,          // the reply does not report success: `error` is what to say
    JsonResult,       // -f json: the JSON result is left to print
    Entries,          // any other form: the entries are left to print
  };
  Outcome outcome = Outcome::MetadataPrinted;
  server::ReplyText reply{server::ReadAsJson::Always};  // the query's reply, checked
  std::string error;
};

// Builds the query body from `document` (the input document under --web,
// else an empty object) and the options, and sends it; with --metadata it
// sends the time range alone to the metadata operation instead and prints
// that reply to `out`. Fails (unexpected) on a document that is no object,
// a value of an option that cannot be sent, every transport failure and a
// reply that is no JSON object.
QueryResult send_query(const base::Options& args, json::Json document, const server::Context& context,
                       base::OutputBuffer& out);

// Whether the temporary certificate file goes before what is left is
// printed (a refusal's message, the entries) rather than after it (the
// metadata, the JSON result).
bool removes_certificate_first(const QueryResult& result);

// Prints what is left to `out`: the JSON result, or the entries in the form
// that the options choose. A refused query ends the run here through quit()
// with its error.
void print_query_result(const QueryResult& result, const base::Options& args, base::OutputBuffer& out);

}  // namespace vestrimo::query
