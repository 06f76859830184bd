/*
 * Tests the operations end to end, through `ingest_lines` and `answer`, against a real store file.
 * The fixture gives each test its own store and a fixed clock; `ask` parses a reply, `ok` and
 * `error_of` add a check of its success member, and `query` reduces a result to one member per
 * entry. Many tests start from `kBacklog`, whose six lines become five events with ids 1 to 5, so
 * most expectations there are lists of ids and a change to the backlog shifts them throughout.
 */
#include "standin/store_operations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "intake/digest.h"
#include "intake/normal_form.h"
#include "json/printer.h"
#include "json/reader.h"
#include "server/reply_success.h"

namespace vestrimo::standin {
namespace {

using json::Json;

// The last line repeats the third exactly and becomes a second count of event 3. The kernel line
// has no process number and "[0099]" has leading zeros, to test the stored form. The stamps are
// two hours ahead of UTC, so 10:00:02 is 1714550402.
const std::vector<std::string> kBacklog = {
    "2024-05-01T10:00:00+02:00 node01 sshd[4242]: Accepted publickey for alice from 10.1.2.3",
    "2024-05-01T10:00:01+02:00 node02 kernel: Out of memory: Killed process 31337 (python3)",
    "2024-05-01T10:00:02+02:00 node03 slurmd[77]: error: prolog failed for job 1234",
    "2024-05-01T10:00:03+02:00 gpu1 systemd[1]: Timed out waiting for device /dev/sdb.",
    "2024-05-01T10:00:04+02:00 node02 sshd[0099]: Failed password for root from 10.9.9.9",
    "2024-05-01T10:00:02+02:00 node03 slurmd[77]: error: prolog failed for job 1234",
};

// A day after the third line of the backlog.
constexpr double kNow = 1714550402 + 86400;

// A store in a fresh temporary folder, with a fixed clock.
class StoreOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because `mkdtemp` replaces the X's in place; a pointer to the literal
    // would not do.
    char pattern[] = "/tmp/standin-store-XXXXXX";
    folder_ = mkdtemp(pattern);
    // Set before `open_service`, which fills in the wall clock when it finds none.
    service_.now = [] { return kNow; };
    open_service(service_, folder_ + "/store.sqlite", folder_ + "/pipe");
  }
  // The store is still open at this point, since `service_` is destroyed later; POSIX allows
  // removing files that are in use.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  Json ask(std::string_view operation, bool post, std::string_view body) {
    const std::string reply = answer(service_, operation, post, body);
    Json value;
    json::Fault fault;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(json::read_json(reply, value, fault)) << reply;
    return value;
  }

  // The reply of a successful operation; fails the test on {"success": false}.
  Json ok(std::string_view operation, bool post, std::string_view body) {
    Json reply = ask(operation, post, body);
    EXPECT_TRUE(server::reports_success(reply.as_object())) << json::to_printed(reply);
    return reply;
  }

  std::string error_of(std::string_view operation, bool post, std::string_view body) {
    Json reply = ask(operation, post, body);
    EXPECT_EQ(*json::find(reply.as_object(), "success"), Json(false)) << json::to_printed(reply);
    const Json* error = json::find(reply.as_object(), "error");
    // A reply without an error text gives "", which callers compare against to notice a failure
    // that has no message.
    return error && error->is_string() ? error->as_string() : "";
  }

  // The given member of every entry a query returns, in order.
  std::vector<std::string> query(std::string_view body, const char* field = "id") {
    Json reply = ok("query", true, body);
    std::vector<std::string> values;
    for (const Json& entry : json::find(reply.as_object(), "entries")->as_array()) {
      // Values are compared as text, so an id appears as "3" and a missing relabel as "null".
      values.push_back(json::text_form(*json::find(entry.as_object(), field)));
    }
    return values;
  }

  std::string folder_;
  Service service_;
};

using Texts = std::vector<std::string>;

TEST_F(StoreOperations, StoresLinesCountsRepeatsAndLabelsByKeywords) {
  ingest_lines(service_, kBacklog);
  // Counts lines, so the repeat is included: six here against the five entries below.
  EXPECT_EQ(service_.lines_read.load(), 6);
  Json reply = ok("query", true, R"({"start": "begin", "stop": "now", "relabel": null})");
  const Json& entries = *json::find(reply.as_object(), "entries");
  // Fatal, because the next check indexes into the list.
  ASSERT_EQ(entries.as_array().size(), 5u);
  // Comparing the printed entry pins the order of the members as well as their values. The line
  // and its repeat show as a count of 2 under id 3.
  EXPECT_EQ(
      json::to_printed(entries.as_array()[2]),
      R"({"label": "ERROR", "relabel": null, "kind": "keyword", "ts": 1714550402, "host": "node03", )"
      R"("proc": "slurmd", "pid": 77, "text": "error: prolog failed for job 1234", "count": 2, "id": 3})");
  // With no rules loaded these labels come from keywords: "Out of memory" gives CRITICAL, "Timed
  // out" WARNING, and "Failed password" ERROR.
  EXPECT_EQ(query("{}", "label"), (Texts{"NEUTRAL", "CRITICAL", "ERROR", "WARNING", "ERROR"}));
  // The missing number of the kernel line reads as 0, and "0099" as 99.
  EXPECT_EQ(query("{}", "pid"), (Texts{"4242", "0", "77", "1", "99"}));
  EXPECT_EQ(json::to_printed(*json::find(reply.as_object(), "metadata")),
            R"({"total": 5, "returned": 5, "truncated": false})");
}

TEST_F(StoreOperations, QueryFiltersCombine) {
  ingest_lines(service_, kBacklog);
  // In the label cases code 2 is WARNING (event 4), 3 is ERROR (events 3 and 5) and 4 is CRITICAL
  // (event 2). "+0099" finds event 5 because both sides are in canonical form, and the unknown id
  // "77" simply adds nothing.
  const struct {
    const char* body;
    // Time bounds include both ends: 1714550401 to 1714550403 covers events 2 to 4. "yesterday"
    // falls exactly on event 3, so events 1 and 2 drop out.
    Texts ids;
  } cases[] = {
      {R"({"hosts": ["node02", "node03"]})", {"2", "3", "5"}},
      {R"({"procs": ["sshd"]})", {"1", "5"}},
      {R"({"pids": ["+0099", "1"]})", {"4", "5"}},
      {R"({"ids": ["2", 4, "77"]})", {"2", "4"}},
      {R"({"labels": 3})", {"3", "5"}},
      {R"({"labels": [2, 3, 4]})", {"2", "3", "4", "5"}},
      {R"({"labels": [null, 4]})", {"2"}},
      {R"({"labels": [null]})", {}},
      {R"({"labels": null})", {"1", "2", "3", "4", "5"}},
      {R"({"labels": [], "hosts": ["node01"]})", {}},
      {R"({"start": 1714550401, "stop": 1714550403})", {"2", "3", "4"}},
      {R"({"start": "yesterday", "stop": "now"})", {"3", "4", "5"}},
      {R"({"start": "begin", "stop": 1714550400.5})", {"1"}},
      {R"({"hosts": ["node02"], "labels": [3, 4], "procs": ["kernel"]})", {"2"}},
      {R"({"page": 2, "count": 2})", {"3", "4"}},
      {R"({"page": 3, "count": 2})", {"5"}},
      {R"({"page": 2})", {"1", "2", "3", "4", "5"}},  // paging needs both members
  };
  for (const auto& c : cases) EXPECT_EQ(query(c.body), c.ids) << c.body;
}

TEST_F(StoreOperations, SearchUsesBooleanOperatorsAndMarksMatches) {
  ingest_lines(service_, kBacklog);
  // Case does not matter: "failed" finds event 3 and also "Failed" in event 5, while "memory" adds
  // event 2.
  EXPECT_EQ(query(R"({"search": "failed OR memory"})"), (Texts{"2", "3", "5"}));
  // The word "sshd" occurs in the proc and not in the message, so this shows that the search
  // covers that column too.
  EXPECT_EQ(query(R"({"search": "sshd NOT alice"})"), (Texts{"5"}));
  EXPECT_EQ(query(R"({"search": "failed AND password", "hosts": ["node02"]})"), (Texts{"5"}));
  // A phrase is marked as one match, whereas separate words, as in "prolog OR job" below, are
  // marked one by one.
  EXPECT_EQ(query(R"({"search": "\"out of memory\""})", "text"),
            (Texts{"<#%@Out of memory@%#>: Killed process 31337 (python3)"}));
  EXPECT_EQ(query(R"({"search": "sshd AND root"})", "proc"), (Texts{"<#%@sshd@%#>"}));
  EXPECT_EQ(query(R"({"search": "prolog OR job"})", "text"),
            (Texts{"error: <#%@prolog@%#> failed for <#%@job@%#> 1234"}));
  // "failed" matches events 3 and 5, so the second page of one entry holds event 5.
  EXPECT_EQ(query(R"({"search": "failed", "page": 2, "count": 1})", "text"),
            (Texts{"<#%@Failed@%#> password for root from 10.9.9.9"}));
  // `rfind` from position 0 returns 0 just when the text starts with the prefix, the one
  // `run_query` adds to store failures during a search.
  EXPECT_EQ(error_of("query", true, R"({"search": "bad\"syntax"})").rfind("search: ", 0), 0u);
}

TEST_F(StoreOperations, BadRequestsGetFailureRepliesNotCrashes) {
  ingest_lines(service_, kBacklog);
  // Covers a body that does not parse, bodies of the wrong type, wrong values per member, a known
  // operation with the wrong method and an unknown one. In the "mark" case a valid id comes first,
  // so the bad second one has to stop the whole list.
  const struct {
    const char* operation;
    bool post;
    const char* body;
  } cases[] = {
      {"query", true, "not json"},
      {"query", true, "[1, 2]"},
      {"query", true, R"({"start": "last week"})"},
      {"query", true, R"({"labels": "error"})"},
      {"query", true, R"({"labels": [5]})"},
      {"query", true, R"({"hosts": "node01"})"},
      {"query", true, R"({"hosts": [1]})"},
      {"query", true, R"({"ids": ["x"]})"},
      {"query", true, R"({"pids": ["1x"]})"},
      {"query", true, R"({"page": 0, "count": 10})"},
      {"query", true, R"({"page": 1, "count": -1})"},
      {"query", true, R"({"state": "1"})"},
      {"query", false, "{}"},
      {"mark", true, R"({"ids": ["7", " 9"]})"},
      {"relabel", true, R"({"relabels": {"1": "warning"}})"},
      {"relabel", true, R"({"entries": [{"relabel": 2}]})"},
      {"filters", true, R"({"filters": [{"pattern": "", "label": 2}]})"},
      {"filters", true, R"({"filters": [{"pattern": "x", "label": "error"}]})"},
      {"filters", true, R"({"filters": [{"pattern": "x", "label": 2, "field": "pid"}]})"},
      {"debug_filters", true, R"({"text": 5})"},
      {"tokenize", true, "{}"},
      {"report", true, R"("abc")"},
      {"nothing", true, "{}"},
  };
  for (const auto& c : cases)
    EXPECT_NE(error_of(c.operation, c.post, c.body), "") << c.operation << " " << c.body;
  // Nothing above changed the store.
  EXPECT_EQ(query("{}", "relabel"), (Texts{"null", "null", "null", "null", "null"}));
}

TEST_F(StoreOperations, HashesListStoredDigestsAndThePipe) {
  Json empty = ok("hashes", false, "");
  // An empty store names one digest no line can have, so a client still imports.
  EXPECT_EQ(json::to_printed(*json::find(empty.as_object(), "hashes")),
            R"(["e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"])");
  ingest_lines(service_, kBacklog);
  Json reply = ok("hashes", false, "");
  std::vector<std::string> expected;
  // Five and not six, since the last line has the same digest as the third and is stored once.
  for (std::size_t i = 0; i < 5; ++i)
    expected.push_back(intake::sha256_hex(intake::normal_form(kBacklog[i])));
  std::vector<std::string> hashes;
  for (const Json& h : json::find(reply.as_object(), "hashes")->as_array()) hashes.push_back(h.as_string());
  // Both lists are sorted, so the test does not depend on the order in which the store lists its
  // digests.
  std::sort(expected.begin(), expected.end());
  std::sort(hashes.begin(), hashes.end());
  EXPECT_EQ(hashes, expected);
  EXPECT_EQ(*json::find(reply.as_object(), "named_pipe"), Json(folder_ + "/pipe"));
}

TEST_F(StoreOperations, FilterRulesRelabelStoredAndNewEvents) {
  // Stored before the rules exist, to show that setting rules relabels events already there.
  ingest_lines(service_, {kBacklog[0], kBacklog[1]});
  Json set = ok(
      "filters", true,
      R"({"filters": [{"pattern": "PUBLICKEY", "label": 3}, {"pattern": "node", "label": 2, "field": "host"}]})");
  // Both events match the host rule, but event 1 also matches the first rule, which wins and makes
  // it ERROR. "PUBLICKEY" matches "publickey", so patterns ignore case.
  EXPECT_EQ(json::to_printed(*json::find(set.as_object(), "labelled")), "2");
  EXPECT_EQ(query("{}", "label"), (Texts{"ERROR", "WARNING"}));
  EXPECT_EQ(query("{}", "kind"), (Texts{"filter", "filter"}));
  ingest_lines(service_, {kBacklog[3], kBacklog[4]});
  // Events 3 and 4 arrive with the rules in place. "gpu1" matches no rule and keeps WARNING from
  // its keywords; the line from "node02" would be ERROR by keyword but the host rule makes it
  // WARNING.
  EXPECT_EQ(query("{}", "label"), (Texts{"ERROR", "WARNING", "WARNING", "WARNING"}));
  // Selection follows the rule's label: event 2 was CRITICAL by keyword and is no longer found
  // under 4.
  EXPECT_EQ(query(R"({"labels": 4})"), (Texts{}));

  // The host "gpu2" keeps the second rule from matching, so the first one alone decides.
  Json debug = ok("debug_filters", true, R"({"text": "publickey accepted", "host": "gpu2"})");
  EXPECT_EQ(json::to_printed(*json::find(debug.as_object(), "label")), "\"ERROR\"");
  EXPECT_EQ(json::to_printed(*json::find(debug.as_object(), "keyword_label")), "\"NEUTRAL\"");

  Json listed = ok("filters", false, "{}");
  EXPECT_EQ(json::to_printed(*json::find(listed.as_object(), "filters")),
            R"([{"id": 1, "pattern": "PUBLICKEY", "label": 3, "field": "text"}, )"
            R"({"id": 2, "pattern": "node", "label": 2, "field": "host"}])");
  ok("filters", true, R"({"delete": [1, 2]})");
  // With the rules gone the events fall back to their keyword labels, so applying rules must not
  // have overwritten those.
  EXPECT_EQ(query("{}", "label"), (Texts{"NEUTRAL", "CRITICAL", "WARNING", "ERROR"}));
}

TEST_F(StoreOperations, RelabelsAndMarksSelectEvents) {
  ingest_lines(service_, kBacklog);
  // Uses both request forms at once, and gives one id as a member name and the other as a text
  // value.
  ok("relabel", true, R"({"relabels": {"1": 4}, "entries": [{"id": "3", "relabel": 1}]})");
  // A relabel takes precedence when selecting by label: event 1 moves into code 4, and event 3
  // leaves code 3, as the next check shows.
  EXPECT_EQ(query(R"({"labels": 4})"), (Texts{"1", "2"}));
  EXPECT_EQ(query(R"({"labels": 3})"), (Texts{"5"}));
  EXPECT_EQ(query("{}", "relabel"), (Texts{"CRITICAL", "null", "NEUTRAL", "null", "null"}));
  // "relabel" looks at the relabel alone, so event 2, CRITICAL by keyword, is not found.
  EXPECT_EQ(query(R"({"relabel": [4]})"), (Texts{"1"}));
  // Null removes the relabel, and event 1 returns to its own label.
  ok("relabel", true, R"({"relabels": {"1": null}})");
  EXPECT_EQ(query(R"({"labels": 4})"), (Texts{"2"}));

  Json marked = ok("mark", true, R"({"ids": ["2", "5", "99"]})");
  // Id 99 names no event and is not counted, nor does it fail the request.
  EXPECT_EQ(json::to_printed(*json::find(marked.as_object(), "marked")), "2");
  EXPECT_EQ(query(R"({"state": 1})"), (Texts{"2", "5"}));
  // Events that were not marked have state 0.
  EXPECT_EQ(query(R"({"state": 0})"), (Texts{"1", "3", "4"}));
}

TEST_F(StoreOperations, FirstMetadataReportSettingsAndTokenize) {
  ingest_lines(service_, kBacklog);
  // Events 3 and 5 are both ERROR; the earlier one is returned.
  EXPECT_EQ(json::to_printed(ok("first", true, R"({"labels": [3]})")),
            R"({"success": true, "ts": 1714550402, "id": 3})");
  EXPECT_EQ(json::to_printed(ok("first", true, R"({"labels": [null]})")),
            R"({"success": true, "ts": null, "id": null})");
  // The start leaves out event 1. The repeated line counts once in these groups, so "node03" has
  // 1.
  EXPECT_EQ(
      json::to_printed(ok("metadata", true, R"({"start": 1714550401, "stop": "now"})")),
      R"({"success": true, "metadata": {"total": 4, "labels": {"WARNING": 1, "ERROR": 2, "CRITICAL": 1}, )"
      R"("hosts": {"node02": 2, "gpu1": 1, "node03": 1}}})");
  Json report = ok("report", true, "{}");
  const Json& top = *json::find(json::find(report.as_object(), "report")->as_object(), "top");
  // Here the same repeated line counts twice: the text group adds up repeats, unlike the host and
  // label groups above.
  EXPECT_EQ(json::to_printed(top.as_array()[0]),
            R"({"text": "error: prolog failed for job 1234", "count": 2})");
  Json settings = ok("settings", false, "{}");
  EXPECT_EQ(
      json::to_printed(*json::find(json::find(settings.as_object(), "settings")->as_object(), "events")),
      "5");
  // The expected numbers come from `token_number` itself, so this checks the splitting and the
  // pairing with words, not the hash values.
  EXPECT_EQ(json::to_printed(ok("tokenize", true, R"({"text": "Disk sda1: FULL"})")),
            "{\"success\": true, \"words\": [\"disk\", \"sda1\", \"full\"], \"tokens\": [" +
                std::to_string(token_number("disk")) + ", " + std::to_string(token_number("sda1")) + ", " +
                std::to_string(token_number("full")) + "]}");
  ok("refresh", false, "{}");
}

TEST_F(StoreOperations, UnparseableLinesAreCountedNotStored) {
  ingest_lines(service_, {"garbage", "", kBacklog[0], "a b c[x]: y"});
  EXPECT_EQ(service_.lines_read.load(), 1);
  // "garbage" and the line with "[x]" are rejected; the empty line is skipped without being
  // counted.
  EXPECT_EQ(service_.lines_rejected.load(), 2);
  EXPECT_EQ(query("{}"), (Texts{"1"}));
}

}  // namespace
}  // namespace vestrimo::standin

namespace vestrimo::standin {
namespace {

// Search pages come out in time order whichever way the store finds them:
// small pages of a frequent word walk the time index, large pages join.
TEST_F(StoreOperations, SearchPagesFollowTimeOrderWhateverThePlan) {
  std::vector<std::string> lines;
  // For i from 0 to 9 the seconds run from 9 down to 0, for 10 to 19 from 19 down to 10, and so
  // on. The 60 stamps are all different, so a stamp identifies its event.
  for (int i = 0; i < 60; ++i) {
    // Arrival order differs from time order: stamps run backwards in blocks.
    const int second = (i / 10) * 10 + (9 - i % 10);
    // "session" occurs in all 60 lines and "failed" in every fourth, 15 in total, which gives one
    // frequent and one rarer word to search for.
    lines.push_back("2024-05-01T10:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second) +
                    "Z node0" + std::to_string(i % 3) + " sshd[" + std::to_string(i) +
                    "]: " + (i % 4 == 0 ? "session failed" : "session opened"));
  }
  ingest_lines(service_, lines);
  for (const char* selection : {R"("search": "session")", R"("search": "failed")",
                                R"("search": "session", "hosts": ["node01"], "labels": [1])"}) {
    const Texts whole = query("{" + std::string(selection) + R"(, "page": 1, "count": 1000})", "ts");
    // An empty result would pass the comparisons below without testing anything.
    ASSERT_FALSE(whole.empty()) << selection;
    // These are texts, but the stamps all have ten digits, so sorting as text agrees with sorting
    // by time.
    EXPECT_TRUE(std::is_sorted(whole.begin(), whole.end())) << selection;
    Texts paged;
    // Goes one page past the end; that page has to be empty, or `paged` would be longer than
    // `whole`.
    for (std::size_t page = 1; page <= whole.size() + 1; ++page) {
      const Texts one = query(
          "{" + std::string(selection) + R"(, "page": )" + std::to_string(page) + R"(, "count": 1})", "ts");
      paged.insert(paged.end(), one.begin(), one.end());
    }
    // Shows that single-entry pages neither skip nor repeat an event compared with one large page.
    EXPECT_EQ(paged, whole) << selection;
    // The total must cover all matches although the page holds a single entry.
    Json reply = ok("query", true, "{" + std::string(selection) + R"(, "page": 1, "count": 1})");
    EXPECT_EQ(json::to_printed(*json::find(json::find(reply.as_object(), "metadata")->as_object(), "total")),
              std::to_string(whole.size()))
        << selection;
  }
}

}  // namespace
}  // namespace vestrimo::standin
