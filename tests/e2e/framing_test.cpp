// A server whose reply misstates its own framing: lengths that lie or
// conflict, codings the client never asked for, a close before the framing
// ends. Whatever the command, the run ends in one diagnostic and status 1,
// nothing of the reply is printed or acted on, and memory follows the bytes
// that arrive, not a length that the reply claims.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace vestrimo::e2e {
namespace {

bool is_one_line(const std::string& text) {
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

// A reply typed JSON whose body would do for every command below, and
// fields that frame it falsely.
const std::string kBody = R"({"success": true, "words": ["w"], "n": 12345})";

struct Framing {
  const char* name;
  std::string fields;  // header lines, each ended by CRLF
  std::string body = kBody;
  bool close_notify = true;
};

std::vector<Framing> false_framings() {
  const std::string length = std::to_string(kBody.size());
  return {
      {"two lengths that differ", "Content-Length: " + length + "\r\nContent-Length: 12\r\n"},
      {"a list of lengths that differ", "Content-Length: 12, " + length + "\r\n"},
      {"digits and letters", "Content-Length: 12abc\r\n"},
      {"a hexadecimal length", "Content-Length: 0x2d\r\n"},
      {"a length of 2^63", "Content-Length: 9223372036854775808\r\n"},
      {"a length of 2^64", "Content-Length: 18446744073709551616\r\n"},
      {"a length shorter than the body", "Content-Length: 12\r\n"},
      {"a length of 2^62, then the close", "Content-Length: 4611686018427387904\r\n"},
      {"a length longer than the body, then the close", "Content-Length: 400\r\n"},
      {"gzip", "Content-Encoding: gzip\r\nContent-Length: " + length + "\r\n"},
      {"deflate", "Content-Encoding: deflate\r\nContent-Length: " + length + "\r\n"},
      {"a coding nobody knows", "Content-Encoding: x-mystery\r\n"},
      {"a gzip transfer", "Transfer-Encoding: gzip\r\n"},
      {"chunked and a length", "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n",
       "2d\r\n" + kBody + "\r\n0\r\n\r\n"},
      {"a chunk size that overflows", "Transfer-Encoding: chunked\r\n",
       "1" + std::string(16, '0') + "\r\n" + kBody},
      {"a chunked body cut short", "Transfer-Encoding: chunked\r\n", "2d\r\n" + kBody + "\r\n"},
  };
}

Reply framed(const Framing& f, const char* type = "application/json") {
  std::string bytes = "HTTP/1.1 200 OK\r\n";
  if (type) bytes += std::string("Content-Type: ") + type + "\r\n";
  bytes += f.fields + "\r\n" + f.body;
  return f.close_notify ? raw_reply(bytes) : cut_raw_reply(bytes);
}

// Every command that reads a reply, with what it sends to the server.
struct Command {
  std::vector<std::string> args;
  const char* path;
  std::string input;
};
const Command kEveryCommand[] = {
    {{"--settings"}, "settings", ""},      {{"--wizard"}, "report", R"({"report": {"a": 1}})"},
    {{"--mark", "1"}, "mark", ""},         {{"-A", "-f", "json"}, "query", ""},
    {{"-A", "-f", "syslog"}, "query", ""}, {{"--tokenize"}, "tokenize", "one line\n"},
};

RunResult run_command(const Command& command, const Reply& reply, const EtcDir& etc) {
  Standin standin(Script{{command.path, {reply}}, {"filters", {json_reply("[]")}}});
  std::vector<std::string> args = command.args;
  args.insert(args.begin(), {"-u", standin.uri()});
  return run_client({.args = args, .stdin_text = command.input, .etc = &etc});
}

// Every command that reads a reply: the pass-through, the wizard, the
// direct exchange, the query in two forms and the probe.
TEST(Framing, FalseFramingFailsEveryCommandAndPrintsNothing) {
  EtcDir etc;
  for (const Framing& f : false_framings()) {
    for (const Command& command : kEveryCommand) {
      RunResult result = run_command(command, framed(f), etc);
      const std::string what = std::string(f.name) + ", " + command.args[0];
      EXPECT_EQ(result.status, 1) << what << ": " << describe(result);
      EXPECT_EQ(result.out, "") << what;
      EXPECT_TRUE(is_one_line(result.err)) << what << ": " << describe(result);
    }
  }
}

// A body without a length that runs to a close without a TLS close notify
// (what Python's plain servers send) may have been cut short; read as JSON,
// it proves its own end when the check takes it whole as an object or an
// array. Every command then does what it does with the same reply framed
// by its length.
TEST(Framing, AJsonBodyToAnUncleanCloseIsTakenWhenItIsWhole) {
  EtcDir etc;
  for (const std::string& body : {kBody, std::string("[1, {\"a\": []}]")}) {
    for (const Command& command : kEveryCommand) {
      const std::string what = body + ", " + command.args[0];
      const RunResult framed = run_command(command, json_reply(body), etc);
      const RunResult unclean = run_command(
          command, cut_raw_reply("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n" + body), etc);
      EXPECT_EQ(unclean.status, framed.status) << what << ": " << describe(unclean);
      EXPECT_EQ(unclean.out, framed.out) << what;
      EXPECT_EQ(unclean.err, framed.err) << what;
    }
  }
}

// The same body that proves no end stays refused, and the diagnostic names
// the unclean close as the likely cause: JSON cut short, a lone number
// (which a cut could shorten), and a reply printed as text, which has no
// end to prove.
TEST(Framing, ABodyToAnUncleanCloseThatProvesNoEndIsRefused) {
  struct Case {
    const char* name;
    Command command;
    std::string head_fields;
    std::string body;
  };
  const Case cases[] = {
      {"JSON cut short", kEveryCommand[0], "Content-Type: application/json\r\n", kBody.substr(0, 20)},
      {"JSON cut short, direct exchange", kEveryCommand[2], "", kBody.substr(0, 20)},
      {"JSON cut short, query", kEveryCommand[3], "", kBody.substr(0, 20)},
      {"a number", kEveryCommand[2], "Content-Type: application/json\r\n", "12345"},
      {"a string", kEveryCommand[0], "Content-Type: application/json\r\n", "\"text\""},
      {"text", kEveryCommand[0], "Content-Type: text/plain\r\n", "plain text"},
      {"no type", kEveryCommand[0], "", kBody},
  };
  EtcDir etc;
  for (const Case& c : cases) {
    const RunResult result =
        run_command(c.command, cut_raw_reply("HTTP/1.1 200 OK\r\n" + c.head_fields + "\r\n" + c.body), etc);
    EXPECT_EQ(result.status, 1) << c.name << ": " << describe(result);
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_TRUE(is_one_line(result.err)) << c.name << ": " << describe(result);
    EXPECT_NE(result.err.find("without a TLS close notify"), std::string::npos)
        << c.name << ": " << result.err;
  }
}

// The import's digest reply is read as JSON too: whole, it is taken and
// the new line reaches the pipe; cut short, nothing does.
TEST(Framing, ADigestReplyToAnUncleanCloseIsTakenOnlyWhole) {
  EtcDir etc;
  for (const bool whole : {true, false}) {
    TempDir dir;
    const std::string sink = dir.file("pipe");
    const std::string body = R"({"success": true, "hashes": ["00"], "named_pipe": ")" + sink + "\"}";
    Standin standin(Script{
        {"hashes", {cut_raw_reply("HTTP/1.0 200 OK\r\n\r\n" + body.substr(0, whole ? body.size() : 30))}}});
    RunResult result = run_client(
        {.args = {"-u", standin.uri(), "--import"}, .stdin_text = "a b c: new line\n", .etc = &etc});
    if (whole) {
      EXPECT_EQ(result.status, 0) << describe(result);
      EXPECT_EQ(read_file(sink), "a b c: new line\n");
    } else {
      EXPECT_EQ(result.status, 1) << describe(result);
      EXPECT_NE(result.err.find("without a TLS close notify"), std::string::npos) << result.err;
      EXPECT_FALSE(std::filesystem::exists(sink));
    }
  }
}

// The reply ends where its framing says: a server (or a proxy) that holds
// the connection open after a complete reply, or ignores the close the
// client asked for, holds the client no longer than the reply takes.
TEST(Framing, TheClientStopsReadingWhereTheFramingEnds) {
  const std::string chunked =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
      "8\r\n{\"a\": 1}\r\n0\r\n\r\n";
  Reply length = json_reply(R"({"a": 1})");
  length.hold_seconds = 60;
  Reply chunks = raw_reply(chunked);
  chunks.hold_seconds = 60;
  Reply no_close_notify = json_reply(R"({"a": 1})");
  no_close_notify.hold_seconds = 60;
  no_close_notify.close_notify = false;
  EtcDir etc;
  for (const Reply& reply : {length, chunks, no_close_notify}) {
    Standin standin(Script{{"settings", {reply}}});
    const RunResult result = run_client(
        {.args = {"-u", standin.uri(), "--settings"}, .etc = &etc, .time_limit = std::chrono::seconds(15)});
    EXPECT_FALSE(result.timed_out) << describe(result);
    EXPECT_EQ(result.status, 0) << describe(result);
    EXPECT_EQ(result.out, "{\"a\": 1}\n");
  }
}

// A reply printed as text was the one most open to a coding: the compressed
// bytes went out as if they were the server's answer.
TEST(Framing, CodedTextRepliesAreFailuresNotText) {
  EtcDir etc;
  for (const char* coding : {"gzip", "deflate", "br", "x-mystery"}) {
    for (const char* type : {"text/plain", static_cast<const char*>(nullptr)}) {
      const Framing f{coding, std::string("Content-Encoding: ") + coding + "\r\nContent-Length: 5\r\n",
                      "\x1f\x8b\x08zz"};
      Standin standin(Script{{"settings", {framed(f, type)}}});
      RunResult result = run_client({.args = {"-u", standin.uri(), "--settings"}, .etc = &etc});
      EXPECT_EQ(result.status, 1) << coding << ": " << describe(result);
      EXPECT_EQ(result.out, "") << coding;
      EXPECT_NE(result.err.find(coding), std::string::npos) << result.err;
    }
  }
}

// The import acts on nothing: no line reaches the pipe when its digest reply
// misstates its framing.
TEST(Framing, FalseFramingOfTheDigestReplyForwardsNothing) {
  EtcDir etc;
  TempDir dir;
  const std::string sink = dir.file("pipe");
  const std::string body = R"({"success": true, "hashes": ["00"], "named_pipe": ")" + sink + "\"}";
  const std::string length = std::to_string(body.size());
  const Framing framings[] = {
      {"two lengths that differ", "Content-Length: " + length + "\r\nContent-Length: 12\r\n", body},
      {"a length of 2^63", "Content-Length: 9223372036854775808\r\n", body},
      {"a length of 2^62, then the close", "Content-Length: 4611686018427387904\r\n", body},
      {"gzip", "Content-Encoding: gzip\r\nContent-Length: " + length + "\r\n", body},
  };
  for (const Framing& f : framings) {
    Standin standin(Script{{"hashes", {framed(f)}}});
    RunResult result = run_client(
        {.args = {"-u", standin.uri(), "--import"}, .stdin_text = "a b c: new line\n", .etc = &etc});
    EXPECT_EQ(result.status, 1) << f.name << ": " << describe(result);
    EXPECT_TRUE(is_one_line(result.err)) << f.name << ": " << describe(result);
    EXPECT_FALSE(std::filesystem::exists(sink)) << f.name;
  }
}

// A digest reply that claims two gigabytes and sends 13 MB: the digest set
// and the text grow with what arrives. Sized from the claim, the set alone
// took 1.2 GB.
TEST(Framing, MemoryFollowsTheBytesReceivedNotTheLengthClaimed) {
  std::string body = R"({"success": true, "named_pipe": "/nonexistent/pipe", "hashes": [)";
  char digest[65];
  for (int i = 0; i < 200000; ++i) {
    std::snprintf(digest, sizeof digest, "%064x", i);
    body += i ? ", \"" : "\"";
    body += digest;
    body += '"';
  }
  body += "]}";
  EtcDir etc;
  for (bool lying : {false, true}) {
    const std::string length = lying ? "2147483648" : std::to_string(body.size());
    Standin standin(Script{{"hashes",
                            {raw_reply("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                       "Content-Length: " +
                                       length + "\r\n\r\n" + body)}}});
    RunResult result = run_client({.args = {"-u", standin.uri(), "--import"}, .stdin_text = "", .etc = &etc});
    if (lying) {
      EXPECT_EQ(result.status, 1) << describe(result);
      EXPECT_NE(result.err.find("closed after"), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(result.status, 0) << describe(result);
    }
    // About 40 MB either way (more under the sanitizers).
    EXPECT_LT(result.peak_memory_kb, 300 * 1024) << "claimed " << length;
  }
}

}  // namespace
}  // namespace vestrimo::e2e
