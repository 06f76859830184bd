// The tokenizer probe (--tokenize, a hidden diagnostic command): each input
// line goes to the server's tokenizer, and the words and tokens that come
// back are printed in the probe notation.
#pragma once

#include "base/output_buffer.h"
#include "server/fetch.h"

namespace vestrimo::intake {

// The tokenizer probe. Reads standard input line by line and posts each
// non-empty line as {"text": line} to the tokenize operation. For a reply
// that reports success it prints to `out` the line, "Words: ", "Tokens: " (the reply's
// members in the probe notation, missing tokens shown as []) and an empty
// line, flushed at once; a reply whose words are missing or null, or whose
// tokens are null, prints nothing. A reply that reports failure puts its
// error on standard error, and the probe goes on with the next line. Input
// that is not UTF-8, a reply that is not a JSON object and every transport
// failure are unexpected failures.
void tokenize(const server::Context& context, base::OutputBuffer& out);

}  // namespace vestrimo::intake
