// The spine of the client, run as a whole: options, credential, trust,
// request conventions, reply printing, the command chain and exit statuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/harness.h"

namespace vestrimo::e2e {
namespace {

// Runs the client with `args` against `standin`, trusting the test CA.
RunResult run_against(const Standin& standin, std::vector<std::string> args, const EtcDir& etc = EtcDir()) {
  // Placed ahead of the test's own arguments, so that an option a test puts last without a value,
  // such as a closing `--mark`, stays last and does not take `-u` as its value.
  args.insert(args.begin(), {"-u", standin.uri()});
  // Only the address of `etc` is passed on. A temporary EtcDir, the default one included, lives
  // until the caller's full expression ends, so it outlasts the run.
  return run_client({.args = args, .etc = &etc});
}

// True when `text` is exactly one line, ended by a line feed.
bool is_one_line(const std::string& text) {
  // The empty check comes first because back() on an empty string is undefined. "a\nb\n" fails,
  // since its first line feed is at 1 and not at 3; a lone "\n" passes.
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

TEST(Spine, SettingsFollowsTheRequestConventions) {
  // A script pairs an API path, without its "/api/", with the replies to give there.
  Standin standin(Script{{"settings", {json_reply("{}")}}});
  // The key file ends in a line feed, which must be gone from the Authorization header below.
  RunResult result = run_against(standin, {"--settings"}, EtcDir("key-123\n"));
  ASSERT_EQ(result.status, 0) << describe(result);
  auto requests = standin.requests();
  // An assertion and not an expectation: it ends the test here, so that requests[0] is not read
  // from an empty list.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(member(requests[0], "method"), "GET");
  EXPECT_EQ(member(requests[0], "path"), "/api/settings");
  // The GET carries an empty JSON object as its body.
  EXPECT_EQ(member(requests[0], "body"), "{}");
  // Repeated headers would show as "a, b" here, so these are the only ones.
  EXPECT_EQ(header(requests[0], "Authorization"), "Bearer key-123");
  EXPECT_EQ(header(requests[0], "Content-Type"), "application/json");
}

// The client appends "/api/settings" to the URI as it was given. With a slash already at the end
// the path becomes "//api/settings", which shows that the slash is neither trimmed nor merged.
TEST(Spine, UriIsUsedUnchanged) {
  Standin standin(Script{{"settings", {json_reply("{}")}}});
  EtcDir etc;
  RunResult result = run_client({.args = {"-u", standin.uri() + "/", "--settings"}, .etc = &etc});
  ASSERT_EQ(result.status, 0) << describe(result);
  auto requests = standin.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(member(requests[0], "path"), "//api/settings");
}

// One scripted reply and what the client must make of it on both of its output streams.
struct PrintCase {
  // Becomes part of the test's name, so it must be unique within the suite and hold only ASCII
  // letters and digits, as GoogleTest demands.
  const char* name;
  const char* option;
  const char* path;  // the API path that the option requests
  Reply reply;
  // The client's exit status, not the HTTP status inside `reply`: the case with a 500 reply
  // expects 0 here.
  int status;
  std::string out;
};

// Adds nothing to the GoogleTest base; TEST_P and the instantiation need a class of its own to tie
// the cases to the test.
class ReplyPrinting : public testing::TestWithParam<PrintCase> {};

// A reply typed exactly "application/json" is parsed and printed anew, with a blank after each
// comma and colon and non-ASCII characters escaped. With another spelling or a charset parameter
// the body is printed as text, plus one line feed.
TEST_P(ReplyPrinting, PrintsTheReplyByItsContentType) {
  const PrintCase& c = GetParam();
  Standin standin(Script{{c.path, {c.reply}}});
  RunResult result = run_against(standin, {c.option});
  EXPECT_EQ(result.status, c.status) << describe(result);
  EXPECT_EQ(result.out, c.out) << describe(result);
  // The wording of a diagnostic is left open, only its shape is fixed; a successful run must leave
  // standard error empty.
  if (c.status != 0) {
    EXPECT_TRUE(is_one_line(result.err)) << describe(result);
  } else {
    EXPECT_EQ(result.err, "") << describe(result);
  }
}

// Worked values: the Latin-1 case reads bytes C3 A9 as two characters, U+00C3 and U+00A9, which
// come out in UTF-8 as C3 83 C2 A9. For a repeated name the second "a" replaces the first value
// yet stays ahead of "b". Among the numbers, 1e2 becomes 100.0, 1E400 overflows to Infinity, and
// the 23-digit integer keeps all its digits. Arrays nested 1001 deep are refused although they are
// well formed.
INSTANTIATE_TEST_SUITE_P(
    Spine, ReplyPrinting,
    testing::Values(
        PrintCase{"JsonWithCharsetIsPrintedAsSent", "--settings", "settings",
                  Reply{200, "application/json; charset=utf-8", R"({"b":1,  "a":2})"}, 0,
                  "{\"b\":1,  \"a\":2}\n"},
        PrintCase{"JsonIsReformattedInServerOrder", "--settings", "settings",
                  json_reply("{\"b\":1,\"a\":\"\xc3\xa9\"}"), 0, "{\"b\": 1, \"a\": \"\\u00e9\"}\n"},
        PrintCase{"JsonTypeMatchesOnlyExactly", "--settings", "settings",
                  Reply{200, "Application/JSON", "[1,2]"}, 0, "[1,2]\n"},
        PrintCase{"EmptyJsonBodyFails", "--settings", "settings", json_reply(""), 1, ""},
        PrintCase{"JsonThatIsNotJsonFails", "--get-filters", "filters", json_reply("<html></html>"), 1, ""},
        PrintCase{"UntypedEmptyBodyIsAnEmptyLine", "--settings", "settings", Reply{200, std::nullopt, ""}, 0,
                  "\n"},
        PrintCase{"TextEndingInLineFeedGetsAnother", "--settings", "settings",
                  Reply{200, "text/html", "<p>\n"}, 0, "<p>\n\n"},
        PrintCase{"TextWithoutCharsetIsLatin1", "--settings", "settings",
                  Reply{200, "text/plain", "\xc3\xa9"}, 0, "\xc3\x83\xc2\xa9\n"},
        PrintCase{"TextWithCharsetIsDecodedByIt", "--settings", "settings",
                  Reply{200, "text/plain; charset=utf-8", "\xc3\xa9"}, 0, "\xc3\xa9\n"},
        PrintCase{"ErrorStatusIsPrintedLikeAnyReply", "--refresh", "refresh",
                  Reply{500, "application/json", R"({"success": false, "error": "x"})"}, 0,
                  "{\"success\": false, \"error\": \"x\"}\n"},
        PrintCase{"RepeatedNamesKeepTheLastValueAtTheFirstPlace", "--settings", "settings",
                  json_reply(R"({"a":1,"b":{"c":1,"c":[2]},"a":{"d":"\u00e9"}})"), 0,
                  "{\"a\": {\"d\": \"\\u00e9\"}, \"b\": {\"c\": [2]}}\n"},
        PrintCase{"InvalidUtf8IsReplaced", "--settings", "settings", json_reply("[\"x\xffy\"]"), 0,
                  "[\"x\\ufffdy\"]\n"},
        PrintCase{"NestingBeyondTheLimitFails", "--settings", "settings",
                  json_reply(std::string(1001, '[') + std::string(1001, ']')), 1, ""},
        PrintCase{"NumbersTakeThePrintedForm", "--settings", "settings",
                  json_reply(R"([1e2, 1.5E3, 0.10, -0, 1E400, 12345678901234567890123])"), 0,
                  "[100.0, 1500.0, 0.1, 0, Infinity, 12345678901234567890123]\n"}),
    [](const testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

// `value` is the text after `--mark=`, `body` the exact JSON text the client must send for it.
struct MarkCase {
  const char* name;
  const char* value;
  const char* body;
};

class MarkIds : public testing::TestWithParam<MarkCase> {};

// The value is cut at each comma and nothing else is done to the pieces: "7, 9,,12" gives "7", "
// 9", "" and "12", with the blank and the empty piece kept and digits sent as strings.
TEST_P(MarkIds, SendsThePiecesAsTexts) {
  Standin standin(Script{{"mark", {json_reply(R"({"success":true})")}}});
  // Joined by "=" into a single argument, so that option and value cannot be separated.
  RunResult result = run_against(standin, {std::string("--mark=") + GetParam().value});
  ASSERT_EQ(result.status, 0) << describe(result);
  EXPECT_EQ(result.out, "{\"success\": true}\n");
  auto requests = standin.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(member(requests[0], "method"), "POST");
  EXPECT_EQ(member(requests[0], "path"), "/api/mark");
  // Compared as text, so quotes, order and the blanks after commas and colons count too.
  EXPECT_EQ(member(requests[0], "body"), GetParam().body);
}

// The pieces number one more than the commas: "x" gives one, and "5," gives two, the second empty.
INSTANTIATE_TEST_SUITE_P(
    Spine, MarkIds,
    testing::Values(MarkCase{"Two", "7,9", R"({"ids": ["7", "9"]})"},
                    MarkCase{"BlanksAndEmptyPiecesStay", "7, 9,,12", R"({"ids": ["7", " 9", "", "12"]})"},
                    MarkCase{"One", "x", R"({"ids": ["x"]})"},
                    MarkCase{"TrailingComma", "5,", R"({"ids": ["5", ""]})"}),
    [](const testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

// For `--settings` the content type picks how a body is printed; for `--mark` it has no say, and a
// body that is not JSON is an error.
TEST(Spine, MarkReadsTheReplyAsJsonWhateverItsType) {
  // The replies under one path are handed out in order, the first to the first run below and the
  // second to the next.
  Standin standin(Script{{"mark",
                          {Reply{200, "text/plain", R"({"success":true})"},
                           Reply{200, "text/html", "<html><body>Bad gateway</body></html>"}}}});
  RunResult plain = run_against(standin, {"--mark", "1"});
  EXPECT_EQ(plain.status, 0) << describe(plain);
  EXPECT_EQ(plain.out, "{\"success\": true}\n");

  // The HTML page arrives with status 200, so it is the failed parse alone that turns this run
  // into a failure.
  RunResult html = run_against(standin, {"--mark", "1"});
  EXPECT_EQ(html.status, 1) << describe(html);
  EXPECT_EQ(html.out, "");
  EXPECT_TRUE(is_one_line(html.err)) << describe(html);
}

// The order of the chain decides, not that of the command line: refresh goes before settings, and
// settings before mark.
TEST(Spine, OnlyTheFirstCommandOfTheChainRuns) {
  Standin standin(Script{{"refresh", {json_reply("{\"r\":1}")}},
                         {"settings", {json_reply("{\"s\":1}")}},
                         {"mark", {json_reply("{}")}}});
  // `--refresh` is given last and still is the one that runs.
  RunResult result = run_against(standin, {"--settings", "--mark", "3", "--refresh"});
  EXPECT_EQ(result.status, 0) << describe(result);
  EXPECT_EQ(result.out, "{\"r\": 1}\n");
  auto requests = standin.requests();
  // A single request shows that the two other commands sent nothing.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(member(requests[0], "path"), "/api/refresh");

  // The output is enough to tell which command ran, since the reply scripted for mark would print
  // "{}".
  RunResult settings = run_against(standin, {"--mark", "3", "--settings"});
  EXPECT_EQ(settings.out, "{\"s\": 1}\n") << describe(settings);
}

TEST(Spine, EmptyMarkValueSelectsNoMarkRequest) {
  // In the first form the value is empty; in the second it is absent, as `--mark` ends the command
  // line.
  for (std::vector<std::string> args : {std::vector<std::string>{"--mark=", "--settings"},
                                        std::vector<std::string>{"--settings", "--mark"}}) {
    Standin standin(Script{{"settings", {json_reply("{}")}}, {"mark", {json_reply("{}")}}});
    RunResult result = run_against(standin, args);
    EXPECT_EQ(result.status, 0) << describe(result);
    auto requests = standin.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(member(requests[0], "path"), "/api/settings");
  }
}

// `file` is the whole content of the key file, `header` the whole Authorization value it must lead
// to.
struct CredentialCase {
  const char* name;
  std::string file;
  std::string header;
};

class CredentialFile : public testing::TestWithParam<CredentialCase> {};

// Blanks, tabs, carriage returns and line feeds go from both ends, while those between other
// characters stay: " \t abc def\r\n\n" is sent as "abc def".
TEST_P(CredentialFile, IsTrimmedAtBothEndsOnly) {
  Standin standin(Script{{"settings", {json_reply("{}")}}});
  RunResult result = run_against(standin, {"--settings"}, EtcDir(GetParam().file));
  ASSERT_EQ(result.status, 0) << describe(result);
  auto requests = standin.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(header(requests[0], "Authorization"), GetParam().header);
}

// The last case holds the bytes C3 A9, which must arrive in the header unchanged.
INSTANTIATE_TEST_SUITE_P(
    Spine, CredentialFile,
    testing::Values(CredentialCase{"TrailingLineFeed", "abc\n", "Bearer abc"},
                    CredentialCase{"CrLfAndBlanksAround", " \t abc def\r\n\n", "Bearer abc def"},
                    CredentialCase{"InnerBlanksStay", "a  b\tc", "Bearer a  b\tc"},
                    CredentialCase{"NonAsciiKey", "cl\xc3\xa9", "Bearer cl\xc3\xa9"}),
    [](const testing::TestParamInfo<CredentialCase>& info) { return std::string(info.param.name); });

// A header value ends at a line break, so a key with one inside cannot be sent whole and the run
// must fail before any request.
TEST(Spine, CredentialWithALineBreakInsideSendsNothing) {
  // The breaks are a line feed, a carriage return and both together. The last key also ends in a
  // line feed, so trimming that one must not hide the break inside.
  for (std::string key : {"s3cr3tA\ns3cr3tB", "s3cr3tA\rs3cr3tB", "s3cr3tA\r\ns3cr3tB\n"}) {
    Standin standin(Script{{"settings", {json_reply("{}")}}});
    RunResult result = run_against(standin, {"--settings"}, EtcDir(key));
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_EQ(result.out, "");
    // Both halves of each key begin with "s3cr3t", so the search finds either half if the
    // diagnostic quotes it.
    EXPECT_EQ(result.err.find("s3cr3t"), std::string::npos) << describe(result);
    EXPECT_TRUE(standin.requests().empty());
  }
}

// An EtcDir made from nullopt has no key file, which is a failure and not a request without a key.
TEST(Spine, MissingCredentialFileFails) {
  Standin standin(Script{{"settings", {json_reply("{}")}}});
  RunResult result = run_against(standin, {"--settings"}, EtcDir(std::nullopt));
  EXPECT_EQ(result.status, 1) << describe(result);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(is_one_line(result.err)) << describe(result);
  EXPECT_TRUE(standin.requests().empty());
}

TEST(Spine, CredentialIsNotInTheDiagnosticOfAFailedRequest) {
  // The connection is dropped instead of answered, so the run fails at a point where the key has
  // already been read.
  Standin standin(Script{{"settings", {dropped()}}});
  RunResult result = run_against(standin, {"--settings"}, EtcDir("very-secret-key"));
  EXPECT_EQ(result.status, 1) << describe(result);
  EXPECT_EQ(result.err.find("very-secret-key"), std::string::npos) << describe(result);
}

// One way for the connection to fail; the test expects the same outcome from each.
struct TransportCase {
  const char* name;
  std::string server_cert, server_key;  // the stand-in's certificate
  // With nullopt the trust file is left out.
  std::optional<std::string> trusted;   // /etc/vestrimo/certs/cert.pem
  Reply reply;
  bool listening = true;
};

class TransportFailure : public testing::TestWithParam<TransportCase> {};

TEST_P(TransportFailure, EndsWithOneLineAndStatusOne) {
  const TransportCase& c = GetParam();
  Standin standin(Script{{"settings", {c.reply}}}, c.server_cert, c.server_key);
  EtcDir etc("k3y-value", c.trusted);
  // Port 1 on the loopback has no listener.
  std::string uri = c.listening ? standin.uri() : "https://localhost:1";
  RunResult result = run_client({.args = {"-u", uri, "--settings"}, .etc = &etc});
  EXPECT_EQ(result.status, 1) << describe(result);
  // The client must exit by itself; a write to a closed connection, for one, could otherwise kill
  // it with SIGPIPE.
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(is_one_line(result.err)) << describe(result);
  // The key must stay out of the diagnostic whatever the cause of the failure.
  EXPECT_EQ(result.err.find("k3y-value"), std::string::npos);
}

// Each case departs from a working setup in one place. The first six change the server's
// certificate and keep the right CA; the next two keep the good certificate and spoil the trust
// file, by leaving it out or by putting a private key in it; the last two leave both as they
// should be and break the connection.
INSTANTIATE_TEST_SUITE_P(
    Spine, TransportFailure,
    testing::Values(
        TransportCase{"UnrelatedCa", pki().other_server_cert, pki().other_server_key, pki().ca_cert,
                      json_reply("{}")},
        TransportCase{"WrongHostName", pki().wrong_host_cert, pki().wrong_host_key, pki().ca_cert,
                      json_reply("{}")},
        TransportCase{"ExpiredCertificate", pki().expired_cert, pki().expired_key, pki().ca_cert,
                      json_reply("{}")},
        TransportCase{"SelfSignedCertificate", pki().self_signed_cert, pki().self_signed_key, pki().ca_cert,
                      json_reply("{}")},
        TransportCase{"WeakServerKey", pki().weak_key_cert, pki().weak_key_key, pki().ca_cert,
                      json_reply("{}")},
        TransportCase{"Sha1Signature", pki().sha1_cert, pki().sha1_key, pki().ca_cert, json_reply("{}")},
        TransportCase{"NoTrustCertificateFile", pki().server_cert, pki().server_key, std::nullopt,
                      json_reply("{}")},
        TransportCase{"TrustFileIsNoCertificate", pki().server_cert, pki().server_key, pki().server_key,
                      json_reply("{}")},
        TransportCase{"DroppedConnection", pki().server_cert, pki().server_key, pki().ca_cert, dropped()},
        TransportCase{"NotListening", pki().server_cert, pki().server_key, pki().ca_cert, json_reply("{}"),
                      false}),
    [](const testing::TestParamInfo<TransportCase>& info) { return std::string(info.param.name); });

TEST(Spine, PlainHttpUriIsRefusedBeforeSending) {
  Standin standin(Script{{"settings", {json_reply("{}")}}});
  EtcDir etc;
  std::string uri = "http://localhost:" + std::to_string(standin.port);
  RunResult result = run_client({.args = {"-u", uri, "--settings"}, .etc = &etc});
  EXPECT_EQ(result.status, 1) << describe(result);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(standin.requests().empty());
  // A plain request would have shown up as a failed TLS handshake.
  EXPECT_EQ(standin.diagnostics(), "");
}

// A closing `-u` without a value is no usage error: the status is 1, where a closing `-a` gives 2
// in UsageErrorsGoToStandardErrorWithStatusTwo.
TEST(Spine, UriWithoutValueFailsAtTheRequest) {
  EtcDir etc;
  // Calls run_client directly, because run_against would supply a URI.
  RunResult result = run_client({.args = {"--settings", "-u"}, .etc = &etc});
  EXPECT_EQ(result.status, 1) << describe(result);
  EXPECT_TRUE(is_one_line(result.err)) << describe(result);
}

// The client run by a relative path from its own folder, as typed.
RunOptions from_own_folder(std::vector<std::string> args) {
  RunOptions options;
  options.args = std::move(args);
  // Holds only together with `cwd` below: "./" and the file name lead to the program from its own
  // folder alone. Tests look for this same text in the output, where the client names itself as it
  // was called.
  options.argv0 = "./" + std::filesystem::path(client_under_test()).filename().string();
  options.cwd = std::filesystem::path(client_under_test()).parent_path().string();
  return options;
}

TEST(Spine, HelpGoesToStandardOutput) {
  for (const char* option : {"-h", "--help"}) {
    // `--settings` comes along to show that help wins over a command; no URI or EtcDir is given.
    RunOptions options = from_own_folder({option, "--settings"});
    RunResult result = run_client(options);
    EXPECT_EQ(result.status, 0) << describe(result);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find(*options.argv0), std::string::npos) << result.out;
    for (const char* shown : {"--uri", "--auth", "--format", "--no-color", "--import", "-nc", "-nh", "PIDS"})
      EXPECT_NE(result.out.find(shown), std::string::npos) << shown;
    // These options are left out of the help but still work: other tests here run `--settings`,
    // `--mark` and `--tokenize`.
    for (const char* hidden : {"--settings", "--tokenize", "--wizard", "--mark", "--debug"})
      EXPECT_EQ(result.out.find(hidden), std::string::npos) << hidden;
  }
}

// Help that cannot be written ends as every other command's output that
// cannot: status 1 and the same diagnostic.
TEST(Spine, HelpThatCannotBeWrittenIsAFailure) {
  // Writes to /dev/full fail for lack of space, and writes to a closed descriptor as a bad
  // descriptor. The system's reason differs between them, so the check below stops at the colon
  // before it.
  for (Output output : {Output::dev_full, Output::closed}) {
    RunOptions options = from_own_folder({"-h"});
    options.output = output;
    RunResult result = run_client(options);
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_NE(result.err.find(*options.argv0 + ": cannot write standard output: "), std::string::npos)
        << describe(result);
  }
}

TEST(Spine, UsageErrorsGoToStandardErrorWithStatusTwo) {
  Standin standin(Script{{"settings", {json_reply("{}")}}});
  EtcDir etc;
  // "JSON" fails because format names are matched with their case, and the date and time after
  // `-B` because they are two arguments where one is expected.
  std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"stray"},
      {"-f", "JSON"},
      {"--no"},
      {"--settings=yes"},
      {"-c", "abc"},
      {"-a", "/no/such/file"},
      {"-B", "2024-01-01", "10:00"},
      {"-a"},
  };
  for (std::vector<std::string> args : cases) {
    // A valid URI and command go in front, so the faulty argument is the only thing that can keep
    // a request from being sent.
    args.insert(args.begin(), {"-u", standin.uri(), "--settings"});
    RunOptions options = from_own_folder(args);
    options.etc = &etc;
    RunResult result = run_client(options);
    std::string shown = testing::PrintToString(args);
    EXPECT_EQ(result.status, 2) << shown << ": " << describe(result);
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_NE(result.err.find(*options.argv0), std::string::npos) << shown << ": " << describe(result);
  }
  EXPECT_TRUE(standin.requests().empty());
}

// The key is there but the trust certificate is not, and the URI names a port without a listener.
// The run succeeds only if neither is touched when there is nothing to request.
TEST(Spine, RunWithoutRequestNeedsNoTrustCertificate) {
  EtcDir etc("key", std::nullopt);
  RunResult result = run_client({.args = {"-u", "https://localhost:1", "--tokenize"}, .etc = &etc});
  EXPECT_EQ(result.status, 0) << describe(result);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace vestrimo::e2e
