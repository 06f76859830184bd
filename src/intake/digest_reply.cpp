#include "intake/digest_reply.h"

#include <string>

#include "base/failure.h"
#include "intake/digest.h"
#include "json/reader.h"

namespace vestrimo::intake {
namespace {

void take_element(DigestReceiver& receiver, std::string_view element) {
  const std::optional<Digest> digest = parse_hex_digest(element);
  if (!digest) return;  // can never equal the digest of a line
  receiver.filling.push_back(*digest);
  if (receiver.filling.size() < receiver.chunk) return;
  receiver.helper.wait();
  std::swap(receiver.filling, receiver.handed);
  receiver.filling.clear();
  receiver.helper.start(
      [&receiver] { insert_all(receiver.known, receiver.handed.data(), receiver.handed.size()); });
}

// A repeated "hashes" member: the last array counts.
void restart(DigestReceiver& receiver) {
  receiver.helper.wait();
  receiver.filling.clear();
  receiver.filling.reserve(receiver.chunk);
  // Sized by what arrives, never by a length the reply states: the set
  // grows with the digests that the helper thread inserts.
  receiver.known = DigestSet{};
}

// Checks the tokens of the piece fed last and lifts the digests out of them.
void read_tokens(DigestReceiver& receiver) {
  for (;;) {
    const json::Token token = json::next_checked(receiver.check);
    switch (lift_token(receiver.lift, receiver.check.lexer, token)) {
      case Lifted::ArrayOpens:
        restart(receiver);
        break;
      case Lifted::StringElement:
        take_element(receiver, receiver.lift.element);
        break;
      case Lifted::Nothing:
        break;
    }
    if (json::ends_piece(token)) return;
  }
}

}  // namespace

void DigestReceiver::head(const server::ReplyHead&, const std::string& reply_source) {
  source = reply_source;
}

void DigestReceiver::text(std::string_view piece) {
  json::feed_check(check, piece, false);
  read_tokens(*this);
}

void DigestReceiver::end(server::ReplyEnd end) {
  json::feed_check(check, {}, true);
  read_tokens(*this);
  const bool accepted = !json::is_refused(check.lexer);
  server::require_proven_end(end, &check, accepted, source);
  if (!accepted) base::fail(source + ": " + json::describe(check.lexer.fault));
  helper.wait();
  insert_all(known, filling.data(), filling.size());
  filling.clear();
  result.reply = json::read_json_or_fail(lift.kept, source);
  if (lift.lifted) {
    result.lifted = lift.count;
    result.known = std::move(known);
  }
}

DigestReply receive_digest_reply(const server::Context& context) {
  DigestReceiver receiver;
  server::fetch(context, {server::Method::Get, "hashes", nullptr}, receiver);
  return std::move(receiver.result);
}

DigestReply read_digest_reply(std::string_view text, std::string_view source) {
  DigestReceiver receiver;
  receiver.source = source;
  receiver.text(text);
  receiver.end(server::ReplyEnd::Complete);
  return std::move(receiver.result);
}

}  // namespace vestrimo::intake
