// End-to-end runs of the backlog import (--import) and the tokenizer probe
// (--tokenize) against the scripted stand-in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "json/printer.h"
#include "tests/e2e/harness.h"

namespace vestrimo::e2e {
namespace {

using namespace std::chrono_literals;

// Digests of normal forms, computed independently (sha256sum):
// "2024-05-01T10:00:00+02:00 node1 sshd[42]: Accepted key"
const char kSshdDigest[] = "e167ad4b9240e1b029ee24791edfd1cf56f1bc33e8d939f83d3b909ba3e69893";
// "2024-05-01T10:00:00+02:00 node1 kernel[0]: eth0: link up"
const char kKernelDigest[] = "79cc397b45d67805ba21ced4b4eb61e56fb6d9cd054d023496c5eba1bd9d6af9";
// "2024-05-01T10:00:01+02:00 node2 cron[7]: unknown one" (without a carriage return)
const char kCronDigest[] = "747632040dbd6a315f9c9866e83488d508c516e1da5a8ad1e7f4e69301b9b7f2";
// "t h p[1]: upper", sent in upper case below
const char kUpperDigest[] = "6930CC70884DF3EFF1712BA4CDD0091DB4C20CA08E12503E6AA7300381E46AEE";

// A FIFO read for the length of a test. It is opened read-write, so it has a
// reader from the start and never sees end of input between the client's
// open/write/close cycles. With `close_after`, it closes once that many
// bytes have arrived: a reader that goes away.
struct FifoReader {
  // The thread starts last, once `fd` is set, because its loop uses `fd` at once. If mkfifo or
  // open throws, no thread exists yet that would need joining. The default `close_after` is the
  // largest size_t, a size `data` never reaches.
  explicit FifoReader(std::string fifo_path, std::size_t close_after = std::string::npos) : path(fifo_path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
    // A client that inherited this descriptor would itself count as a reader of the FIFO, and its
    // writes would not fail after the thread closes `fd`. O_NONBLOCK keeps read() from hanging the
    // thread.
    fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);  // not held by the client
    if (fd < 0) throw std::runtime_error("open " + path);
    reader = std::thread([this, close_after] {
      char buffer[4096];
      while (!stopping) {
        pollfd ready{fd, POLLIN, 0};
        // The 20 ms limit lets the loop look at `stopping` again when no data comes; an endless
        // poll would make the join in stop() hang.
        if (::poll(&ready, 1, 20) <= 0) continue;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) continue;
        // The lock covers both the append and the size check, since received() copies `data` from
        // the test's thread.
        std::lock_guard lock(mutex);
        data.append(buffer, static_cast<std::size_t>(n));
        // A read takes up to 4096 bytes, so `data` can end up longer than `close_after`. Leaving
        // the loop closes `fd`, and a writer then finds no reader.
        if (data.size() >= close_after) break;
      }
      ::close(fd);
    });
  }
  // Destroying a std::thread that is still joinable ends the whole process, so the thread is
  // joined here even when a test returns early from a failed ASSERT.
  ~FifoReader() { stop(); }

  std::string received() {
    std::lock_guard lock(mutex);
    return data;
  }
  // Waits (at most ten seconds) until `expected` has arrived.
  bool wait_for(const std::string& expected) {
    // The comparison is for equality, not for a prefix: once anything beyond `expected` has
    // arrived, this can no longer succeed and runs out its time.
    for (int i = 0; i < 1000; ++i) {
      if (received() == expected) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // The flag must be set before the join, or a reader without a byte limit would never leave its
  // loop. Further calls are allowed: after the first join the thread is no longer joinable, so the
  // destructor's call just copies `data`.
  std::string stop() {
    stopping = true;
    if (reader.joinable()) reader.join();
    return received();
  }

  std::string path;
  // Opened by the constructor and closed by the reader thread when its loop ends, so neither
  // stop() nor the destructor closes it.
  int fd = -1;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::string data;
  std::thread reader;
};

// Builds the body of a successful "hashes" reply. `named_pipe` is a JSON value rather than a
// string so that a test can also pass something that is no path.
std::string hashes_reply(const std::vector<std::string>& hashes, const json::Json& named_pipe) {
  json::JsonArray list;
  for (const std::string& hash : hashes) list.emplace_back(hash);
  json::Json reply(json::JsonObject{
      {"success", json::Json(true)}, {"hashes", json::Json(list)}, {"named_pipe", named_pipe}});
  return json::to_printed(reply);
}

// The options keep a pointer to `etc`, so that object must outlive the run.
RunOptions import_run(const Standin& standin, const EtcDir& etc, std::string input) {
  return {.args = {"-u", standin.uri(), "--import"}, .stdin_text = std::move(input), .etc = &etc};
}

TEST(Import, ForwardsOnlyUnknownLinesByteForByteInOrder) {
  TempDir dir;
  FifoReader fifo(dir.file("fifo"));
  // The list also holds an entry that is no digest at all; it must neither match a line nor fail
  // the import.
  Standin standin(Script{
      {"hashes",
       {json_reply(hashes_reply({kSshdDigest, kKernelDigest, kCronDigest, kUpperDigest, "not a digest"},
                                json::Json(fifo.path)))}}});
  EtcDir etc;
  const std::string unknown_crlf = "2024-05-01T10:00:01+02:00 node2 cron[7]: unknown one\r\n";
  const std::string unknown = "May 1 10:00:00 node1 cron[7]: done\n";
  const std::string upper = "t h p[1]: upper\n";
  const std::string last = "t h p[2]: last without line feed";
  // Eight lines go in. The two known ones and the empty one are dropped; the other five come out
  // unchanged, including the carriage return and the missing final line feed.
  std::string input =
      "2024-05-01T10:00:00+02:00 node1 sshd[042]: Accepted key\n"  // known as sshd[42]
      "2024-05-01T10:00:00+02:00 node1 kernel: eth0: link up\n"    // known as kernel[0]
      + unknown_crlf + "\n" + unknown + unknown + upper + last;
  RunResult result = run_client(import_run(standin, etc, input));
  EXPECT_EQ(result.status, 0) << describe(result);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  // The carriage return makes the cron line unknown; the repeated line goes
  // twice; an upper-case digest never matches.
  EXPECT_EQ(fifo.stop(), unknown_crlf + unknown + unknown + upper + last);

  auto requests = standin.requests();
  // One request serves the whole import: the list is fetched once and the lines are compared with
  // it on the client's side.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(member(requests[0], "method"), "GET");
  EXPECT_EQ(member(requests[0], "path"), "/api/hashes");
  EXPECT_EQ(member(requests[0], "body"), "");
  EXPECT_EQ(header(requests[0], "Authorization"), "Bearer test-key");
}

TEST(Import, CreatesAMissingPipePathAsAFile) {
  TempDir dir;
  std::string sink = dir.file("sink");
  // The digest matches neither input line, but the list must not be empty, because an empty list
  // ends the run before the sink is created.
  Standin standin(Script{{"hashes", {json_reply(hashes_reply({kSshdDigest}, json::Json(sink)))}}});
  EtcDir etc;
  RunResult result = run_client(import_run(standin, etc, "a b c: one\na b c: two\n"));
  EXPECT_EQ(result.status, 0) << describe(result);
  EXPECT_EQ(read_file(sink), "a b c: one\na b c: two\n");
}

TEST(Import, ServerFailuresEndTheRunWithStatusOne) {
  struct Case {
    std::string body;
    std::string err;  // exact, or empty for an unexpected failure
  };
  // A missing "success" counts as failure even beside hashes and a pipe, and so does 0. An "error"
  // text is printed as it is, so an empty one leaves a bare line feed; without one the default
  // text with [1] appears. The last four bodies have the wrong shape, and for them some message is
  // enough.
  const Case kCases[] = {
      {R"({"success": false})", "No error message given [1]\n"},
      {R"({"hashes": ["x"], "named_pipe": "/tmp/x"})", "No error message given [1]\n"},
      {R"({"success": 0, "error": "disk on fire"})", "disk on fire\n"},
      {R"({"success": false, "error": ""})", "\n"},
      {R"({"success": true, "hashes": "abc", "named_pipe": "/tmp/x"})", ""},
      {R"({"success": true, "hashes": [], "named_pipe": 7})", ""},
      {R"([1, 2])", ""},
      {"<html>oops</html>", ""},
  };
  for (const Case& c : kCases) {
    Standin standin(Script{{"hashes", {json_reply(c.body)}}});
    EtcDir etc;
    RunResult result = run_client(import_run(standin, etc, "t h p: x\n"));
    EXPECT_EQ(result.status, 1) << c.body << ": " << describe(result);
    if (!c.err.empty()) {
      EXPECT_EQ(result.err, c.err) << c.body;
    } else {
      EXPECT_NE(result.err, "") << c.body;
    }
  }
}

TEST(Import, EndsWithoutReadingInputWhenThereIsNothingToDo) {
  TempDir dir;
  std::string sink = dir.file("sink");
  // In turn: an empty hash list, no hash list, an empty JSON value as the pipe, and no pipe. Each
  // is a success with nothing to do, hence status 0.
  const std::string kBodies[] = {
      hashes_reply({}, json::Json(sink)),
      R"({"success": true, "named_pipe": ")" + sink + R"("})",
      hashes_reply({kSshdDigest}, json::Json()),
      R"({"success": true, "hashes": [")" + std::string(kSshdDigest) + R"("]})",
  };
  for (const std::string& body : kBodies) {
    Standin standin(Script{{"hashes", {json_reply(body)}}});
    EtcDir etc;
    // The shell prints whatever the client left on standard input.
    RunResult result = run_client(
        {.args = {"-c", "\"$0\" -u \"$1\" --import; echo status=$?; cat", client_under_test(), standin.uri()},
         .program = "/bin/sh",
         .stdin_text = "t h p: unread\n",
         .etc = &etc});
    // The client and cat share one pipe, so a line the client had read, even into a buffer it
    // never used, would be missing here. The status is echoed because the shell's own exit status
    // is that of cat.
    EXPECT_EQ(result.out, "status=0\nt h p: unread\n") << body << ": " << describe(result);
    // The first two bodies do name the sink, yet it must not be created.
    EXPECT_FALSE(std::filesystem::exists(sink)) << body;
  }
}

TEST(Import, ABadLineStopsTheImportAfterTheLinesBefore) {
  // In turn: no colon, a PID that is no number, blanks alone, bytes that are not UTF-8, and
  // nothing after the colon. A line of blanks is an error, unlike the entirely empty line that the
  // import skips.
  const std::string kBadLines[] = {"no separator\n", "t h p[x]: bad pid\n", "   \n", "t h p: \xff\xfe\n",
                                   "t h p:\n"};
  for (const std::string& bad : kBadLines) {
    TempDir dir;
    std::string sink = dir.file("sink");
    Standin standin(Script{{"hashes", {json_reply(hashes_reply({kSshdDigest}, json::Json(sink)))}}});
    EtcDir etc;
    RunResult result = run_client(import_run(standin, etc, "t h p: before\n" + bad + "t h p: after\n"));
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_NE(result.err.find("line 2"), std::string::npos) << result.err;
    // The line before the bad one has already been written and stays; the one after it is never
    // forwarded.
    EXPECT_EQ(read_file(sink), "t h p: before\n") << bad;
  }
}

TEST(Import, HandlesEachLineBeforeTheInputEnds) {
  TempDir dir;
  FifoReader fifo(dir.file("fifo"));
  Standin standin(Script{{"hashes", {json_reply(hashes_reply({kSshdDigest}, json::Json(fifo.path)))}}});
  EtcDir etc;
  Child child(import_run(standin, etc, ""));
  ASSERT_TRUE(child.write_stdin("t h p[1]: first\n"));
  // Standard input is still open at this point, so a client that gathered its input until the end
  // would let this wait run out.
  EXPECT_TRUE(fifo.wait_for("t h p[1]: first\n")) << "got: " << fifo.received();
  ASSERT_TRUE(child.write_stdin("t h p[2]: second\n"));
  RunResult result = child.wait();
  EXPECT_EQ(result.status, 0) << describe(result);
  EXPECT_EQ(fifo.stop(), "t h p[1]: first\nt h p[2]: second\n");
}

TEST(Import, AReaderThatGoesAwayIsAFailureNotASignal) {
  TempDir dir;
  const std::string first = "t h p[1]: first\n";
  // The reader closes after the first line and one byte of the second, so
  // the client is inside the write of a line longer than the pipe holds.
  FifoReader fifo(dir.file("fifo"), first.size() + 1);
  Standin standin(Script{{"hashes", {json_reply(hashes_reply({kSshdDigest}, json::Json(fifo.path)))}}});
  EtcDir etc;
  // The second line carries 1 << 20 = 1,048,576 filler bytes, against the 17 bytes (16 for the
  // first line, plus one) after which the reader closes.
  std::string input = first + "t h p[2]: " + std::string(1 << 20, 'x') + "\nt h p[3]: third\n";
  // SIGPIPE back at its default action: the client must ignore it itself.
  RunResult result =
      run_client({.args = {"--default-signal=PIPE", client_under_test(), "-u", standin.uri(), "--import"},
                  .program = "/usr/bin/env",
                  .stdin_text = input,
                  .etc = &etc});
  // env replaces itself with the client, so a death by SIGPIPE would show up here as the signal of
  // the run.
  EXPECT_EQ(result.signal, 0) << describe(result);
  EXPECT_EQ(result.status, 1) << describe(result);
  EXPECT_NE(result.err.find(fifo.path), std::string::npos) << result.err;
  std::string got = fifo.stop();
  // How much of the second line arrived depends on the size of the last read, so just the start is
  // compared exactly.
  EXPECT_EQ(got.substr(0, first.size()), first);
  EXPECT_EQ(got.find("third"), std::string::npos);
}

// The tokenizer probe.

RunOptions tokenize_run(const Standin& standin, const EtcDir& etc, std::string input) {
  return {.args = {"-u", standin.uri(), "--tokenize"}, .stdin_text = std::move(input), .etc = &etc};
}

TEST(Tokenize, PrintsWordsAndTokensPerLineAndReportsFailures) {
  // The replies are used in order, one per line that is not empty: nine input lines, one of them
  // empty, use up these eight. Inserting a line or a reply shifts all the pairs after it.
  Standin standin(Script{{"tokenize",
                          {
                              json_reply(R"({"success": true, "words": ["Disk", "full", "on", "sda1"],
                                             "tokens": ["disk", 17, 2.5, 123456789012345678901234567890]})"),
                              json_reply(R"({"success": false})"),
                              json_reply(R"({"error": "bad line", "words": ["x"]})"),
                              json_reply(R"({"success": true, "words": ["nt"]})"),
                              json_reply(R"({"success": true, "words": ["x"], "tokens": null})"),
                              json_reply(R"({"success": true, "tokens": ["x"]})"),
                              json_reply(R"({"success": true, "words": null, "tokens": []})"),
                              json_reply(R"({"success": true, "words": ["it's \"q\"", "\u00e9\u2028"],
                                             "tokens": [null, true, {"k": "v"}]})"),
                          }}});
  EtcDir etc;
  std::string input =
      "Disk full on sda1\n\nfails\nfails too\nno tokens\nnull tokens\nno words\nnull words\n"
      "it's \"q\"\r\n";
  RunResult result = run_client(tokenize_run(standin, etc, input));
  EXPECT_EQ(result.status, 0) << describe(result);
  EXPECT_EQ(result.out,
            "Disk full on sda1\n"
            "Words: ['Disk', 'full', 'on', 'sda1']\n"
            "Tokens: ['disk', 17, 2.5, 123456789012345678901234567890]\n"
            "\n"
            "no tokens\n"
            "Words: ['nt']\n"
            "Tokens: []\n"
            "\n"
            "it's \"q\"\r\n"
            "Words: ['it\\'s \"q\"', '\u00e9\\u2028']\n"
            "Tokens: [None, True, {'k': 'v'}]\n"
            "\n");
  // The two failed replies are reported here and the run goes on, ending with status 0. The
  // default text carries [2] for this operation, where the import has [1].
  EXPECT_EQ(result.err, "No error message given [2]\nbad line\n");

  auto requests = standin.requests();
  // The line feed is cut off before sending but a carriage return stays in the text, as the last
  // body shows. The empty line has no body here.
  const std::string kBodies[] = {
      R"({"text": "Disk full on sda1"})", R"({"text": "fails"})",        R"({"text": "fails too"})",
      R"({"text": "no tokens"})",         R"({"text": "null tokens"})",  R"({"text": "no words"})",
      R"({"text": "null words"})",        R"({"text": "it's \"q\"\r"})",
  };
  // Must be an ASSERT: the loop below indexes `kBodies` by the number of requests.
  ASSERT_EQ(requests.size(), std::size(kBodies));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(member(requests[i], "method"), "POST");
    EXPECT_EQ(member(requests[i], "path"), "/api/tokenize");
    EXPECT_EQ(member(requests[i], "body"), kBodies[i]);
  }
}

TEST(Tokenize, InputWithoutTextSendsNothing) {
  // No request is made, so not even a trust certificate is needed.
  EtcDir etc("key", std::nullopt);
  const std::string kInputs[] = {"", "\n", "\n\n\n"};
  for (const std::string& input : kInputs) {
    RunResult result =
        run_client({.args = {"-u", "https://localhost:1", "--tokenize"}, .stdin_text = input, .etc = &etc});
    EXPECT_EQ(result.status, 0) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

TEST(Tokenize, AReplyThatIsNoObjectStopsAfterTheLinesBefore) {
  // The number 1 counts as success, and "words" given as a plain string is printed bare, without
  // brackets or quotes. The second reply is valid JSON but an array, which ends the run.
  Standin standin(Script{{"tokenize", {json_reply(R"({"success": 1, "words": "w"})"), json_reply("[1]")}}});
  EtcDir etc;
  RunResult result = run_client(tokenize_run(standin, etc, "one\ntwo\nthree\n"));
  EXPECT_EQ(result.status, 1) << describe(result);
  EXPECT_EQ(result.out, "one\nWords: w\nTokens: []\n\n");
  // The third line is never sent, although the last scripted reply would repeat for it.
  EXPECT_EQ(standin.requests().size(), 2u);
}

// A reader that went away (here a full device) ends the probe at the first
// failed write: no request is sent for the lines after it.
TEST(Tokenize, StopsAtTheFirstFailedWrite) {
  Standin standin(Script{{"tokenize", {json_reply(R"({"success": true, "words": ["a"]})")}}});
  EtcDir etc;
  // exec puts the client in the shell's place, so the status is the client's own. "$0" is also its
  // argv[0], which is why the message below starts with that path.
  RunResult result = run_client(
      {.args = {"-c", "exec \"$0\" -u \"$1\" --tokenize >/dev/full", client_under_test(), standin.uri()},
       .program = "/bin/sh",
       .stdin_text = "one\ntwo\nthree\n",
       .etc = &etc});
  EXPECT_EQ(result.status, 1) << describe(result);
  EXPECT_EQ(result.err, client_under_test() + ": cannot write standard output: No space left on device\n");
  // The single scripted reply would repeat for further lines, so the count of one comes from the
  // client stopping.
  EXPECT_EQ(standin.requests().size(), 1u);
}

TEST(Tokenize, PrintsEachLineBeforeTheInputEnds) {
  Standin standin(Script{{"tokenize", {json_reply(R"({"success": true, "words": ["a"]})")}}});
  EtcDir etc;
  Child child(tokenize_run(standin, etc, ""));
  ASSERT_TRUE(child.write_stdin("first\n"));
  const std::string expected = "first\nWords: ['a']\nTokens: []\n\n";
  // Polls for at most 1000 x 10 ms = 10 seconds with standard input still open, so output held
  // back until the end of input would fail the check below.
  for (int i = 0; i < 1000 && child.out_so_far() != expected; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(child.out_so_far(), expected);
  RunResult result = child.wait();
  EXPECT_EQ(result.status, 0) << describe(result);
  // Ending the input adds nothing: the whole output is what was already there before wait().
  EXPECT_EQ(result.out, expected);
}

}  // namespace
}  // namespace vestrimo::e2e
