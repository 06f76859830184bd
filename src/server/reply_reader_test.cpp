/*
 * Tests the reply reader by feeding it literal HTTP replies and comparing what comes out with what
 * each case expects. Bytes go through read_whole, which has read_pieces run a fresh reader over
 * several ways of cutting the same input; read_pieces drives read_all for each piece and then ends
 * the connection with finish_reply. The result is gathered in an Outcome, so that two runs can be
 * compared as one value. Most tests are tables of named cases, and the refusal tables share
 * expect_refused, whose returned outcomes let a test add checks of its own.
 */
#include "server/reply_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vestrimo::server {
namespace {

using namespace std::string_literals;

// What the reader made of a whole exchange.
struct Outcome {
  // True for ReplyEnd::Complete alone, so an unclean close counts as not accepted.
  bool accepted = false;
  bool unclean_close = false;  // the body ran to a close without a TLS close notify
  // Copied from the reader whatever the end was: an unclean close fills it too, without being a
  // refusal.
  std::string fault;
  // A count and not a flag, so that a head handed on twice, or one for an interim reply, shows up
  // as a number other than 1.
  int heads = 0;  // how many times the head was handed on
  int status = 0;
  std::optional<std::string> content_type;
  std::string body;
  // Set once body bytes arrive while no head has been seen, and never cleared; a caller could not
  // yet know the status such bytes belong to.
  bool body_before_head = false;
};

// Compares all the members, because read_whole relies on it to tell whether two ways of cutting
// the bytes differ in anything. A member added to Outcome must be added here too, or a difference
// in it goes unnoticed.
bool operator==(const Outcome& a, const Outcome& b) {
  return a.accepted == b.accepted && a.unclean_close == b.unclean_close && a.fault == b.fault &&
         a.heads == b.heads && a.status == b.status && a.content_type == b.content_type && a.body == b.body &&
         a.body_before_head == b.body_before_head;
}

// GoogleTest prints an Outcome through this operator when a comparison fails. An unclean close
// prints as "refused" with its fault, since it is not accepted. The body goes through
// PrintToString so that CR, LF and other control bytes show as escapes.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << (o.accepted ? "accepted" : "refused: " + o.fault) << ", heads " << o.heads << ", status "
             << o.status << ", type " << o.content_type.value_or("(none)") << ", body "
             << testing::PrintToString(o.body);
}

// Reads all of `bytes`, calling `head` with each head and `body` with each
// run of body bytes as read_reply_bytes finds them; false once refused.
struct Handler {
  // The defaults do nothing, so a test may set one handler and leave the other out. Calling an
  // empty std::function would throw instead.
  std::function<void(const ReplyHead&)> head = [](const ReplyHead&) {};
  std::function<void(std::string_view)> body = [](std::string_view) {};
};
// The views passed to `body` point into `bytes`, so a handler that keeps them must copy, as the
// ones here do by appending to a string.
bool read_all(ReplyReader& reader, std::string_view bytes, const Handler& handler) {
  // The test stands at the end so that an empty piece still makes one call to read_reply_bytes;
  // read_whole produces such pieces when it cuts at either end.
  do {
    // A fresh result for each call, so that no head or body run from the call before is handed on
    // again.
    ReplyBytes found;
    if (!read_reply_bytes(reader, bytes, found)) return false;
    // The head goes out before the body bytes of the same call, which keeps the order that
    // body_before_head checks.
    if (found.head) handler.head(*found.head);
    if (!found.body.empty()) handler.body(found.body);
    // One call may stop short of the end, after a head or a run of body bytes. Dropping what it
    // used puts the next call at the first unread byte; `used` must not exceed the size of
    // `bytes`, or remove_prefix is undefined.
    bytes.remove_prefix(found.used);
  } while (!bytes.empty());
  return true;
}

// Reads `pieces` in turn, then the connection's end.
Outcome read_pieces(const std::vector<std::string_view>& pieces, bool clean) {
  // The handlers below hold a reference to this outcome, so it has to outlive the handler.
  Outcome outcome;
  ReplyReader reader;
  const Handler handler{
      [&](const ReplyHead& head) {
        ++outcome.heads;
        outcome.status = head.status;
        outcome.content_type = head.content_type;
      },
      [&](std::string_view bytes) {
        if (outcome.heads == 0) outcome.body_before_head = true;
        outcome.body += bytes;
      },
  };
  // Stays true when there are no pieces at all, so that a connection closed before its first byte
  // still reaches finish_reply.
  bool going = true;
  for (std::string_view piece : pieces) {
    going = read_all(reader, piece, handler);
    // A refusal ends the reading: the pieces after it are not offered to the reader.
    if (!going) break;
  }
  // finish_reply is asked only while the reply stands. After a refusal the end is set here
  // directly, so the fault that read_reply_bytes left is the one reported.
  const ReplyEnd end = going ? finish_reply(reader, clean) : ReplyEnd::Refused;
  outcome.accepted = end == ReplyEnd::Complete;
  outcome.unclean_close = end == ReplyEnd::UncleanClose;
  outcome.fault = reader.fault;
  return outcome;
}

// The outcome of `bytes` read whole, after checking that every way of
// cutting them into pieces gives the same (two pieces at every place, and
// byte by byte).
Outcome read_whole(std::string_view bytes, bool clean = true) {
  // The whole input as one piece is the yardstick for the other cuts, faults included: the wording
  // of a fault may not depend on where the bytes were split.
  const Outcome whole = read_pieces({bytes}, clean);
  std::vector<std::string_view> single_bytes;
  // For empty input this adds nothing, so the reader meets the close without a single call, while
  // the whole run above makes one call with no bytes.
  for (std::size_t i = 0; i < bytes.size(); ++i) single_bytes.push_back(bytes.substr(i, 1));
  EXPECT_EQ(read_pieces(single_bytes, clean), whole) << "byte by byte: " << testing::PrintToString(bytes);
  // Trying each cut reads the input once per position, so the work grows with the square of its
  // size. The replies of about 70,000 bytes are therefore checked whole and byte by byte only.
  if (bytes.size() <= 600) {
    // Both ends are included: a cut at 0 or at the full size gives one empty piece, which must
    // change nothing.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      EXPECT_EQ(read_pieces({bytes.substr(0, cut), bytes.substr(cut)}, clean), whole)
          << "cut at " << cut << ": " << testing::PrintToString(bytes);
    }
  }
  return whole;
}

struct Accepted {
  const char* name;
  std::string bytes;
  int status;
  std::optional<std::string> content_type;
  std::string body;
};

TEST(ReplyReader, AcceptsWellFramedReplies) {
  // Rows sit at the edges of what is allowed. The lengths "3" and "003, 3" all come to 3 and so
  // agree; the chunk size "00A" is 10 and is followed by ten digits. The 204 row states a length
  // of 5 and yet completes with no body bytes.
  const Accepted cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}", 200,
       "application/json", "{}"},
      {"no reason phrase", "HTTP/1.1 404\r\nContent-Length: 1\r\n\r\nx", 404, std::nullopt, "x"},
      {"empty reason phrase", "HTTP/1.1 500 \r\nContent-Length: 1\r\n\r\nx", 500, std::nullopt, "x"},
      {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc", 200, std::nullopt, "abc"},
      {"empty body", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 200, std::nullopt, ""},
      {"interim replies skipped",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </x>\r\nContent-Length: 7\r\n\r\n"
       "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok",
       201, std::nullopt, "ok"},
      {"equal lengths repeated", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\ncontent-length: 003, 3\r\n\r\nabc",
       200, std::nullopt, "abc"},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/plain\r\n\r\n"
       "3\r\nabc\r\n1\r\nd\r\n0\r\n\r\n",
       200, "text/plain", "abcd"},
      {"chunked: extensions, trailers, upper-case hex, leading zeros",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n"
       "00A ; name=value;q=\"a \\\"b\\\" c\"\r\n0123456789\r\n0;last\r\nX-Trailer: t\r\nX-Other: u\r\n\r\n",
       200, std::nullopt, "0123456789"},
      {"body to a clean close", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html>\r\n", 200,
       "text/html", "<html>\r\n"},
      {"204 has no body", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", 204, std::nullopt, ""},
      {"304 has no body", "HTTP/1.1 304 Not Modified\r\n\r\n", 304, std::nullopt, ""},
      {"identity is no coding", "HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nContent-Length: 1\r\n\r\nx",
       200, std::nullopt, "x"},
      {"field values with TABs and bytes beyond ASCII",
       "HTTP/1.1 200 OK\r\nX-A:\t v\x80\xff w \t\r\nX-Empty:\r\nContent-Length: 1\r\n\r\nx", 200,
       std::nullopt, "x"},
      {"Content-Type kept as sent, blanks around it dropped",
       "HTTP/1.1 200 OK\r\ncontent-TYPE:  Text/Plain; charset=UTF-8 \r\nContent-Type: Text/Plain; "
       "charset=UTF-8\r\nContent-Length: 0\r\n\r\n",
       200, "Text/Plain; charset=UTF-8", ""},
      {"the largest length the client represents, body to come",
       "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n", 200, std::nullopt, ""},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyReader reader;
    std::string body;
    // Reads the case once without ending the connection, so that a row whose body never arrives
    // can be checked as well. An assertion here, unlike an expectation, ends the whole test and
    // leaves the later rows unread.
    ASSERT_TRUE(read_all(reader, c.bytes, {.body = [&](std::string_view b) { body += b; }})) << reader.fault;
    // Its length is 9223372036854775807, or 2^63 - 1, and no body byte follows. The reader must
    // accept the head and still wait; read_whole would end the connection and get a refusal for a
    // body cut short, so this row stops here.
    if (std::string_view(c.name).starts_with("the largest")) {
      EXPECT_FALSE(reply_complete(reader));
      continue;
    }
    const Outcome outcome = read_whole(c.bytes);
    EXPECT_TRUE(outcome.accepted) << outcome;
    // Holds for the row with interim replies too: the 100 and 103 replies are read and dropped,
    // and the 201 alone is handed on.
    EXPECT_EQ(outcome.heads, 1);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.content_type, c.content_type);
    EXPECT_EQ(outcome.body, c.body);
    EXPECT_FALSE(outcome.body_before_head);
  }
}

struct Refused {
  const char* name;
  std::string bytes;
  // Searched for inside the reader's fault, so a row may give just the words that tell its fault
  // from others.
  std::string fault;  // part of the fault
  bool clean = true;  // how the connection ended
};

// Adds the empty line that ends the header section, so each field in `fields` must bring its own
// CRLF. With "" the result is a status line and an empty line: a reply with no length, whose body
// runs to the close.
std::string head_with(std::string_view fields) {
  return "HTTP/1.1 200 OK\r\n" + std::string(fields) + "\r\n";
}

// Reads each case whole and in pieces: refused, with its fault. Returns the
// outcomes, for checks of their own.
template <std::size_t N>
std::vector<Outcome> expect_refused(const Refused (&cases)[N]) {
  // One outcome per case, in the order of the cases, so that callers can match outcomes[i] with
  // cases[i].
  std::vector<Outcome> outcomes;
  for (const Refused& c : cases) {
    outcomes.push_back(read_whole(c.bytes, c.clean));
    // This check alone would also pass for an unclean close; the fault text below pins down the
    // reason.
    EXPECT_FALSE(outcomes.back().accepted) << c.name << ": " << outcomes.back();
    EXPECT_NE(outcomes.back().fault.find(c.fault), std::string::npos)
        << c.name << ": " << outcomes.back().fault;
  }
  return outcomes;
}

TEST(ReplyReader, RefusesLengthsThatAreInvalidOrConflict) {
  // The numbers straddle the limit: 9223372036854775808 is 2^63, one more than the largest length
  // accepted, and 18446744073709551616 is 2^64, which would wrap to 0 in 64 bits. The row with
  // 2^62 is within range, so its head is accepted and it fails at the close, after 3 bytes.
  const Refused cases[] = {
      {"two lengths that differ",
       head_with("Content-Length: 29\r\nContent-Length: 12\r\n") + "0123456789abcdefghijklmnopqrs",
       "conflicting Content-Length values (29 and 12)"},
      {"a list of lengths that differ", head_with("Content-Length: 12, 29\r\n") + "0123456789ab",
       "conflicting"},
      {"digits then letters", head_with("Content-Length: 12abc\r\n") + "0123456789ab",
       "not a decimal number"},
      {"hexadecimal", head_with("Content-Length: 0x1d\r\n"), "not a decimal number"},
      {"negative", head_with("Content-Length: -1\r\n"), "not a decimal number"},
      {"signed", head_with("Content-Length: +5\r\n") + "abcde", "not a decimal number"},
      {"empty", head_with("Content-Length: \r\n"), "not a decimal number"},
      {"empty element", head_with("Content-Length: 5,\r\n") + "abcde", "not a decimal number"},
      {"two numbers in one element", head_with("Content-Length: 5 5\r\n") + "abcde", "not a decimal number"},
      {"2^63", head_with("Content-Length: 9223372036854775808\r\n"), "beyond what the client can represent"},
      {"2^64", head_with("Content-Length: 18446744073709551616\r\n"), "beyond what the client can represent"},
      {"a hundred digits", head_with("Content-Length: " + std::string(100, '9') + "\r\n"), "beyond"},
      {"more bytes than the length", head_with("Content-Length: 12\r\n") + "0123456789abcdefghijklmnopqrs",
       "bytes after the end"},
      {"a length and chunked",
       head_with("Content-Length: 3\r\nTransfer-Encoding: chunked\r\n") + "3\r\nabc\r\n0\r\n\r\n",
       "both Transfer-Encoding and Content-Length"},
      {"body cut short", head_with("Content-Length: 10\r\n") + "01234", "closed after 5 of the 10 bytes"},
      {"a claim of 2^62 bytes, then the close", head_with("Content-Length: 4611686018427387904\r\n") + "abc",
       "closed after 3 of the 4611686018427387904 bytes"},
  };
  // The outcomes are not looked at further, because a body may have been partly handed on by then:
  // the row cut short delivers "01234" before the close refuses it.
  expect_refused(cases);
}

TEST(ReplyReader, RefusesCodingsItNeverAskedFor) {
  const Refused cases[] = {
      {"gzip content", head_with("Content-Encoding: gzip\r\nContent-Length: 3\r\n") + "\x1f\x8b\x08",
       "content coding \"gzip\""},
      {"deflate content", head_with("Content-Type: text/plain\r\nContent-Encoding: deflate\r\n"),
       "\"deflate\""},
      {"an unknown content coding", head_with("Content-Encoding: x-nobody-knows\r\nContent-Length: 0\r\n"),
       "\"x-nobody-knows\""},
      {"identity, then gzip", head_with("Content-Encoding: identity, gzip\r\nContent-Length: 0\r\n"),
       "\"gzip\""},
      {"a second field",
       head_with("Content-Encoding: identity\r\nContent-Encoding: br\r\nContent-Length: 0\r\n"), "\"br\""},
      {"gzip transfer", head_with("Transfer-Encoding: gzip\r\n"), "transfer coding \"gzip\""},
      {"gzip, then chunked", head_with("Transfer-Encoding: gzip, chunked\r\n"), "transfer coding"},
      {"chunked twice", head_with("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n"),
       "transfer coding"},
      {"identity transfer", head_with("Transfer-Encoding: identity\r\n"), "transfer coding"},
      {"chunked with a parameter", head_with("Transfer-Encoding: chunked;q=1\r\n"), "transfer coding"},
      {"chunked in HTTP/1.0", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       "HTTP/1.0"},
      {"a switch of protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n",
       "switch of protocols"},
  };
  const std::vector<Outcome> outcomes = expect_refused(cases);
  // Several rows carry bytes after the header section, such as the three after the gzip field. An
  // empty body shows that the refusal came before any of them were handed on as content.
  for (std::size_t i = 0; i < outcomes.size(); ++i) EXPECT_EQ(outcomes[i].body, "") << cases[i].name;
}

TEST(ReplyReader, RefusesMalformedHeaderSections) {
  // Rows that hold a NUL need a string of known size, through the `s` suffix or an explicit count
  // (the 10 in one row covers "X-A: a", the NUL, "b" and CRLF). A plain literal would end at the
  // NUL and test something else.
  const Refused cases[] = {
      {"two-digit status", "HTTP/1.1 20 OK\r\n\r\n", "malformed status line"},
      {"four-digit status", "HTTP/1.1 2000 OK\r\n\r\n", "malformed status line"},
      {"status below 100", "HTTP/1.1 099 OK\r\n\r\n", "malformed status line"},
      {"HTTP/2", "HTTP/2 200 OK\r\n\r\n", "malformed status line"},
      {"HTTP/2.0", "HTTP/2.0 200 OK\r\n\r\n", "malformed status line"},
      {"lower-case protocol", "http/1.1 200 OK\r\n\r\n", "malformed status line"},
      {"two blanks", "HTTP/1.1  200 OK\r\n\r\n", "malformed status line"},
      {"no blank after the status", "HTTP/1.1 200OK\r\n\r\n", "malformed status line"},
      {"control character in the reason", "HTTP/1.1 200 O\x01K\r\n\r\n", "malformed status line"},
      {"not HTTP", "ICY 200 OK\r\n\r\n", "malformed status line"},
      {"an empty line first", "\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "malformed status line"},
      {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 0\n\n", "bare line feed"},
      {"a bare line feed after the fields", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\n", "bare line feed"},
      {"a bare CR inside a field", head_with("X-A: a\rb\r\nContent-Length: 0\r\n"), "malformed header field"},
      {"a NUL inside a field", head_with(std::string("X-A: a\0b\r\n", 10)), "malformed header field"},
      {"a DEL inside a field", head_with("X-A: a\x7f\r\n"), "malformed header field"},
      {"a blank line start before the first field", head_with(" X-A: a\r\nContent-Length: 0\r\n"),
       "starts with a blank"},
      {"a folded length unfolded into a list", head_with("Content-Length: 2\r\n 3\r\n") + "ab",
       "not a decimal number"},
      {"a NUL in a field name", head_with("X\0Y: 1\r\nContent-Length: 0\r\n"s), "malformed header field"},
      {"a NUL before the colon of Content-Length", head_with("Content-Length\0: 2\r\n"s) + "ab",
       "malformed header field"},
      {"a blank before the colon", head_with("Content-Length : 0\r\n"), "malformed header field"},
      {"no colon", head_with("Content-Length 0\r\n"), "malformed header field"},
      {"an empty name", head_with(": x\r\n"), "malformed header field"},
      {"conflicting types", head_with("Content-Type: text/plain\r\nContent-Type: application/json\r\n"),
       "conflicting Content-Type"},
      {"a field of 70,000 bytes", head_with("X-A: " + std::string(70000, 'a') + "\r\n"),
       "larger than 64 KiB"},
      {"a status line of 70,000 bytes", "HTTP/1.1 200 " + std::string(70000, 'a') + "\r\n\r\n",
       "larger than 64 KiB"},
      {"interim replies of 70,000 bytes in all",
       [] {
         std::string many;
         // Each interim reply is 100 bytes: 23 for the status line, 75 for the field and 2 for the
         // empty line. 700 of them make 70,000, beyond the 65,536 allowed, although each one is
         // small; the limit is passed within the 656th.
         for (int i = 0; i < 700; ++i)
           many += "HTTP/1.1 100 Continue\r\nX: " + std::string(70, 'x') + "\r\n\r\n";
         // A well-formed final reply follows, so that the total size is the one thing left to
         // refuse.
         return many + "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
       }(),
       "larger than 64 KiB"},
      {"closed in the status line", "HTTP/1.1 200", "before the reply's headers were complete"},
      {"closed in the fields", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", "before the reply's headers"},
      {"closed after an interim reply", "HTTP/1.1 100 Continue\r\n\r\n", "before the reply's headers"},
      {"closed before any byte", "", "before the reply's headers"},
  };
  const std::vector<Outcome> outcomes = expect_refused(cases);
  // A fault in the header section must come before the head is handed on, or a caller would act on
  // a status from a reply that is then refused.
  for (std::size_t i = 0; i < outcomes.size(); ++i) EXPECT_EQ(outcomes[i].heads, 0) << cases[i].name;
}

TEST(ReplyReader, RefusesChunkFramingFaults) {
  // An accepted header section for all the rows, so that each fault lies in the chunk framing or
  // the trailers.
  const std::string chunked = head_with("Transfer-Encoding: chunked\r\n");
  // 10000000000000000 in hexadecimal is 2^64 and 8000000000000000 is 2^63, so both pass the limit
  // of 2^63 - 1. In the row with "abcd", the size 3 takes "abc" and the "d" stands where the CR is
  // due.
  const Refused cases[] = {
      {"a size that is no number", chunked + "xyz\r\n", "malformed chunk size line"},
      {"an empty size line", chunked + "\r\n", "malformed chunk size line"},
      {"a signed size", chunked + "+3\r\nabc\r\n0\r\n\r\n", "malformed chunk size line"},
      {"a size that overflows", chunked + "10000000000000000\r\n", "beyond what the client can represent"},
      {"the largest size and more digits", chunked + "8000000000000000\r\n", "beyond"},
      {"data longer than its size", chunked + "3\r\nabcd\r\n0\r\n\r\n", "not followed by CRLF"},
      {"data followed by a bare LF", chunked + "3\r\nabc\n0\r\n\r\n", "not followed by CRLF"},
      {"an extension without a name", chunked + "3;\r\nabc\r\n0\r\n\r\n", "malformed chunk size line"},
      {"an extension with an empty value", chunked + "3;a=\r\nabc\r\n0\r\n\r\n", "malformed chunk size line"},
      {"an unclosed quoted extension", chunked + "3;a=\"b\r\nabc\r\n0\r\n\r\n", "malformed chunk size line"},
      {"junk after the size", chunked + "3 x\r\nabc\r\n0\r\n\r\n", "malformed chunk size line"},
      {"a size line of 5,000 bytes", chunked + "3;a=" + std::string(5000, 'b') + "\r\n", "longer than 4096"},
      {"a NUL in a chunk extension", chunked + "2;a\0=b\r\nab\r\n0\r\n\r\n"s, "malformed chunk size line"},
      {"a NUL in a trailer's name", chunked + "0\r\nX\0: t\r\n\r\n"s, "malformed header field"},
      {"a malformed trailer", chunked + "0\r\nno colon\r\n\r\n", "malformed header field"},
      {"bytes after the last chunk", chunked + "0\r\n\r\nHTTP/1.1 200 OK\r\n", "bytes after the end"},
      {"closed inside a chunk", chunked + "5\r\nab", "inside the chunked body"},
      {"closed before the last chunk", chunked + "2\r\nab\r\n", "inside the chunked body"},
      {"closed in the trailers", chunked + "0\r\nX: a\r\n", "inside the chunked body"},
  };
  // Neither heads nor bodies are checked for absence: the head is complete before the first chunk,
  // and data may go on before a later fault, as "ab" does when the connection closes inside a
  // chunk of 5.
  expect_refused(cases);
}

// A reply whose framing ended stands, however the connection ends; one
// whose body runs to the close is complete at a clean close, and at an
// unclean one may be cut short: that is for the exchange to weigh.
TEST(ReplyReader, AnUncleanCloseCutsOnlyABodyThatEndsAtTheClose) {
  // The length and the last chunk prove the end by themselves, so the missing close notify does
  // not matter in these two.
  EXPECT_TRUE(read_whole(head_with("Content-Length: 2\r\n") + "ok", false).accepted);
  EXPECT_TRUE(
      read_whole(head_with("Transfer-Encoding: chunked\r\n") + "2\r\nok\r\n0\r\n\r\n", false).accepted);
  EXPECT_TRUE(read_whole(head_with("") + "ok", true).accepted);
  // With no length and no chunks, the close is the one sign of the end, so the same framing that
  // was accepted just above at a clean close is not accepted here.
  const Outcome unclean = read_whole(head_with("") + "partial", false);
  EXPECT_FALSE(unclean.accepted);
  EXPECT_TRUE(unclean.unclean_close) << unclean;
  // The bytes are still handed on, so that a caller with another proof of the body's end can use
  // them.
  EXPECT_EQ(unclean.body, "partial");
  EXPECT_NE(unclean.fault.find("without a TLS close notify"), std::string::npos) << unclean.fault;
}

// Obsolete line folding: a field line that starts with a blank continues the
// one before it, and the fold (with the blanks around it) reads as one
// blank, in header and trailer sections alike.
TEST(ReplyReader, UnfoldsFoldedFieldLines) {
  // In the row with two folds, "a", "b" and "c" are parted by blanks, TABs and line ends, and each
  // such run becomes one blank: "a b c". In the look-alike row the second line belongs to X-A, so
  // no length is stated and "abc" runs to the clean close; read as a length of 5, it would be cut
  // short.
  const Accepted cases[] = {
      {"a folded Content-Type",
       head_with("Content-Type: text/plain;\r\n \t charset=utf-8\r\nContent-Length: 1\r\n") + "x", 200,
       "text/plain; charset=utf-8", "x"},
      {"a fold after the colon",
       head_with("Content-Type:\r\n application/json\r\nContent-Length: 2\r\n") + "{}", 200,
       "application/json", "{}"},
      {"two folds, blanks before each",
       head_with("Content-Type: a \r\n\tb\t\r\n  c\r\nContent-Length: 0\r\n"), 200, "a b c", ""},
      {"a folded Content-Length", head_with("X-A: 1\r\nContent-Length:\r\n 2\r\n") + "ok", 200, std::nullopt,
       "ok"},
      {"a fold that swallows a field's look-alike", head_with("X-A: a\r\n\tContent-Length: 5\r\n") + "abc",
       200, std::nullopt, "abc"},
      {"a folded trailer", head_with("Transfer-Encoding: chunked\r\n") + "2\r\nok\r\n0\r\nX: a\r\n b\r\n\r\n",
       200, std::nullopt, "ok"},
  };
  for (const Accepted& c : cases) {
    const Outcome outcome = read_whole(c.bytes);
    EXPECT_TRUE(outcome.accepted) << c.name << ": " << outcome;
    EXPECT_EQ(outcome.content_type, c.content_type) << c.name;
    EXPECT_EQ(outcome.body, c.body) << c.name;
  }
}

// After a refusal nothing more is read, and nothing more is handed on.
TEST(ReplyReader, StaysRefused) {
  ReplyReader reader;
  // One counter serves both handlers, since neither a head nor a body may come out.
  int calls = 0;
  const Handler handler{[&](const ReplyHead&) { ++calls; }, [&](std::string_view) { ++calls; }};
  // The status line ends in a bare LF, which refuses the reply before its head is complete.
  EXPECT_FALSE(read_all(reader, "HTTP/1.1 200 OK\nContent-Length: 0\r\n\r\n", handler));
  // A copy, because the reader's own string is what the later calls could change.
  const std::string fault = reader.fault;
  // The same reader gets a reply that a fresh one would accept. It has to fail, as the refusal
  // belongs to the connection and not to the bytes of one call.
  EXPECT_FALSE(read_all(reader, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", handler));
  // Even a clean close does not turn the refusal into a complete reply, and the first fault has to
  // survive this call as well.
  EXPECT_EQ(finish_reply(reader, true), ReplyEnd::Refused);
  EXPECT_EQ(reader.fault, fault);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace vestrimo::server
