/*
 * Checks query bodies by comparing their printed JSON text, so the order of members is tested
 * along with their values. Each table row edits a default set of options, and the body is built
 * from them on top of a parsed start document. Label expansion is also tested directly, and a last
 * group of inputs must throw while the body is being built. Tests that build whole bodies share a
 * fixture that pins the time zone, since dates turn into epoch seconds.
 */
#include "query/query_body.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "base/failure.h"
#include "json/printer.h"
#include "json/reader.h"

namespace vestrimo::query {
namespace {

// The whole query body, as run_query makes it: `start` with the time range,
// then the filters, set.
json::JsonObject build_query_body(const base::Options& args, json::JsonObject start) {
  set_time_range(start, args);
  add_filters(start, args);
  return start;
}

using base::Options;

// The function edits a fresh Options, so whatever a row does not touch keeps its default. That is
// why rows without --begin expect "yesterday" and "now".
struct BodyCase {
  const char* what;
  std::function<void(Options&)> options;
  const char* document;  // the input document under --web, else "{}"
  const char* want;      // the body in the printed JSON form
};

std::string built(const BodyCase& c) {
  Options args;
  c.options(args);
  json::Json start = json::read_json_or_fail(c.document, "test document");
  return json::to_printed(build_query_body(args, std::move(start.as_object())));
}

// Dates are read in the local zone; the cases below are written for UTC.
class QueryBody : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // The C library keeps its own copy of the zone; without tzset a changed TZ might not reach
    // localtime_r.
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

TEST_F(QueryBody, SetsMembersInTheirOrder) {
  const BodyCase cases[] = {
      {"no options", [](Options&) {}, "{}", R"({"start": "yesterday", "stop": "now", "relabel": null})"},
      {"--all wins over --begin",
       [](Options& a) {
         a.all = true;
         a.begin = "2024-01-01";
       },
       "{}", R"({"start": "begin", "stop": "now", "relabel": null})"},
      {"--begin as a date", [](Options& a) { a.begin = "2024-01-01"; }, "{}",
       R"({"start": 1704067200, "stop": "now", "relabel": null})"},
      {"--begin last week", [](Options& a) { a.begin = "last week"; }, "{}",
       R"({"stop": "now", "relabel": null})"},
      {"--begin bare", [](Options& a) { a.begin = std::nullopt; }, "{}",
       R"({"stop": "now", "relabel": null})"},
      {"--end bare and a range that runs backwards",
       [](Options& a) {
         // The start is 1704153600 and the stop 1704110400, which is 43200 seconds or 12 hours
         // earlier. Both must come through unchanged.
         a.begin = "2024-01-02";
         a.end = "2024-01-01 12:00";
       },
       "{}", R"({"start": 1704153600, "stop": 1704110400, "relabel": null})"},
      {"every filter",
       [](Options& a) {
         // Options are assigned in the reverse of the expected output order, which shows that the
         // order comes from add_filters and not from the assignments.
         a.state = 7;
         a.count = 10;
         a.page = 2;
         a.labels = "error,critical";
         a.procs = "sshd,,cron";
         a.hosts = "node[1-3]";
         a.search = "disk AND full";
         a.pids = "12,34";
         // Splitting does not trim, so the blank stays in the second id: " b".
         a.ids = "a, b";
       },
       "{}",
       R"({"start": "yesterday", "stop": "now", "ids": ["a", " b"], "pids": ["12", "34"], )"
       R"("search": "disk AND full", "hosts": ["node1", "node2", "node3"], "procs": ["sshd", "", "cron"], )"
       R"("labels": [3, 4], "relabel": null, "page": 2, "count": 10, "state": 7})"},
      {"empty --ids", [](Options& a) { a.ids = ""; }, "{}",
       R"({"start": "yesterday", "stop": "now", "ids": [""], "relabel": null})"},
      {"--page alone", [](Options& a) { a.page = 2; }, "{}",
       R"({"start": "yesterday", "stop": "now", "relabel": null})"},
      {"--count alone", [](Options& a) { a.count = 2; }, "{}",
       R"({"start": "yesterday", "stop": "now", "relabel": null})"},
      {"--page 0 --count 0",
       [](Options& a) {
         // Zero is a given value, different from an option that is absent, so both members must
         // appear.
         a.page = 0;
         a.count = 0;
       },
       "{}", R"({"start": "yesterday", "stop": "now", "relabel": null, "page": 0, "count": 0})"},
      {"negative paging and state",
       [](Options& a) {
         a.page = -1;
         a.count = -5;
         a.state = -2;
       },
       "{}",
       R"({"start": "yesterday", "stop": "now", "relabel": null, "page": -1, "count": -5, "state": -2})"},
      {"--web keeps the document's order and ignores --begin/--end",
       [](Options& a) {
         // "labels" keeps its first place when 4 replaces [2]. No "start" appears, because the
         // document has none and --web skips the default.
         a.web = true;
         a.labels = "critical";
       },
       R"({"labels": [2], "stop": 5})", R"({"labels": 4, "stop": 5, "relabel": null})"},
      {"--web --all",
       [](Options& a) {
         // "stop" is replaced where it stands and "start" is appended, so here they print in the
         // opposite order to a fresh body.
         a.web = true;
         a.all = true;
       },
       R"({"stop": 5})", R"({"stop": "now", "start": "begin", "relabel": null})"},
      {"--web replaces relabel and filters in place",
       [](Options& a) {
         // "count" is already in the document and keeps its place, while the new "page" goes to
         // the end, after it.
         a.web = true;
         a.hosts = "n[1-2]";
         a.page = 1;
         a.count = 3;
       },
       R"({"relabel": 4, "hosts": ["x"], "search": "kept", "count": 99})",
       R"({"relabel": null, "hosts": ["n1", "n2"], "search": "kept", "count": 3, "page": 1})"},
  };
  for (const BodyCase& c : cases) EXPECT_EQ(built(c), c.want) << c.what;
}

TEST(LabelFilter, SendsOneNameByItsKindAndSeveralAsAnArray) {
  struct Case {
    const char* value;
    const char* want;
  } cases[] = {
      {"error", "3"},
      {"Neutral", "[0, 1]"},
      {"BAD", "[2, 3, 4]"},
      {"^error", "[0, 1, 2, 4]"},
      {"info", "null"},
      {"^info", "null"},
      {"", "null"},
      {"error,critical", "[3, 4]"},
      {"critical,error", "[3, 4]"},
      {"error, critical", "[3, null]"},
      {"error,", "[3, null]"},
      {"error,^warning", "[0, 1, 3, 4]"},
      {",", "[null]"},
  };
  // Codes come out in table order without duplicates: "critical,error" gives [3, 4], and
  // "error,^warning" adds nothing to [0, 1, 3, 4]. The blank in "error, critical" makes the second
  // name unknown, hence null.
  for (const Case& c : cases) EXPECT_EQ(json::to_printed(label_filter(c.value)), c.want) << c.value;
  // An unknown negated name gives null when it stands alone but throws when combined with another
  // name.
  EXPECT_THROW(label_filter("^info,error"), base::Failure);
}

TEST_F(QueryBody, FailsBeforeSendingOnBadFilters) {
  const std::function<void(Options&)> cases[] = {
      [](Options& a) { a.begin = "2023-02-29"; },
      [](Options& a) { a.end = "2024-01-01T00:00"; },
      [](Options& a) { a.hosts = "node[3-1]"; },
      [](Options& a) { a.labels = "^info,error"; },
  };
  for (const auto& set_up : cases) {
    // New options for each case, so that the exception can only come from the one setting under
    // test.
    Options args;
    set_up(args);
    EXPECT_THROW(build_query_body(args, {}), base::Failure);
  }
}

}  // namespace
}  // namespace vestrimo::query
