// The event query and the first-event lookup, run through the built client
// against the scripted stand-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "tests/e2e/harness.h"

namespace vestrimo::e2e {
namespace {

struct QueryRun {
  RunResult result;
  std::vector<json::Json> requests;
};

// Runs the client with `args` against a stand-in that answers `path` with
// `reply` every time.
QueryRun run_against(const std::string& path, Reply reply, std::vector<std::string> args,
                     std::vector<std::pair<std::string, std::string>> env = {{"TZ", "UTC"}},
                     std::string stdin_text = "") {
  Standin standin(Script{{path, {std::move(reply)}}});
  EtcDir etc;
  // The address goes in front, so the last argument of a case stays last on the command line. The
  // cases that end in a bare -f depend on that.
  args.insert(args.begin(), {"-u", standin.uri()});
  QueryRun run;
  run.result = run_client({.args = args, .stdin_text = stdin_text, .env = env, .etc = &etc});
  // Read only after the client has returned, so the log covers the whole run, including the case
  // of no request at all.
  run.requests = standin.requests();
  return run;
}

// The one request of a run, checked for method and path.
std::string sole_body(const QueryRun& run, const std::string& path) {
  // A count other than one is recorded as a failure and answered with an empty body, so
  // requests[0] is not read from an empty list and the calling test goes on to its other checks.
  if (run.requests.size() != 1) {
    ADD_FAILURE() << run.requests.size() << " requests; " << describe(run.result);
    return "";
  }
  EXPECT_EQ(member(run.requests[0], "method"), "POST");
  EXPECT_EQ(member(run.requests[0], "path"), "/api/" + path);
  return member(run.requests[0], "body");
}

// The JSON form for a reply that holds nothing but a true success: absent metadata becomes {},
// absent entries [], and an absent new_model null.
const char* kEmptyResult = "{\"meta\": {}, \"results\": [], \"new_model\": null}\n";

// Bodies are compared as exact text, so member order and spacing count as well as values. Two
// labels go out as an array, [3, 4], but a single one as the bare number 4.
TEST(Query, SendsTheBodyBuiltFromTheOptions) {
  struct Case {
    std::vector<std::string> args;
    // The zone decides what a date means: midnight of 2024-01-01 in Berlin is 23:00 UTC the day
    // before, 1704063600. On 2024-03-31 the time 02:30 is skipped there and is read with the
    // winter offset, 01:30 UTC; on 2024-10-27 it occurs twice and the first one, 00:30 UTC, is
    // taken.
    std::vector<std::pair<std::string, std::string>> env;
    // With --web this JSON is the starting body: options replace members where they stand or add
    // new ones, _meta is dropped, and no default start is put in.
    std::string stdin_text;
    // Options can also leave no trace: --all wins over --begin, and --page without --count adds
    // nothing.
    std::string body;
  } cases[] = {
      {{"-f", "json"}, {{"TZ", "UTC"}}, "", R"({"start": "yesterday", "stop": "now", "relabel": null})"},
      {{"-f", "json", "-L", "error,critical", "-H", "node[1-3]", "-B", "2024-01-01"},
       {{"TZ", "Europe/Berlin"}},
       "",
       R"({"start": 1704063600, "stop": "now", "hosts": ["node1", "node2", "node3"], "labels": [3, 4], )"
       R"("relabel": null})"},
      {{"-f", "json", "--begin", "2024-03-31 02:30", "--end", "2024-10-27 02:30"},
       {{"TZ", "Europe/Berlin"}},
       "",
       R"({"start": 1711848600, "stop": 1729989000, "relabel": null})"},
      {{"-f", "json", "--all", "--begin", "2024-01-01", "--pids", "12,34", "--page", "2"},
       {{"TZ", "UTC"}},
       "",
       R"({"start": "begin", "stop": "now", "pids": ["12", "34"], "relabel": null})"},
      {{"-f", "json", "--web", "--labels", "critical"},
       {{"TZ", "UTC"}},
       R"({"labels": ["warning"], "stop": 5, "_meta": {}})",
       R"({"labels": 4, "stop": 5, "relabel": null})"},
      {{"-f", "json", "--web", "--all"},
       {{"TZ", "UTC"}},
       R"({"stop": 5})",
       R"({"stop": "now", "start": "begin", "relabel": null})"},
  };
  for (const Case& c : cases) {
    QueryRun run = run_against("query", json_reply(R"({"success": true})"), c.args, c.env, c.stdin_text);
    EXPECT_EQ(sole_body(run, "query"), c.body) << describe(run.result);
    EXPECT_EQ(run.result.status, 0) << describe(run.result);
    EXPECT_EQ(run.result.out, kEmptyResult) << describe(run.result);
  }
}

// The reply is parsed and printed anew: 1.5e0 comes out as 1.5 and the members take the client's
// own order. Search markers stay in this form, entries that are not objects pass through, and a
// success of 1 counts as true.
TEST(Query, PrintsTheJsonResultAsTheServerSentIt) {
  QueryRun run = run_against(
      "query",
      json_reply(
          R"({"new_model": true, "entries": [{"label": "ERROR", "ts": 1.5e0, "text": "<#%@d\u00e9@%#>"}, 7, []],)"
          R"( "metadata": {"total": 1}, "success": 1})"),
      {"-f", "json"});
  EXPECT_EQ(run.result.status, 0) << describe(run.result);
  EXPECT_EQ(run.result.out,
            "{\"meta\": {\"total\": 1}, \"results\": [{\"label\": \"ERROR\", \"ts\": 1.5, "
            "\"text\": \"<#%@d\\u00e9@%#>\"}, 7, []], \"new_model\": true}\n");
  EXPECT_EQ(run.result.err, "");

  // Members present as null stay null; they are not replaced by defaults.
  run = run_against("query", json_reply(R"({"success": true, "entries": null, "metadata": null})"),
                    {"-f", "json"});
  EXPECT_EQ(run.result.out, "{\"meta\": null, \"results\": null, \"new_model\": null}\n")
      << describe(run.result);
}

// False, 0, an empty string and a missing success all count as failure, even when entries are
// present.
TEST(Query, ReportsServerFailuresOnStandardError) {
  struct Case {
    const char* reply;
    const char* err;
  } cases[] = {
      {R"({"success": false})", "No error message given [3]\n"},
      {R"({"success": 0, "entries": []})", "No error message given [3]\n"},
      {R"({"success": ""})", "No error message given [3]\n"},
      {R"({"entries": []})", "No error message given [3]\n"},
      {R"({"success": false, "error": "index is rebuilding"})", "index is rebuilding\n"},
      // An empty message is still a message: one line feed.
      {R"({"success": false, "error": ""})", "\n"},
  };
  for (const Case& c : cases) {
    // A failed reply must look the same in both forms: status 1, the message on standard error and
    // no half-printed result.
    for (const char* format : {"json", "table"}) {
      QueryRun run = run_against("query", json_reply(c.reply), {"-f", format});
      EXPECT_EQ(run.result.status, 1) << describe(run.result);
      EXPECT_EQ(run.result.out, "") << describe(run.result);
      EXPECT_EQ(run.result.err, c.err) << describe(run.result);
    }
  }
}

TEST(Query, FailsOnUnusableRepliesAndBadFilters) {
  struct Case {
    Reply reply;
    std::vector<std::string> args;
    // Tells the two kinds of failure apart: 1 where the reply is at fault, 0 where the options are
    // refused before anything is sent, such as the backward range node[3-1] or the day 2023-02-29,
    // which does not exist.
    std::size_t requests;
  } cases[] = {
      {json_reply("[1, 2]"), {"-f", "json"}, 1},
      {json_reply("<html>busy</html>"), {"-f", "json"}, 1},
      {json_reply(R"({"success": true, "entries": {}})"), {"-f", "table"}, 1},
      {json_reply(R"({"success": true, "entries": 3})"), {"-f", "syslog"}, 1},
      {json_reply(R"({"success": true})"), {"-H", "node[3-1]"}, 0},
      {json_reply(R"({"success": true})"), {"-L", "^info,error"}, 0},
      {json_reply(R"({"success": true})"), {"-B", "2023-02-29"}, 0},
      // A form the table cannot print is found out before anything is sent.
      {json_reply(R"({"success": true, "entries": []})"), {"-f"}, 0},
  };
  for (const Case& c : cases) {
    QueryRun run = run_against("query", c.reply, c.args);
    EXPECT_EQ(run.result.status, 1) << describe(run.result);
    EXPECT_EQ(run.result.out, "") << describe(run.result);
    // Only the presence of a message is required here; its wording is left open.
    EXPECT_NE(run.result.err, "") << describe(run.result);
    EXPECT_EQ(run.requests.size(), c.requests) << describe(run.result);
  }
}

TEST(Query, MetadataSendsOnlyTheTimeRange) {
  // The unclosed bracket in bad[1 would fail an ordinary query, so status 0 shows that the host
  // filter is not even parsed. The false success is printed as data and does not fail the run.
  QueryRun run = run_against("metadata", json_reply(R"({"success": false, "hosts": 3})"),
                             {"--metadata", "-L", "error", "--page", "1", "--count", "10", "-H", "bad[1"});
  EXPECT_EQ(sole_body(run, "metadata"), R"({"start": "yesterday", "stop": "now"})");
  EXPECT_EQ(run.result.status, 0) << describe(run.result);
  EXPECT_EQ(run.result.out, "{\"success\": false, \"hosts\": 3}\n");
  // The metadata prints no entries, so it needs no form.
  run = run_against("metadata", json_reply(R"({"hosts": 3})"), {"--metadata", "-f"});
  EXPECT_EQ(run.result.status, 0) << describe(run.result);
  EXPECT_EQ(run.result.out, "{\"hosts\": 3}\n");
}

// Unlike the query, a single label is still sent as an array here, and info becomes a null inside
// it. A false success in the reply leaves the status at 0.
TEST(Query, FirstSendsTheSelectionAsAnArrayAndPrintsTheReply) {
  struct Case {
    const char* label;
    const char* body;
  } cases[] = {
      {"error", R"({"labels": [3]})"},
      {"info", R"({"labels": [null]})"},
      {"^bad", R"({"labels": [0, 1]})"},
  };
  for (const Case& c : cases) {
    QueryRun run = run_against("first", json_reply(R"({"success":false,"ts":17})"), {"--first", c.label});
    EXPECT_EQ(sole_body(run, "first"), c.body);
    EXPECT_EQ(run.result.status, 0) << describe(run.result);
    EXPECT_EQ(run.result.out, "{\"success\": false, \"ts\": 17}\n");
  }
  // This selection is refused before sending, so the scripted reply is never used.
  QueryRun run = run_against("first", json_reply("{}"), {"--first", "^info"});
  EXPECT_EQ(run.result.status, 1) << describe(run.result);
  EXPECT_TRUE(run.requests.empty());
}

// The offset of `zone` now, as "+HH:MM".
std::string offset_now(const char* zone) {
  const char* saved = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer from getenv. Afterwards saved is only
  // tested for null.
  const std::string old = saved ? saved : "";
  setenv("TZ", zone, 1);
  // localtime_r is not required to look at TZ itself, so the new zone has to be loaded here.
  tzset();
  std::time_t now = std::time(nullptr);
  std::tm fields{};
  localtime_r(&now, &fields);
  char text[8];
  std::strftime(text, sizeof text, "%z", &fields);
  // An unset TZ and an empty one are different settings, so each is put back as it was.
  if (saved) {
    setenv("TZ", old.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  // Turns "+0200" into "+02:00": three characters, a colon, then two.
  return std::string(text, 3) + ":" + std::string(text + 3, 2);
}

// A repeated name keeps its last value at the place of its first one: at
// the top of the reply, inside the entries, and for every output form.
TEST(Query, RepeatedNamesKeepTheLastValue) {
  // The first success is false and the first entries list is empty, so keeping either would change
  // the result. In the entry, pid moves from 1 to 7 but stays ahead of text.
  const std::string reply =
      R"({"success": false, "entries": [], "metadata": {"n": 1, "n": 2}, "success": true, "entries": [)"
      R"({"ts": 0, "host": "h", "proc": "p", "pid": 1, "text": "old", "text": "new", "pid": 7}]})";
  QueryRun run = run_against("query", json_reply(reply), {"-f", "json"});
  EXPECT_EQ(run.result.status, 0) << describe(run.result);
  EXPECT_EQ(run.result.out,
            "{\"meta\": {\"n\": 2}, \"results\": [{\"ts\": 0, \"host\": \"h\", \"proc\": \"p\", \"pid\": 7, "
            "\"text\": \"new\"}], \"new_model\": null}\n");

  run = run_against("query", json_reply(reply), {"-f", "syslog"});
  EXPECT_EQ(run.result.status, 0) << describe(run.result);
  EXPECT_EQ(run.result.out, "1970-01-01T00:00:00+00:00 h p[7]: new\n") << describe(run.result);

  // Field names match in any case, and the columns follow the order given, separated by a tab.
  run = run_against("query", json_reply(reply), {"-f", "text", "--fields", "PID,Text", "--no-header"});
  EXPECT_EQ(run.result.status, 0) << describe(run.result);
  EXPECT_EQ(run.result.out, "7\tnew\n") << describe(run.result);
}

// Reply bytes that are not UTF-8 become U+FFFD before the reply is read.
TEST(Query, InvalidUtf8InTheReplyIsReplaced) {
  // An ordinary literal is needed for this reply: in a raw string \xff would be four characters
  // instead of one byte.
  QueryRun run =
      run_against("query", json_reply("{\"success\": true, \"entries\": [\"a\xff\"]}"), {"-f", "json"});
  EXPECT_EQ(run.result.status, 0) << describe(run.result);
  EXPECT_EQ(run.result.out, "{\"meta\": {}, \"results\": [\"a\\ufffd\"], \"new_model\": null}\n");
}

// The entries also cover a missing pid, printed as 0, a fraction of a second, which is dropped,
// and markers, which are removed.
TEST(Query, PrintsSyslogLinesInTheLocalZone) {
  const std::string entries =
      R"({"success": true, "entries": [)"
      R"({"label": "ERROR", "ts": 1704067200, "host": "node1", "proc": "sshd", "pid": 42, "text": "a <#%@b@%#> c"},)"
      R"({"label": "NEUTRAL", "ts": 1719835200.75, "host": "node2", "proc": "cron", "text": "x"}]})";
  struct Case {
    // Berlin changes its clock, so 12:00 UTC in July prints as 14:00. Etc/GMT-1 is one hour ahead
    // of UTC all year, despite its sign, and gives 13:00.
    const char* zone;
    const char* first_time;
    const char* second_time;
  } cases[] = {
      {"Europe/Berlin", "2024-01-01T01:00:00", "2024-07-01T14:00:00"},
      {"Etc/GMT-1", "2024-01-01T01:00:00", "2024-07-01T13:00:00"},
  };
  for (const Case& c : cases) {
    QueryRun run = run_against("query", json_reply(entries), {"-f", "syslog"}, {{"TZ", c.zone}});
    // The clock time follows the date of each event, but the offset printed is the one in force
    // when the client runs. It therefore has to be computed here: in winter the July line for
    // Berlin ends in +01:00.
    const std::string offset = offset_now(c.zone);
    EXPECT_EQ(run.result.status, 0) << describe(run.result);
    EXPECT_EQ(run.result.out, std::string(c.first_time) + offset + " node1 sshd[42]: a b c\n" +
                                  c.second_time + offset + " node2 cron[0]: x\n")
        << c.zone;
  }
}

TEST(Query, PrintsTheTableByDefault) {
  QueryRun run = run_against(
      "query",
      json_reply(R"({"success": true, "entries": [{"label": "WARNING", "relabel": null, "kind": "syslog",)"
                 R"( "ts": 0, "host": "h1", "proc": "p",)"
                 R"( "pid": 1, "text": "disk nearly full"}]})"),
      {"--no-color"});
  EXPECT_EQ(run.result.status, 0) << describe(run.result);
  // A null relabel shows as a dash. Only this stretch of the row is matched, so the rest of the
  // layout is not pinned.
  EXPECT_NE(run.result.out.find("| WARNING | - | 1970-01-01 00:00:00 | h1"), std::string::npos)
      << describe(run.result);
  EXPECT_EQ(sole_body(run, "query"), R"({"start": "yesterday", "stop": "now", "relabel": null})");
}

}  // namespace
}  // namespace vestrimo::e2e
