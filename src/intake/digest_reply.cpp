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

void start_digest_reply(DigestReceiver& receiver) {
  receiver.lift.name = "hashes";
  // A repeated "hashes" member: the last array counts.
  receiver.lift.open = [&receiver] {
    receiver.helper.wait();
    receiver.filling.clear();
    receiver.filling.reserve(receiver.chunk);
    // Sized by what arrives, never by a length the reply states: the set
    // grows with the digests that the helper thread inserts.
    receiver.known = DigestSet{};
  };
  receiver.lift.string_element = [&receiver](std::string_view element) { take_element(receiver, element); };
  receiver.check.lift = &receiver.lift;
}

void digest_reply_piece(DigestReceiver& receiver, std::string_view piece) {
  json::check_piece(receiver.check, piece);
}

DigestReply finish_digest_reply(DigestReceiver& receiver, server::ReplyEnd end, std::string_view what) {
  const bool accepted = json::finish_check(receiver.check);
  server::require_proven_end(end, &receiver.check, accepted, what);
  if (!accepted) base::fail(std::string(what) + ": " + json::describe(receiver.check.lexer.fault));
  receiver.helper.wait();
  insert_all(receiver.known, receiver.filling.data(), receiver.filling.size());
  receiver.filling.clear();
  DigestReply result;
  result.reply = json::read_json_or_fail(receiver.lift.kept, what);
  if (receiver.lift.lifted) {
    result.lifted = receiver.lift.count;
    result.known = std::move(receiver.known);
  }
  return result;
}

DigestReply receive_digest_reply(const server::Context& context) {
  DigestReceiver receiver;
  server::TextSink sink;
  sink.start = [&](const std::optional<std::string>&) { start_digest_reply(receiver); };
  sink.text = [&](std::string_view piece) { digest_reply_piece(receiver, piece); };
  const server::ReplyEnd end = server::send_request(context, server::Method::Get, "hashes", nullptr, sink);
  return finish_digest_reply(receiver, end, server::reply_source(context, "hashes"));
}

DigestReply read_digest_reply(std::string_view text, std::string_view what) {
  DigestReceiver receiver;
  start_digest_reply(receiver);
  digest_reply_piece(receiver, text);
  return finish_digest_reply(receiver, server::ReplyEnd::Complete, what);
}

}  // namespace vestrimo::intake
