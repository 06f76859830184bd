// Reading the reply of the digest request while it arrives. A server may
// list millions of digests; holding them as reply text, or as JSON values,
// would take several times the memory of the digest set. So the tokens of
// the check that reads the reply as it arrives go on to a lift of the
// "hashes" array of the top-level object (intake/member_lift.h): each of
// its texts that is a digest is kept in binary as soon as it is complete and
// goes into the digest set a chunk at a time, on a helper thread while the
// reply goes on arriving; only the rest of the reply is kept as text, for
// the JSON reader.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "intake/digest_set.h"
#include "intake/helper_thread.h"
#include "intake/member_lift.h"
#include "json/check.h"
#include "json/value.h"
#include "server/fetch.h"

namespace vestrimo::intake {

struct DigestReply {
  // The reply as the JSON reader gives it, except that when `lifted` holds a
  // count, its "hashes" member is an empty array standing in for the array
  // whose digests are in `known`.
  json::Json reply;
  std::optional<std::size_t> lifted;  // element count of the lifted array
  DigestSet known;
};

// A digest reply on its way in: the consumer that fetch() hands the reply
// to (or read_digest_reply a whole text). Once end() has come, `result`
// holds the reply.
struct DigestReceiver final : server::ReplyConsumer {
  // Keeps `source` for diagnostics.
  void head(const server::ReplyHead& head, const std::string& source) override;
  // Checks the next piece of the reply text and takes the digests in it.
  void text(std::string_view piece) override;
  // Ends the check (a body that ran to an unclean close is held to
  // server::require_proven_end) and fills `result`. A text that the JSON
  // reader refuses is an unexpected failure with the reader's fault, the
  // message starting with the source.
  void end(server::ReplyEnd end) override;

  std::string source = "reply";
  json::Check check;
  MemberLift lift{"hashes"};
  DigestSet known;
  // Digests of the array being read, in chunks: `filling` takes them as they
  // arrive, and a full chunk becomes `handed`, which the helper thread
  // inserts into `known` while the reply goes on arriving. A reply too short
  // to fill a chunk starts no thread.
  // Digests per chunk: two chunks take four megabytes, and each is large
  // enough that handing it over costs little beside inserting it. Tests
  // and the fuzzer make it small, so that short lists take the helper
  // thread's path too.
  std::size_t chunk = 65536;
  std::vector<Digest> filling;
  std::vector<Digest> handed;
  DigestReply result;
  HelperThread helper;  // last: ends before the members its task uses
};

// Sends the digest request (GET hashes, no body) as a direct exchange and
// reads the reply while it arrives.
DigestReply receive_digest_reply(const server::Context& context);

// Reads a whole reply text, as received in one piece; `source` names it in
// diagnostics.
DigestReply read_digest_reply(std::string_view text, std::string_view source);

}  // namespace vestrimo::intake
