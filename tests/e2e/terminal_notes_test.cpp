// Feedback for an operator at a terminal: the import's progress and
// summary, and hints for a time bound left out of the query or a label name
// the table does not hold. All of it goes to standard error only when that
// is a terminal; a pipe (a front end, a script) gets exactly what it got
// before, and standard output, exit statuses and request bodies never
// change.
#include <gtest/gtest.h>

#include "json/printer.h"
#include "tests/e2e/harness.h"

namespace vestrimo::e2e {
namespace {

// "2024-05-01T10:00:00+02:00 node1 sshd[42]: Accepted key"
const char kKnownDigest[] = "e167ad4b9240e1b029ee24791edfd1cf56f1bc33e8d939f83d3b909ba3e69893";

struct Observed {
  RunResult result;
  std::vector<std::string> bodies;  // of the requests the stand-in received
};

// Runs the same command twice, standard error on a terminal and on a pipe.
std::pair<Observed, Observed> run_both_ways(const Script& script, std::vector<std::string> args,
                                            const std::string& input = "") {
  std::pair<Observed, Observed> runs;
  for (bool terminal : {true, false}) {
    Standin standin(script);
    EtcDir etc;
    std::vector<std::string> all = {"-u", standin.uri()};
    all.insert(all.end(), args.begin(), args.end());
    Observed& observed = terminal ? runs.first : runs.second;
    observed.result = run_client({.args = all,
                                  .stdin_text = input,
                                  .error_on_terminal = terminal,
                                  .env = {{"TZ", "UTC"}},
                                  .etc = &etc});
    for (const json::Json& request : standin.requests()) observed.bodies.push_back(member(request, "body"));
  }
  return runs;
}

// Only standard error may differ between the two runs.
void expect_same_but_errors(const Observed& terminal, const Observed& pipe) {
  EXPECT_EQ(terminal.result.status, pipe.result.status) << describe(terminal.result);
  EXPECT_EQ(terminal.result.out, pipe.result.out);
  EXPECT_EQ(terminal.bodies, pipe.bodies);
}

TEST(TerminalNotes, ImportShowsProgressAndASummary) {
  TempDir dir;
  const std::string sink = dir.file("sink");
  const std::string hashes = json::to_printed(json::Json(
      json::JsonObject{{"success", true}, {"hashes", json::JsonArray{kKnownDigest}}, {"named_pipe", sink}}));
  const std::string input = "2024-05-01T10:00:00+02:00 node1 sshd[42]: Accepted key\n\na b c: new\n";
  auto [terminal, pipe] = run_both_ways(Script{{"hashes", {json_reply(hashes)}}}, {"--import"}, input);
  expect_same_but_errors(terminal, pipe);
  EXPECT_EQ(pipe.result.err, "");
  // The progress line is rewritten in place; the summary replaces it and
  // ends with a line feed.
  const std::string& err = terminal.result.err;
  EXPECT_NE(err.find("\rimport: 3 lines read, 1 forwarded"), std::string::npos) << err;
  EXPECT_TRUE(err.ends_with(" s\x1b[K\n")) << err;
  EXPECT_EQ(read_file(sink), "a b c: new\na b c: new\n");  // both runs forwarded the new line
}

TEST(TerminalNotes, ImportSaysWhyItReadNothing) {
  struct Case {
    std::string reply;
    const char* note;
  };
  const Case cases[] = {
      {R"({"success": true, "hashes": [], "named_pipe": "/nonexistent"})", "lists no digests"},
      {std::string(R"({"success": true, "hashes": [")") + kKnownDigest + R"("]})", "names no pipe"},
  };
  for (const Case& c : cases) {
    auto [terminal, pipe] =
        run_both_ways(Script{{"hashes", {json_reply(c.reply)}}}, {"--import"}, "a b c: x\n");
    expect_same_but_errors(terminal, pipe);
    EXPECT_EQ(pipe.result.err, "");
    EXPECT_NE(terminal.result.err.find(c.note), std::string::npos) << terminal.result.err;
  }
}

TEST(TerminalNotes, QueryHintsAtWhatItLeavesOut) {
  const Script script{{"query", {json_reply(R"({"success": true, "entries": []})")}}};
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> notes;  // one line each, in this order
  };
  const Case cases[] = {
      {{"-B", "today"}, {"-B \"today\" does not start with a date"}},
      {{"-B", "last week", "-E", "Now"},
       {"-B \"last week\" does not start with a date", "-E \"Now\" does not start with a date"}},
      {{"-L", "eror"}, {"-L \"eror\": no such label"}},
      {{"-L", "error, critical"}, {"-L \" critical\": no such label"}},
      {{"-L", "bad,^neutral,Warning"}, {}},
      {{"-B", "2024-01-01", "-E", "now"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-f", "json"});
    auto [terminal, pipe] = run_both_ways(script, args);
    expect_same_but_errors(terminal, pipe);
    EXPECT_EQ(terminal.result.status, 0) << describe(terminal.result);
    EXPECT_EQ(pipe.result.err, "");
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = terminal.result.err.find('\n', at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, c.notes.size()) << terminal.result.err;
    std::size_t from = 0;
    for (const std::string& note : c.notes) {
      const std::size_t at = terminal.result.err.find(note, from);
      EXPECT_NE(at, std::string::npos) << note << " in " << terminal.result.err;
      from = at == std::string::npos ? from : at;
    }
  }
}

}  // namespace
}  // namespace vestrimo::e2e
