#include "intake/digest_reply.h"

#include <string>

#include "base/failure.h"
#include "intake/digest.h"
#include "server/json_reader.h"

namespace vestrimo::intake {
namespace {

// The fewest bytes that one more digest adds to a reply: 64 digits, two
// quotes and a comma.
constexpr std::size_t kDigestBytes = 67;

// Inserts the batched digests; their slots were asked for as they came, so
// the cache misses of a large set overlap instead of coming one by one.
void insert_batch(DigestReceiver& receiver) {
  for (std::size_t i = 0; i < receiver.batched; ++i) insert(receiver.known, receiver.batch[i]);
  receiver.batched = 0;
}

void take_element(DigestReceiver& receiver, std::string_view element) {
  const std::optional<Digest> digest = parse_hex_digest(element);
  if (!digest) return;  // can never equal the digest of a line
  prefetch(receiver.known, *digest);
  receiver.batch[receiver.batched++] = *digest;
  if (receiver.batched == std::size(receiver.batch)) insert_batch(receiver);
}

}  // namespace

void start_digest_reply(DigestReceiver& receiver, std::optional<std::size_t> stated_length) {
  receiver.stated_length = stated_length;
  receiver.lift.name = "hashes";
  // A repeated "hashes" member: the last array counts.
  receiver.lift.open = [&receiver] {
    receiver.batched = 0;
    receiver.known = make_digest_set(receiver.stated_length.value_or(0) / kDigestBytes);
  };
  receiver.lift.string_element = [&receiver](std::string_view element) { take_element(receiver, element); };
  receiver.check.lift = &receiver.lift;
}

void digest_reply_piece(DigestReceiver& receiver, std::string_view piece) {
  server::check_piece(receiver.check, piece);
}

DigestReply finish_digest_reply(DigestReceiver& receiver, std::string_view what) {
  if (server::finish_check(receiver.check) == server::TextShape::Refused)
    base::fail(std::string(what) + ": " + server::describe(receiver.check.fault));
  insert_batch(receiver);
  DigestReply result;
  result.reply = server::read_json_or_fail(receiver.lift.kept, what);
  if (receiver.lift.lifted) {
    result.lifted = receiver.lift.count;
    result.known = std::move(receiver.known);
  }
  return result;
}

DigestReply receive_digest_reply(const server::Context& context) {
  DigestReceiver receiver;
  server::TextSink sink;
  sink.start = [&](const std::optional<std::string>&, std::optional<std::size_t> length) {
    start_digest_reply(receiver, length);
  };
  sink.text = [&](std::string_view piece) { digest_reply_piece(receiver, piece); };
  server::send_request(context, server::Method::Get, "hashes", nullptr, sink);
  return finish_digest_reply(receiver, server::reply_source(context, "hashes"));
}

DigestReply read_digest_reply(std::string_view text, std::string_view what) {
  DigestReceiver receiver;
  start_digest_reply(receiver, text.size());
  digest_reply_piece(receiver, text);
  return finish_digest_reply(receiver, what);
}

}  // namespace vestrimo::intake
