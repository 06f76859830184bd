// A reply received whole as text, checked as JSON while it arrives when it
// is read as JSON, and the three things the client does with such a reply:
// print it as the pass-through prints, read it where it stands (the query's
// forms), or make its value tree (a small reply).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/byte_buffer.h"
#include "base/output_buffer.h"
#include "json/check.h"
#include "json/value.h"
#include "server/fetch.h"

namespace vestrimo::server {

// Which replies are read as JSON: every reply (the direct exchange), or
// only one typed exactly "application/json" (the JSON exchange).
enum class ReadAsJson { Always, IfTypedJson };

// The consumer: hand it to fetch(), then use it through the functions
// below. The text grows as it arrives; when it is read as JSON, the lexer
// checks it as it arrives, and a body that ran to an unclean close is held
// to require_proven_end.
struct ReplyText final : ReplyConsumer {
  explicit ReplyText(ReadAsJson read) : read(read) {}

  void head(const ReplyHead& head, const std::string& source) override;
  void text(std::string_view piece) override;
  void end(ReplyEnd end) override;

  ReadAsJson read;
  std::string source;                       // "reply from <uri>/api/<path>"
  std::optional<std::string> content_type;  // no value: none sent
  bool read_as_json = false;
  base::ByteBuffer body;  // the reply's text, as it arrived
  json::Check check;
  bool accepted = false;  // read as JSON, and the check accepted it
};

// The check's findings on a reply read as JSON, its text in place. A reply
// that the check refused ends the run as an unexpected failure: the source,
// then the fault ("reply from ...: Expecting value: line 1 column 1 (char
// 0)").
const json::Checked& checked_text(const ReplyText& reply);

// The value tree of a reply read as JSON (refused as checked_text refuses);
// the text is released once the tree is built. For small replies: large
// ones are read where they stand (checked_text, json/cursor.h).
json::Json value_tree(ReplyText&& reply);

// The reply as the pass-through prints it: a reply read as JSON in the
// printed JSON form (printed from its text; refused as checked_text
// refuses), any other reply as its text and one line feed.
void print_reply(const ReplyText& reply, base::OutputBuffer& out);

}  // namespace vestrimo::server
