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

}  // namespace

DigestReceiver::DigestReceiver() {
  lift.name = "hashes";
  // A repeated "hashes" member: the last array counts.
  lift.open = [this] {
    helper.wait();
    filling.clear();
    filling.reserve(chunk);
    // Sized by what arrives, never by a length the reply states: the set
    // grows with the digests that the helper thread inserts.
    known = DigestSet{};
  };
  lift.string_element = [this](std::string_view element) { take_element(*this, element); };
  check.lift = &lift;
}

void DigestReceiver::head(const server::ReplyHead&, const std::string& reply_source) {
  source = reply_source;
}

void DigestReceiver::text(std::string_view piece) {
  json::check_piece(check, piece);
}

void DigestReceiver::end(server::ReplyEnd end) {
  const bool accepted = json::finish_check(check);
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
