// The scripted stand-in itself, seen through a bare TLS connection that
// sends request bytes exactly as written and keeps the reply's bytes as they
// arrive: the other end-to-end tests rely on it answering exactly as
// scripted and logging exactly what arrived.
#include <gtest/gtest.h>

#include "base/failure.h"
#include "json/printer.h"
#include "json/reader.h"
#include "server/tls_connection.h"
#include "tests/e2e/harness.h"

namespace vestrimo::e2e {
namespace {

// Sends hand-written HTTP/1.1 requests over TLS to a scripted Standin, then checks the bytes that
// come back and the log of what arrived. Fetch opens a new connection for each request, gathers
// bytes until the connection ends and splits them into a RawReply. Each test builds its own
// Standin, so reply turns and the request log start fresh. Within a test the order of fetches
// matters, since each one uses up a turn on its path and adds to the log.
struct RawReply {
  bool ok = false;  // a whole reply arrived
  std::string error;
  long status = 0;
  std::string head;  // status lines and header lines as received, interim replies included
  std::string body;
};

// One request to `target` on the stand-in with exactly the given headers
// and body (nullptr: none), read to the connection's end.
RawReply fetch(const Standin& standin, const std::string& target, const char* method,
               const std::vector<std::string>& headers, const std::string* body,
               const std::string& ca = pki().ca_cert) {
  RawReply reply;
  const std::string authority = "localhost:" + std::to_string(standin.port);
  // The URL only steers the connection and its error texts; the request line and headers are
  // written by hand below, so an odd target such as "//api/settings?x=1" goes out unchanged.
  const server::RequestUrl url{"localhost", false,  std::to_string(standin.port),
                               authority,   target, "https://" + authority + target};
  std::string request = std::string(method) + " " + target + " HTTP/1.1\r\nHost: " + authority + "\r\n";
  for (const std::string& h : headers) request += h + "\r\n";
  if (body) request += "Content-Length: " + std::to_string(body->size()) + "\r\n";
  // The receive loop stops only when the connection ends, as Content-Length is never read from the
  // reply, so the server has to be asked to close.
  request += "Connection: close\r\n\r\n";
  // The body follows at once, even after "Expect: 100-continue"; no interim reply is awaited.
  if (body) request += *body;
  std::string bytes;
  try {
    server::TlsConnection connection = server::open_tls_connection(url, ca);
    server::send_bytes(connection, request, url);
    char buffer[16384];
    server::Received received;
    // Chunks are appended by their size, so NUL bytes in a body survive.
    while ((received = server::receive_bytes(connection, buffer, sizeof buffer)).end ==
           server::Received::End::None)
      bytes.append(buffer, received.size);
    // A broken end is noted but the bytes are still parsed, so status, head and body may be filled
    // in while ok stays false.
    if (received.end == server::Received::End::Broken) reply.error = received.reason;
  } catch (const base::Failure& failure) {
    reply.error = failure.what();
    return reply;
  }
  // Interim replies (1xx) come before the final one.
  for (std::size_t at = 0;;) {
    // With "HTTP/1.1 100 Continue\r\n\r\n" in front, the first pass reads status 100 and moves to
    // offset 25, where the second pass finds the final status line.
    const std::size_t end = bytes.find("\r\n\r\n", at);
    if (end == std::string::npos || bytes.compare(at, 9, "HTTP/1.1 ") != 0) {
      // An earlier reason for a broken connection says more than this one, so it is kept.
      if (reply.error.empty()) reply.error = "no whole reply";
      return reply;
    }
    reply.status = std::stol(bytes.substr(at + 9, 3));
    at = end + 4;
    if (reply.status >= 200) {
      // Keeping the last header's line end lets tests search for "Name: value\r\n" wherever the
      // header stands. The head starts at 0, so interim replies are in it too.
      reply.head = bytes.substr(0, end + 2);
      reply.body = bytes.substr(at);
      // A final reply that parses still fails here if the connection broke.
      reply.ok = reply.error.empty();
      return reply;
    }
  }
}

bool has_content_type(const RawReply& reply) {
  std::string lower = reply.head;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char may hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The leading line feed ties the match to the start of a header line, so "X-Content-Type:" would
  // not count.
  return lower.find("\ncontent-type:") != std::string::npos;
}

TEST(ScriptedStandin, RepliesInTurnAndRepeatsTheLast) {
  Standin standin(Script{{"refresh", {json_reply("first"), Reply{500, "text/plain", "second"}}},
                         {"settings", {json_reply("{}")}}});
  std::vector<std::pair<long, std::string>> seen;
  // Three requests against two scripted replies: the third shows that the last one repeats.
  for (int i = 0; i < 3; ++i) {
    RawReply reply = fetch(standin, "/api/refresh", "GET", {}, nullptr);
    ASSERT_TRUE(reply.ok) << reply.error;
    seen.emplace_back(reply.status, reply.body);
  }
  EXPECT_EQ(seen,
            (std::vector<std::pair<long, std::string>>{{200, "first"}, {500, "second"}, {500, "second"}}));
  // Other paths keep their own turn.
  EXPECT_EQ(fetch(standin, "/api/settings", "GET", {}, nullptr).body, "{}");
}

TEST(ScriptedStandin, ContentTypeIsSentOnlyWhenScripted) {
  Standin standin(Script{{"typed", {Reply{200, "application/json; charset=utf-8", "{}"}}},
                         {"untyped", {Reply{200, std::nullopt, "plain words"}}},
                         {"empty", {Reply{200, std::nullopt, ""}}}});
  RawReply typed = fetch(standin, "/api/typed", "GET", {}, nullptr);
  EXPECT_NE(typed.head.find("Content-Type: application/json; charset=utf-8\r\n"), std::string::npos)
      << typed.head;
  // The header must be missing both with a body and with an empty one.
  for (const char* path : {"/api/untyped", "/api/empty"}) {
    RawReply reply = fetch(standin, path, "GET", {}, nullptr);
    EXPECT_TRUE(reply.ok) << path << ": " << reply.error;
    EXPECT_FALSE(has_content_type(reply)) << path << ":\n" << reply.head;
  }
  EXPECT_EQ(fetch(standin, "/api/untyped", "GET", {}, nullptr).body, "plain words");
}

TEST(ScriptedStandin, BinaryBodiesAndFilesArriveByteForByte) {
  TempDir dir;
  // 3 MiB takes many reads of fetch's 16384-byte buffer, and the NUL at 17 would cut short
  // anything treated as a C string.
  std::string big(3 << 20, 'x');
  big[17] = '\0';
  write_file(dir.file("big"), big);
  std::string latin = "caf\xe9 \xff";  // not UTF-8: goes through base64
  Standin standin(script_json({{"latin", {Reply{200, "text/plain", latin}}}}));
  EXPECT_EQ(fetch(standin, "/api/latin", "GET", {}, nullptr).body, latin);

  json::JsonObject file_reply{{"status", json::json_integer(200)}, {"body_file", dir.file("big")}};
  Standin file_standin(json::Json(json::JsonObject{{"big", json::JsonArray{file_reply}}}));
  RawReply reply = fetch(file_standin, "/api/big", "GET", {}, nullptr);
  EXPECT_TRUE(reply.ok) << reply.error;
  // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes; the size is usually hint
  // enough.
  EXPECT_TRUE(reply.body == big) << "got " << reply.body.size() << " bytes";
}

TEST(ScriptedStandin, DroppedConnectionGivesNoAnswer) {
  Standin standin(Script{{"mark", {dropped(), json_reply("{}")}}});
  RawReply first = fetch(standin, "/api/mark", "POST", {}, nullptr);
  EXPECT_FALSE(first.ok);
  EXPECT_EQ(first.head, "");
  // The server lives on after a drop.
  EXPECT_EQ(fetch(standin, "/api/mark", "POST", {}, nullptr).body, "{}");
  // The dropped request is logged as well, and it used up the first turn.
  EXPECT_EQ(standin.requests().size(), 2u);
}

TEST(ScriptedStandin, UnknownPathIsA404NamingIt) {
  Standin standin(Script{{"settings", {json_reply("{}")}}});
  RawReply reply = fetch(standin, "/api/nothing", "GET", {}, nullptr);
  EXPECT_EQ(reply.status, 404);
  // The name is the path without its "/api/" prefix, the same form as the script's keys.
  EXPECT_EQ(reply.body, "no script for nothing");
  EXPECT_NE(reply.head.find("Content-Type: text/plain\r\n"), std::string::npos);
}

TEST(ScriptedStandin, LogsEveryRequestWithHeadersAndBody) {
  Standin standin(Script{{"settings", {json_reply("{}")}}});
  std::string get_body = "{}";
  std::string post_body = "{\"ids\": [\"7\", \"caf\xc3\xa9\"]}";
  std::string big_body(200000, 'b');  // large enough for "Expect: 100-continue"
  fetch(standin, "/api/settings", "GET", {"Authorization: Bearer k", "Content-Type: application/json"},
        &get_body);
  fetch(standin, "//api/settings?x=1", "POST", {"X-Twice: a", "X-Twice: b"}, &post_body);
  fetch(standin, "/api/settings", "POST", {"Expect: 100-continue"}, &big_body);
  auto requests = standin.requests();
  // Stops the test here if a request is missing, since the lines below index into the log.
  ASSERT_EQ(requests.size(), 3u);

  EXPECT_EQ(member(requests[0], "method"), "GET");
  EXPECT_EQ(member(requests[0], "path"), "/api/settings");
  EXPECT_EQ(member(requests[0], "body"), "{}");
  // Sent as "Authorization" but looked up in lower case: header names match in either case.
  EXPECT_EQ(header(requests[0], "authorization"), "Bearer k");
  EXPECT_EQ(header(requests[0], "Content-Type"), "application/json");

  EXPECT_EQ(member(requests[1], "method"), "POST");
  EXPECT_EQ(member(requests[1], "path"), "//api/settings?x=1");
  EXPECT_EQ(member(requests[1], "body"), post_body);
  // A repeated header is logged as one value, joined with ", " in the order sent.
  EXPECT_EQ(header(requests[1], "X-Twice"), "a, b");

  EXPECT_EQ(member(requests[2], "body"), big_body);
}

TEST(ScriptedStandin, ServesTheCertificateItIsGiven) {
  Standin standin(Script{{"settings", {json_reply("{}")}}}, pki().other_server_cert, pki().other_server_key);
  // By default fetch trusts pki().ca_cert, which did not issue this certificate; the next call
  // passes the matching CA and succeeds.
  EXPECT_FALSE(fetch(standin, "/api/settings", "GET", {}, nullptr).ok);
  EXPECT_EQ(fetch(standin, "/api/settings", "GET", {}, nullptr, pki().other_ca_cert).body, "{}");
  // A refused handshake reaches no handler and is not logged.
  EXPECT_EQ(standin.requests().size(), 1u);
}

TEST(ScriptedStandin, RefusesAMistypedScript) {
  // In turn: an array where an object belongs, a misspelt key, a path with no replies, and a
  // status given as a string.
  for (const char* script : {R"([])", R"({"settings": [{"stauts": 200}]})", R"({"settings": []})",
                             R"({"settings": [{"status": "200"}]})"}) {
    json::Json json;
    json::Fault fault;
    // Each text must be valid JSON, so that the throw below comes from the script check and not
    // from parsing.
    ASSERT_TRUE(json::read_json(script, json, fault)) << script;
    EXPECT_THROW(Standin standin(json), std::runtime_error) << script;
  }
}

}  // namespace
}  // namespace vestrimo::e2e
