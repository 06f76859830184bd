#include "server/reply_text.h"

#include <utility>

#include "base/failure.h"
#include "json/printer.h"
#include "json/reader.h"

namespace vestrimo::server {

void ReplyText::head(const ReplyHead& head, const std::string& reply_source) {
  source = reply_source;
  content_type = head.content_type;
  // Only the exact text counts: "Application/JSON", or the type with a
  // charset parameter, is a reply to print as text.
  read_as_json = read == ReadAsJson::Always || content_type == "application/json";
}

void ReplyText::text(std::string_view piece) {
  body.append(piece);
  if (read_as_json) json::check_piece(check, piece);
}

void ReplyText::end(ReplyEnd end) {
  if (read_as_json) accepted = json::finish_check(check);
  require_proven_end(end, read_as_json ? &check : nullptr, accepted, source);
  check.found.text = body.view();
}

const json::Checked& checked_text(const ReplyText& reply) {
  if (!reply.accepted) base::fail(reply.source + ": " + describe(reply.check.lexer.fault));
  return reply.check.found;
}

json::Json value_tree(ReplyText&& reply) {
  checked_text(reply);
  const base::ByteBuffer text = std::move(reply.body);
  return json::read_json_or_fail(text.view(), reply.source);
}

void print_reply(const ReplyText& reply, base::OutputBuffer& out) {
  if (reply.read_as_json) {
    json::write_checked(checked_text(reply), out);
  } else {
    out.write_through(reply.body.view());
    out.text += '\n';
  }
}

}  // namespace vestrimo::server
