// The tokenizer probe: each input line to the server's tokenizer, the words
// and tokens printed back in the probe notation.
#pragma once

#include "server/exchange.h"

namespace vestrimo::intake {

void tokenize(const server::Context& context);

}  // namespace vestrimo::intake
