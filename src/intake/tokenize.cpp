/*
 * Handles one input line completely before the next: check, post, read the reply, print, flush. A
 * return inside the callback ends only the current line, while base::fail reports a failure that
 * is not handled here.
 */
#include "intake/tokenize.h"

#include <unistd.h>

#include <string>

#include "base/failure.h"
#include "base/utf8.h"
#include "intake/line_reader.h"
#include "intake/probe_notation.h"
#include "server/reply_success.h"
#include "server/reply_text.h"

namespace vestrimo::intake {

void tokenize(const server::Context& context, base::OutputBuffer& out) {
  unsigned long long line_number = 0;
  read_lines(STDIN_FILENO, [&](std::string_view as_read) {
    // Counted before empty lines are skipped, so the number in the error message matches the
    // line's place in the input.
    ++line_number;
    std::string_view text = without_line_feed(as_read);
    if (text.empty()) return;
    if (!base::valid_utf8(text))
      base::fail("input line " + std::to_string(line_number) + " is not valid UTF-8");

    json::Json body(json::JsonObject{{"text", json::Json(std::string(text))}});
    server::ReplyText received(server::ReadAsJson::Always);
    server::fetch(context, {server::Method::Post, "tokenize", &body}, received);
    // The tree must live until the printing is done, because object, tokens and words all refer
    // into it.
    const json::Json reply = server::value_tree(std::move(received));
    if (!reply.is_object()) base::fail("the tokenizer's reply is not a JSON object");
    const json::JsonObject& object = reply.as_object();

    if (!server::reports_success(object)) {
      base::eprint(server::reported_error(object, server::CheckedRequest::kTokenize));
      return;
    }
    // Stands in for a missing member only; tokens that are present but null stay null and suppress
    // the output below.
    static const json::Json kNoTokens{json::JsonArray{}};
    const json::Json* tokens = json::find(object, "tokens");
    if (tokens == nullptr) tokens = &kNoTokens;
    const json::Json* words = json::find(object, "words");
    // A reply without words (or with null tokens) says nothing to show.
    if (tokens->is_null() || words == nullptr || words->is_null()) return;

    out.text += text;
    out.text += "\nWords: ";
    out.text += probe_notation(*words);
    out.text += "\nTokens: ";
    out.text += probe_notation(*tokens);
    out.text += "\n\n";
    // Flushed per line: the probe is used interactively. A reader that went
    // away ends the probe before it sends another line.
    out.flush();
  });
}

}  // namespace vestrimo::intake
