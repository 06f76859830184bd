// Reading the reply of the digest request. A server may list millions of
// digests; reading them as a JSON array of texts first would hold every
// digest twice more (as reply text and as JSON values). So the "hashes"
// array is read straight into a digest set when it has the plain form the
// server sends (texts of printable ASCII without escapes); the rest of the
// reply, with that array emptied, goes through the JSON reader as usual.
// Any other form is read entirely by the JSON reader.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "intake/digest_set.h"
#include "server/json.h"

namespace vestrimo::intake {

struct DigestReply {
  // The reply as the JSON reader gives it, except that when `lifted` holds a
  // count, its "hashes" member is an empty array standing in for the array
  // that was read into `known` directly.
  server::Json reply;
  std::optional<std::size_t> lifted;  // element count of the lifted array
  DigestSet known;                    // the lifted digests, when `lifted`
};

// Reads `text`, the reply body as text. A text that the JSON reader refuses
// is an unexpected failure whose message starts with `what`.
DigestReply read_digest_reply(std::string_view text, std::string_view what);

// The digests among `hashes`: texts of 64 lower-case hex digits. Anything
// else can never equal the digest of a line and is left out.
DigestSet known_digests(const server::JsonArray& hashes);

}  // namespace vestrimo::intake
