// The command line as typed, run through the built client: value forms,
// abbreviations and the --auth stream reach the server as the parser read
// them.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace vestrimo::e2e {
namespace {

TEST(CommandLine, ValueFormsReachTheQueryBody) {
  struct Case {
    std::vector<std::string> args;
    std::string body;
  } cases[] = {
      // Attached values, a negative number as a separate value, blanks
      // around an integer, an abbreviated hidden option.
      {{"-fjson", "--search=-xyz", "-P", "sshd,,cron", "--st", " 3 "},
       R"({"start": "yesterday", "stop": "now", "search": "-xyz", "procs": ["sshd", "", "cron"], )"
       R"("relabel": null, "state": 3})"},
      {{"--form", "json", "--page=-1", "--count", "-2"},
       R"({"start": "yesterday", "stop": "now", "relabel": null, "page": -1, "count": -2})"},
      // Bare --begin and --end leave no value, so no time bounds are sent.
      {{"-f=json", "-B", "-E"}, R"({"relabel": null})"},
      // An option where a value could be leaves the one before it bare.
      {{"-f", "json", "-S", "-A", "-H", "--pids", "7"},
       R"({"start": "begin", "stop": "now", "pids": ["7"], "relabel": null})"},
  };
  for (const Case& c : cases) {
    Standin standin(Script{{"query", {json_reply(R"({"success": true})")}}});
    EtcDir etc;
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"-u", standin.uri()});
    RunResult result = run_client({.args = args, .env = {{"TZ", "UTC"}}, .etc = &etc});
    ASSERT_EQ(result.status, 0) << testing::PrintToString(c.args) << describe(result);
    auto requests = standin.requests();
    ASSERT_EQ(requests.size(), 1u) << describe(result);
    EXPECT_EQ(member(requests[0], "path"), "/api/query");
    EXPECT_EQ(member(requests[0], "body"), c.body) << testing::PrintToString(c.args);
  }
}

TEST(CommandLine, AbbreviatedCommandsRunTheirOperation) {
  const std::pair<const char*, const char*> cases[] = {
      {"--sett", "/api/settings"}, {"--ref", "/api/refresh"}, {"--get", "/api/filters"}};
  for (const auto& [option, path] : cases) {
    Standin standin(Script{
        {"settings", {json_reply("{}")}}, {"refresh", {json_reply("{}")}}, {"filters", {json_reply("{}")}}});
    EtcDir etc;
    RunResult result = run_client({.args = {"-u", standin.uri(), option}, .etc = &etc});
    EXPECT_EQ(result.status, 0) << option << describe(result);
    auto requests = standin.requests();
    ASSERT_EQ(requests.size(), 1u) << option << describe(result);
    EXPECT_EQ(member(requests[0], "path"), path);
  }
}

TEST(CommandLine, AuthDashReadsTheCredentialFromStandardInput) {
  Standin standin(Script{{"settings", {json_reply("{}")}}});
  EtcDir etc("file-key");
  RunResult result = run_client(
      {.args = {"-u", standin.uri(), "--settings", "-a", "-"}, .stdin_text = " stdin-key\n", .etc = &etc});
  ASSERT_EQ(result.status, 0) << describe(result);
  auto requests = standin.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(header(requests[0], "Authorization"), "Bearer stdin-key");
}

TEST(CommandLine, AuthFolderIsAUsageErrorBeforeAnyRequest) {
  Standin standin(Script{{"settings", {json_reply("{}")}}});
  EtcDir etc;
  TempDir folder;
  RunResult result = run_client({.args = {"-u", standin.uri(), "--settings", "--auth", folder.path},
                                 .argv0 = "bin/client",
                                 .etc = &etc});
  EXPECT_EQ(result.status, 2) << describe(result);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("usage: bin/client ")) << result.err;
  EXPECT_TRUE(result.err.ends_with("\nbin/client: error: option -a/--auth: cannot open '" + folder.path +
                                   "': Is a directory\n"))
      << result.err;
  EXPECT_TRUE(standin.requests().empty());
}

}  // namespace
}  // namespace vestrimo::e2e
