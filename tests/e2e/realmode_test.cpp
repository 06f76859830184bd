// The stand-in's real mode against the built client: backlog import through
// the pipe, queries over the SQLite store, and the API key check.
#include <gtest/gtest.h>

#include <cstdio>

#include "json/printer.h"
#include "json/reader.h"
#include "tests/e2e/harness.h"

namespace vestrimo::e2e {
namespace {

using json::Json;

// The JSON result of a query with `args` (format json added).
Json query(const RealStandin& server, std::vector<std::string> args) {
  args.insert(args.end(), {"-f", "json"});
  const RunResult run = server.client(args);
  EXPECT_EQ(run.status, 0) << describe(run);
  Json result;
  json::Fault fault;
  EXPECT_TRUE(json::read_json(run.out, result, fault)) << describe(run);
  return result;
}

const char* kBacklog =
    "2024-05-01T10:00:00+02:00 node01 sshd[4242]: Accepted publickey for alice from 10.1.2.3\n"
    "2024-05-01T10:00:01+02:00 node02 kernel: Out of memory: Killed process 31337 (python3)\n"
    "2024-05-01T10:00:02+02:00 node03 slurmd[077]: error: prolog failed for job 1234\n"
    "2024-05-01T10:00:03+02:00 gpu1 kernel: Out of memory: Killed process 4711 (java)\n"
    "2024-05-01T10:00:04+02:00 node02 sshd[99]: Failed password for root from 10.9.9.9\n"
    "2024-05-01T10:00:02+02:00 node03 slurmd[77]: error: prolog failed for job 1234\n"
    "2024-05-01T10:00:05+02:00 node04 cron[5]: (root) CMD (backup)\n"
    "2024-05-01T10:00:06+02:00 node05 sshd[12]: Failed password for bob from 10.9.9.8";

// The given member of each result entry, as printed JSON.
std::vector<std::string> column(const Json& result, const char* name) {
  std::vector<std::string> values;
  const Json* results = json::find(result.as_object(), "results");
  if (!results) return {"no results"};
  for (const Json& entry : results->as_array())
    values.push_back(json::to_printed(*json::find(entry.as_object(), name)));
  return values;
}

TEST(RealMode, ImportingTheSameBacklogTwiceForwardsNothingTheSecondTime) {
  RealStandin server;
  const RunResult first = server.client({"--import"}, kBacklog);
  ASSERT_EQ(first.status, 0) << describe(first);
  server.wait_for_lines(8);
  EXPECT_EQ(server.setting("events"), "7");  // slurmd[077] and slurmd[77] are one event

  const RunResult second = server.client({"--import"}, kBacklog);
  ASSERT_EQ(second.status, 0) << describe(second);
  // One new line after the second import: once it is stored, everything the
  // second import might have written has been read too.
  const RunResult third = server.client({"--import"}, "2024-05-01T10:00:07+02:00 node06 cron[6]: new\n");
  ASSERT_EQ(third.status, 0) << describe(third);
  server.wait_for_lines(9);
  EXPECT_EQ(server.setting("events"), "8");
  EXPECT_EQ(column(query(server, {"-A", "-H", "node03"}), "count"), (std::vector<std::string>{"2"}));
}

TEST(RealMode, QueryWithLabelsHostsAndSearchReturnsMarkedEvents) {
  RealStandin server;
  ASSERT_EQ(server.client({"--import"}, kBacklog).status, 0);
  server.wait_for_lines(8);

  const Json result =
      query(server, {"-A", "-L", "error,critical", "-H", "node[01-03]", "-S", "memory OR failed"});
  EXPECT_EQ(column(result, "host"), (std::vector<std::string>{"\"node02\"", "\"node03\"", "\"node02\""}));
  EXPECT_EQ(column(result, "label"), (std::vector<std::string>{"\"CRITICAL\"", "\"ERROR\"", "\"ERROR\""}));
  EXPECT_EQ(column(result, "text"),
            (std::vector<std::string>{"\"Out of <#%@memory@%#>: Killed process 31337 (python3)\"",
                                      "\"error: prolog <#%@failed@%#> for job 1234\"",
                                      "\"<#%@Failed@%#> password for root from 10.9.9.9\""}));
  EXPECT_EQ(column(result, "pid"), (std::vector<std::string>{"0", "77", "99"}));

  // The syslog form of the same events: markers gone, times in UTC.
  const RunResult lines =
      server.client({"-A", "-L", "bad", "-H", "node[02-03]", "-S", "memory OR failed", "-f", "syslog"});
  EXPECT_EQ(lines.out,
            "2024-05-01T08:00:01+00:00 node02 kernel[0]: Out of memory: Killed process 31337 (python3)\n"
            "2024-05-01T08:00:02+00:00 node03 slurmd[77]: error: prolog failed for job 1234\n"
            "2024-05-01T08:00:04+00:00 node02 sshd[99]: Failed password for root from 10.9.9.9\n")
      << describe(lines);

  // Paging walks the same order; a search the index cannot read is refused.
  EXPECT_EQ(column(query(server, {"-A", "-S", "failed", "--page", "2", "--count", "1"}), "id"),
            (std::vector<std::string>{"5"}));
  const RunResult bad = server.client({"-A", "-S", "\"unbalanced"});
  EXPECT_EQ(bad.status, 1) << describe(bad);
  EXPECT_NE(bad.err.find("search:"), std::string::npos) << describe(bad);
}

TEST(RealMode, AWrongKeyIsRefused) {
  RealStandin server;
  const EtcDir wrong_key("test-key-but-longer");
  const RunResult query = server.client({"-A"}, "", &wrong_key);
  EXPECT_EQ(query.status, 1) << describe(query);
  EXPECT_NE(query.err.find("Not authorized"), std::string::npos) << describe(query);
  EXPECT_EQ(query.out, "");

  const RunResult import = server.client({"--import"}, kBacklog, &wrong_key);
  EXPECT_EQ(import.status, 1) << describe(import);
  EXPECT_NE(import.err.find("Not authorized"), std::string::npos) << describe(import);

  const RunResult settings = server.client({"--settings"}, "", &wrong_key);
  EXPECT_EQ(settings.out, "{\"success\": false, \"error\": \"Not authorized: wrong or missing API key\"}\n");
  // Nothing reached the store.
  EXPECT_EQ(server.setting("events"), "0");
}

// A GET carries a body too, and on a connection that carries several
// requests (as a proxy reuses it) the body must be read by its framing, or
// it is taken for the start of the next request.
TEST(RealMode, ReadsEveryRequestsBodyOnAConnectionOfSeveral) {
  RealStandin server;
  const std::string auth = "-H 'Authorization: Bearer test-key' ";
  const std::string command = "curl -sS --cacert " + pki().ca_cert + " " + auth + "-X GET --data '{}' " +
                              server.uri() + "/api/filters --next --cacert " + pki().ca_cert + " " + auth +
                              "-X POST --data '{\"labels\": [3]}' " + server.uri() + "/api/first 2>&1";
  std::FILE* curl = ::popen(command.c_str(), "r");
  ASSERT_NE(curl, nullptr);
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, curl)) > 0;) out.append(buffer, got);
  EXPECT_EQ(::pclose(curl), 0) << out;
  EXPECT_EQ(out, "{\"success\": true, \"filters\": []}{\"success\": true, \"ts\": null, \"id\": null}");
}

}  // namespace
}  // namespace vestrimo::e2e
