// The bridge commands run through the built client against the scripted
// stand-in: the input document and its parse error report, _meta (credential
// and certificate of one run), the request conventions, and the wizard.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "json/printer.h"
#include "json/reader.h"
#include "tests/e2e/harness.h"

namespace vestrimo::e2e {
namespace {

using namespace std::chrono_literals;

struct BridgeRun {
  RunResult result;
  std::vector<json::Json> requests;
};

// Runs the client with `args` (after -u <stand-in>) and `input` on standard
// input, against a stand-in that follows `script`.
BridgeRun run_bridge(const Script& script, std::vector<std::string> args, std::string input,
                     const EtcDir& etc = EtcDir(),
                     std::vector<std::pair<std::string, std::string>> env = {}) {
  Standin standin(script);
  args.insert(args.begin(), {"-u", standin.uri()});
  BridgeRun run;
  run.result = run_client({.args = args, .stdin_text = std::move(input), .env = std::move(env), .etc = &etc});
  run.requests = standin.requests();
  return run;
}

// "<METHOD> <path> <body>" of each request, for comparing whole exchanges.
std::vector<std::string> summary(const BridgeRun& run) {
  std::vector<std::string> lines;
  for (const json::Json& request : run.requests) {
    lines.push_back(member(request, "method") + " " + member(request, "path") + " " +
                    member(request, "body"));
  }
  return lines;
}

// A document whose _meta carries the test CA's certificate (and `auth` when
// given), followed by `rest` (members without the braces).
std::string with_meta(const std::string& rest, std::optional<std::string> auth = std::nullopt) {
  json::JsonObject meta;
  if (auth) json::set(meta, "auth", *auth);
  json::set(meta, "cert", read_file(pki().ca_cert));
  // Printing the certificate as a JSON string escapes its line breaks. That matters because the
  // client removes raw line breaks from its input, while escaped ones survive. An empty rest adds
  // no comma, so with_meta("") is still a valid document.
  return "{\"_meta\": " + json::to_printed(json::Json(std::move(meta))) + (rest.empty() ? "" : ", ") + rest +
         "}";
}

TEST(Bridge, ForwardsTheNormalisedDocument) {
  // Here path is both the script's key and the last part of the expected request path, and body is
  // the document exactly as the client should send it.
  struct Case {
    std::string option;
    std::string path;
    std::string input;
    std::string body;
  };
  // Label names become numbers: neutral 1, warning 2, error 3, critical 4. An unknown name is
  // treated differently by position: "info" as the top-level label becomes null, "x" inside
  // relabels drops its whole entry, and "x" as an entry's relabel stays as it is. The last case
  // shows the limits of the conversion: a label nested in report is left alone, and so is labels
  // when it is a string and not an array.
  const Case cases[] = {
      {"--report", "report", R"({"z": 1, "label": "error", "a": 2})", R"({"z": 1, "label": 3, "a": 2})"},
      {"--relabel", "relabel", R"({"relabels": {"17": "warning", "18": "x", "19": "bad"}, "label": null})",
       R"({"relabels": {"17": 2}, "label": null})"},
      {"--filter-actions", "filters",
       R"({"filters": [{"label": "neutral", "re": "a"}], "labels": ["error", "critical"], "label": "info"})",
       R"({"filters": [{"label": 1, "re": "a"}], "labels": [3, 4], "label": null})"},
      {"--debug-filters", "debug_filters",
       R"({"entries": [{"relabel": "Critical"}, {"relabel": "x"}, {"relabel": null}, {"id": 4}]})",
       R"({"entries": [{"relabel": 4}, {"relabel": "x"}, {"relabel": null}, {"id": 4}]})"},
      // Line breaks are removed: between tokens, CR LF, and inside a string.
      {"--report", "report", "{\"a\":\r\n1,\n \"s\": \"ab\ncd\"}\n", R"({"a": 1, "s": "abcd"})"},
      {"--report", "report", R"({"report": {"label": "error"}, "labels": "error"})",
       R"({"report": {"label": "error"}, "labels": "error"})"},
  };
  for (const Case& c : cases) {
    BridgeRun run = run_bridge(Script{{c.path, {json_reply(R"({"ok":1})")}}}, {c.option}, c.input);
    EXPECT_EQ(run.result.status, 0) << describe(run.result);
    EXPECT_EQ(run.result.out, "{\"ok\": 1}\n");
    // Comparing the whole list also proves that exactly one request was made. Member order and
    // spacing count too, since the body is compared as text.
    EXPECT_EQ(summary(run), std::vector<std::string>{"POST /api/" + c.path + " " + c.body}) << c.input;
  }
}

TEST(Bridge, CommandPrecedenceAndEmptyBodies) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string request;
  };
  // Neither the first nor the last option simply wins: --refresh beats a later --settings, yet
  // --report beats an earlier one. The "not read" case would fail as JSON if --settings parsed its
  // input. For --mark the list is split at commas and nothing else, so "7, 9,,12" gives four
  // strings, with the blank before 9 and the empty third item kept.
  const Case cases[] = {
      {{"--refresh", "--settings"}, "", "GET /api/refresh {}"},
      {{"--settings", "--report"}, R"({"q": 1})", "POST /api/report {\"q\": 1}"},
      {{"--web", "--get-filters"}, R"({"label": "warning"})", "GET /api/filters {\"label\": 2}"},
      {{"--get-filters", "--debug-filters"}, R"({"q": 1})", "GET /api/filters {\"q\": 1}"},
      {{"--settings"}, "not read", "GET /api/settings {}"},
      {{"--mark", "7, 9,,12"}, "", "POST /api/mark {\"ids\": [\"7\", \" 9\", \"\", \"12\"]}"},
  };
  const Script script = {{"refresh", {json_reply("{}")}},
                         {"settings", {json_reply("{}")}},
                         {"report", {json_reply("{}")}},
                         {"filters", {json_reply("{}")}},
                         {"mark", {json_reply("{}")}}};
  for (const Case& c : cases) {
    BridgeRun run = run_bridge(script, c.args, c.input);
    EXPECT_EQ(run.result.status, 0) << describe(run.result);
    EXPECT_EQ(summary(run), std::vector<std::string>{c.request});
  }
}

// A bridge command reads all of standard input first, so a command that
// reads lines itself finds none left.
TEST(Bridge, DocumentIsReadBeforeTheChain) {
  EtcDir no_cert("k", std::nullopt);  // no request is made, so no certificate is needed
  // The input line would be there for --tokenize to read if --relabel had not consumed it, so
  // empty output with status 0 is the sign that nothing was left.
  BridgeRun probe = run_bridge(Script{}, {"--tokenize", "--relabel"}, "{\"a\": 1}\n", no_cert);
  EXPECT_EQ(probe.result.status, 0) << describe(probe.result);
  EXPECT_EQ(probe.result.out, "");
  EXPECT_TRUE(probe.requests.empty());
  // The line is a log message and not JSON. The parse error shows that the input was taken as a
  // document for --web before --import could read it.
  BridgeRun import = run_bridge(Script{}, {"--import", "--web"}, "<13>Jan  1 00:00:00 h p: m\n", no_cert);
  EXPECT_EQ(import.result.status, 1) << describe(import.result);
  EXPECT_TRUE(import.result.err.starts_with("{\"error\": \"Invalid JSON sent\"")) << import.result.err;
  EXPECT_TRUE(import.requests.empty());
}

TEST(Bridge, ParseErrorReport) {
  // An empty message means that only the position at its end is checked. In sent, no value means
  // the report has no such member, while an empty string means the member is present and empty.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string message;
    std::optional<std::string> sent;
  };
  const Case cases[] = {
      {{"--report"}, "", "Expecting value: line 1 column 1 (char 0)", std::nullopt},
      {{"--report"}, "\n\n", "Expecting value: line 1 column 1 (char 0)", std::nullopt},
      {{"--report", "--debug"}, "", "Expecting value: line 1 column 1 (char 0)", ""},
      {{"--wizard", "--debug"},
       "{\"a\": tr\nue x}",
       "Expecting ',' delimiter: line 1 column 12 (char 11)",
       "{\"a\": true x}"},
      {{"--web"}, "\xEF\xBB\xBF{}", "", std::nullopt},
      // The credential is hidden by the member's name as it reads, in any spelling.
      {{"--report", "--debug"},
       R"({"_meta": {"\u0061uth": "secret"}, "x": })",
       "Expecting value: line 1 column 41 (char 40)",
       R"({"_meta": {"\u0061uth": "[redacted]"}, "x": })"},
  };
  for (const Case& c : cases) {
    BridgeRun run = run_bridge(Script{}, c.args, c.input);
    EXPECT_EQ(run.result.status, 1) << describe(run.result);
    EXPECT_EQ(run.result.out, "");
    EXPECT_TRUE(run.requests.empty());
    ASSERT_TRUE(run.result.err.ends_with("\n")) << describe(run.result);
    // Parsing all of stderr but its last newline proves that the report is the only thing written
    // there; any other message around it would break the parse.
    const json::Json report =
        json::read_json_or_fail(run.result.err.substr(0, run.result.err.size() - 1), "stderr");
    ASSERT_TRUE(report.is_object());
    const json::JsonObject& members = report.as_object();
    // The sent member appears only in the cases that pass --debug. The members are then checked by
    // index, so their order is part of what is tested.
    ASSERT_EQ(members.size(), c.sent ? 4u : 3u) << run.result.err;
    EXPECT_EQ(members[0].name, "error");
    EXPECT_EQ(members[0].value, json::Json("Invalid JSON sent"));
    EXPECT_EQ(members[1].name, "message");
    const std::string message = json::text_form(members[1].value);
    if (c.message.empty()) {
      EXPECT_TRUE(message.ends_with("line 1 column 1 (char 0)")) << message;  // the BOM
    } else {
      EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(members[2].name, "stack");
    // The stack text has to end with the same message and a newline, which ties the two members
    // together without fixing the rest of the stack.
    EXPECT_TRUE(json::text_form(members[2].value).ends_with(message + "\n"));
    if (c.sent) {
      EXPECT_EQ(members[3].name, "sent");
      EXPECT_EQ(members[3].value, json::Json(*c.sent));
    }
  }
}

TEST(Bridge, DocumentFailuresSendNothing) {
  // These get past the JSON syntax error report and fail later or otherwise: a document that is no
  // object, a null _meta, a label that is a number, a null relabel, and a lone 0xE9 byte, which is
  // not valid UTF-8.
  const char* inputs[] = {"[1, 2]", R"({"_meta": null})", R"({"label": 3})", R"({"relabels": {"1": null}})",
                          "{\"a\": \"caf\xE9\"}"};
  for (const char* input : inputs) {
    BridgeRun run = run_bridge(Script{}, {"--report"}, input);
    EXPECT_EQ(run.result.status, 1) << describe(run.result);
    EXPECT_EQ(run.result.out, "");
    // Such failures are a plain line that starts with the program's path, unlike the JSON object
    // that ParseErrorReport expects.
    EXPECT_TRUE(run.result.err.starts_with(std::filesystem::path(client_under_test()).string() + ": "))
        << run.result.err;
    EXPECT_TRUE(run.requests.empty());
  }
}

TEST(Bridge, MetaCredentialIsUsedUnchanged) {
  EtcDir no_key(std::nullopt);  // no auth.key: it must not be needed
  struct Case {
    std::string auth;
    std::string header;
  };
  // The client sends "Bearer " + the text exactly; the server drops the
  // blanks at the end of a header value (HTTP's optional white space), so
  // only the trailing blanks are invisible here.
  const Case cases[] = {{"", "Bearer"}, {" spaced key ", "Bearer  spaced key"}};
  // The second case has two blanks after Bearer, one from the client's prefix and one from the
  // start of the credential itself.
  for (const Case& c : cases) {
    json::JsonObject meta;
    json::set(meta, "auth", c.auth);
    const std::string input = "{\"_meta\": " + json::to_printed(json::Json(meta)) + ", \"x\": 1}";
    BridgeRun run = run_bridge(Script{{"report", {json_reply("{}")}}}, {"--report"}, input, no_key);
    EXPECT_EQ(run.result.status, 0) << describe(run.result);
    ASSERT_EQ(run.requests.size(), 1u);
    EXPECT_EQ(header(run.requests[0], "Authorization"), c.header);
    // The _meta member is taken out before sending, so the credential is not repeated in the body.
    EXPECT_EQ(member(run.requests[0], "body"), R"({"x": 1})");
  }
  // "auth" null falls back to the key file.
  EtcDir etc("file-key\n");
  // The newline that ends the key file must not reach the header: "file-key\n" is sent as "Bearer
  // file-key".
  BridgeRun run =
      run_bridge(Script{{"report", {json_reply("{}")}}}, {"--report"}, R"({"_meta": {"auth": null}})", etc);
  ASSERT_EQ(run.requests.size(), 1u) << describe(run.result);
  EXPECT_EQ(header(run.requests[0], "Authorization"), "Bearer file-key");
}

TEST(Bridge, AuthFileIsOpenedEvenWhenMetaHasTheCredential) {
  TempDir dir;
  write_file(dir.file("key"), "from-file\n");
  const std::string input = R"({"_meta": {"auth": "from-meta"}})";
  BridgeRun used =
      run_bridge(Script{{"report", {json_reply("{}")}}}, {"--report", "-a", dir.file("key")}, input);
  ASSERT_EQ(used.requests.size(), 1u) << describe(used.result);
  EXPECT_EQ(header(used.requests[0], "Authorization"), "Bearer from-meta");
  // A file named with -a has to open even though its content would lose to _meta. This differs
  // from a missing auth.key, which MetaCredentialIsUsedUnchanged accepts. The status is 2 here,
  // not the 1 of the other failures in these tests.
  BridgeRun missing = run_bridge(Script{}, {"--report", "-a", dir.file("missing")}, input);
  EXPECT_EQ(missing.result.status, 2) << describe(missing.result);
  EXPECT_TRUE(missing.requests.empty());
}

TEST(Bridge, CredentialWithLineBreakIsRefusedWithoutShowingIt) {
  // In this raw string \r\n are JSON escapes, not real line breaks, so they pass the removal of
  // line breaks and turn into CR LF only when the value is decoded. The credential itself must
  // therefore be checked before it goes into a header.
  BridgeRun run = run_bridge(Script{{"report", {json_reply("{}")}}}, {"--report"},
                             R"({"_meta": {"auth": "top\r\nX-Injected: secret"}})");
  EXPECT_EQ(run.result.status, 1) << describe(run.result);
  EXPECT_TRUE(run.requests.empty());
  // Both halves are looked for, since a message could quote the text on either side of the line
  // break.
  EXPECT_EQ(run.result.err.find("secret"), std::string::npos) << run.result.err;
  EXPECT_EQ(run.result.err.find("top"), std::string::npos) << run.result.err;
}

// The certificate from _meta goes to a temporary file in $TMPDIR, which is
// gone after the run, whichever way the run ended.
TEST(Bridge, MetaCertificateFileIsCreatedAndRemoved) {
  EtcDir no_cert("k", std::nullopt);  // no cert.pem: only the _meta certificate can verify
  struct Case {
    std::vector<std::string> args;
    Script script;
    int status;
  };
  // The cases cover different ways out: normal success, a wizard run with two requests, a failed
  // parse of the reply, and both results of an event query. The document has a report and one
  // further member, n, so that the wizard has something to send to both endpoints.
  const Case cases[] = {
      {{"--report"}, {{"report", {json_reply(R"({"r": 1})")}}}, 0},
      {{"--wizard"}, {{"report", {json_reply(R"({"success": 1})")}}, {"filters", {json_reply("[]")}}}, 0},
      // Unexpected failure: a JSON-typed reply that is no JSON.
      {{"--report"}, {{"report", {json_reply("<html>")}}}, 1},
      // The event query's failed reply ends the run through quit.
      {{"--web", "-f", "json"}, {{"query", {json_reply(R"({"success": false})")}}}, 1},
      {{"--web", "-f", "json"}, {{"query", {json_reply(R"({"success": true})")}}}, 0},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    BridgeRun run = run_bridge(c.script, c.args, with_meta(R"("report": {"a": 1}, "n": 1)"), no_cert,
                               {{"TMPDIR", tmp.path}});
    EXPECT_EQ(run.result.status, c.status) << describe(run.result);
    // A recorded request means the TLS connection was accepted, and with no cert.pem that is
    // possible only through the temporary file. Without this check, an empty directory could also
    // mean that the file was never made.
    EXPECT_FALSE(run.requests.empty()) << describe(run.result);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << c.args[0];
  }
}

// A listening socket that never accepts (LoopbackListener): a client
// connecting to it waits for the TLS handshake for ever, as it would on a
// stuck server.
using SilentServer = LoopbackListener;

// Requests have no time limit, so a stuck run is ended with a signal: the
// temporary certificate file goes with it, and the run still ends by that
// signal.
TEST(Bridge, MetaCertificateFileIsRemovedWhenASignalEndsTheRun) {
  EtcDir no_cert("k", std::nullopt);
  SilentServer silent;
  // Each signal gets its own directory and its own client, so a file left behind by one round
  // cannot affect the next.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    TempDir tmp;
    // Child is used in place of run_client because the test has to act while the client is still
    // running: it needs the process id and control over standard input.
    Child child({.args = {"-u", "https://localhost:" + std::to_string(silent.port), "--report"},
                 .env = {{"TMPDIR", tmp.path}},
                 .etc = &no_cert});
    ASSERT_TRUE(child.write_stdin(with_meta("")));
    // The client reads its input to the end before it does anything else, so without this it would
    // wait here and never write the certificate file.
    child.close_stdin();
    // Waits up to 10 seconds (1000 times 10 ms) for the file to appear. Sending the signal earlier
    // would leave nothing to clean up, and the final check would pass without testing anything.
    for (int i = 0; i < 1000 && std::filesystem::is_empty(tmp.path); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(std::filesystem::is_empty(tmp.path)) << "no certificate file was made";
    std::this_thread::sleep_for(50ms);  // well inside the request by now
    ::kill(child.pid, signal);
    RunResult result = child.wait();
    EXPECT_EQ(result.signal, signal) << describe(result);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << strsignal(signal);
  }
}

TEST(Bridge, EmptyMetaCertificateFailsAtTheFirstRequest) {
  TempDir tmp;
  // The default EtcDir has a working certificate, as other tests rely on it. The failure therefore
  // shows that an empty cert in _meta still counts as given and does not fall back to that file.
  BridgeRun run = run_bridge(Script{{"report", {json_reply("{}")}}}, {"--report"},
                             R"({"_meta": {"cert": ""}})", EtcDir(), {{"TMPDIR", tmp.path}});
  EXPECT_EQ(run.result.status, 1) << describe(run.result);
  EXPECT_TRUE(run.requests.empty());
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path));
}

TEST(Bridge, TrustIsOnlyTheGivenCertificate) {
  struct Case {
    std::string cert, key;
  };
  const Case cases[] = {{pki().other_server_cert, pki().other_server_key},
                        {pki().wrong_host_cert, pki().wrong_host_key}};
  for (const Case& c : cases) {
    Standin standin(Script{{"settings", {json_reply("{}")}}}, c.cert, c.key);
    EtcDir etc;
    RunResult result = run_client({.args = {"-u", standin.uri(), "--settings"}, .etc = &etc});
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("TLS"), std::string::npos) << result.err;
    // The refusal must come before the request is sent, because the request would carry the
    // credential.
    EXPECT_TRUE(standin.requests().empty());
  }
}

TEST(Bridge, OnlyHttpsUrisAreUsed) {
  Standin standin(Script{{"settings", {json_reply("{}")}}});
  EtcDir etc;
  std::string uri = standin.uri();
  uri.replace(0, 5, "http");
  // The second argument list ends with -u and gives it no value, which must fail as well and not
  // fall back to some other address.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-u", uri, "--settings"}, std::vector<std::string>{"--settings", "-u"}}) {
    RunResult result = run_client({.args = args, .etc = &etc});
    EXPECT_EQ(result.status, 1) << describe(result);
  }
  EXPECT_TRUE(standin.requests().empty());
}

TEST(Bridge, RepliesArePrintedByTheirContentType) {
  struct Case {
    std::vector<std::string> args;
    Reply reply;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{"--settings"}, json_reply("{\"b\":1,\"a\":\"\xC3\xA9\"}"), 0, "{\"b\": 1, \"a\": \"\\u00e9\"}\n"},
      {{"--settings"}, {200, "application/json; charset=utf-8", "{\"b\":1}"}, 0, "{\"b\":1}\n"},
      {{"--settings"}, {200, "text/plain", "\xC3\xA9"}, 0, "\xC3\x83\xC2\xA9\n"},
      {{"--settings"}, {200, std::nullopt, ""}, 0, "\n"},
      {{"--settings"},
       {500, "application/json", R"({"success": false, "error": "x"})"},
       0,
       "{\"success\": false, \"error\": \"x\"}\n"},
      {{"--settings"}, json_reply(""), 1, ""},
      {{"--mark", "1"}, {200, "text/plain", "{\"success\":true}"}, 0, "{\"success\": true}\n"},
      {{"--mark", "1"}, {200, "text/html", "<html></html>"}, 1, ""},
      {{"--settings"}, dropped(), 1, ""},
  };
  for (const Case& c : cases) {
    // The reply is scripted for both endpoints, so a case can use either command without naming
    // its endpoint.
    BridgeRun run = run_bridge(Script{{"settings", {c.reply}}, {"mark", {c.reply}}}, c.args, "");
    EXPECT_EQ(run.result.status, c.status) << describe(run.result);
    EXPECT_EQ(run.result.out, c.out) << describe(run.result);
  }
}

TEST(Bridge, RequestConventions) {
  Standin standin(Script{{"settings", {json_reply("{}")}}});
  EtcDir etc("k");
  RunResult result = run_client({.args = {"-u", standin.uri() + "/", "--settings"}, .etc = &etc});
  EXPECT_EQ(result.status, 0) << describe(result);
  auto requests = standin.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(member(requests[0], "method"), "GET");
  // The base address is joined to the path as given. Its extra slash is kept, which gives two
  // slashes and not one.
  EXPECT_EQ(member(requests[0], "path"), "//api/settings");
  // Even a GET without a document carries an empty JSON object as its body.
  EXPECT_EQ(member(requests[0], "body"), "{}");
  EXPECT_EQ(header(requests[0], "Authorization"), "Bearer k");
  EXPECT_EQ(header(requests[0], "Content-Type"), "application/json");
}

// Output that cannot be written (a full device) is a failure, not a success.
TEST(Bridge, UnwritableOutputIsAFailure) {
  Standin standin(Script{{"settings", {json_reply(R"({"a": 1})")}}});
  EtcDir etc;
  // The shell is needed for the redirection. After -c and the script, the first argument becomes
  // $0 (the client) and the second $1 (the address). With exec the client replaces the shell, so
  // the status seen is the client's own. Writes to /dev/full fail with "no space left", while the
  // request itself succeeds.
  RunResult result = run_client(
      {.args = {"-c", "exec \"$0\" -u \"$1\" --settings >/dev/full", client_under_test(), standin.uri()},
       .program = "/bin/sh",
       .etc = &etc});
  EXPECT_EQ(result.status, 1) << describe(result);
  EXPECT_NE(result.err.find("cannot write standard output"), std::string::npos) << result.err;
}

TEST(Wizard, RequestsAndResult) {
  struct Case {
    std::string input;
    Script script;
    std::vector<std::string> requests;
    std::string out;
  };
  // The result has both members even when neither request was made; null stands for a step that
  // was skipped.
  const std::string nothing = "{\"report\": null, \"filters\": null}\n";
  // The report request is skipped when report is absent, null, {} or []. The filters request gets
  // what remains after _meta and report are taken out, and is skipped when nothing remains. A
  // report reply without success counts as failed, just like one with success false. In the text
  // case the reply goes into base64 unchanged, with its newline.
  const Case cases[] = {
      {"{}", {}, {}, nothing},
      {R"({"_meta": {"auth": "k"}})", {}, {}, nothing},
      {R"({"report": {}})", {}, {}, nothing},
      {R"({"report": [], "x": 1})",
       {{"filters", {json_reply("{\"f\":1}")}}},
       {"POST /api/filters {\"x\": 1}"},
       "{\"report\": null, \"filters\": {\"f\": 1}}\n"},
      {R"({"report": null, "name": "x"})",
       {{"filters", {json_reply("{\"f\":1}")}}},
       {"POST /api/filters {\"name\": \"x\"}"},
       "{\"report\": null, \"filters\": {\"f\": 1}}\n"},
      {R"({"report": {"x": 1}})",
       {{"report", {json_reply(R"({"success": true, "id": 5})")}}},
       {"POST /api/report {\"x\": 1}"},
       "{\"report\": {\"success\": true, \"id\": 5}, \"filters\": null}\n"},
      // A failed report stops the wizard before the filters request.
      {R"({"report": {"x": 1}, "name": "x"})",
       {{"report", {json_reply(R"({"success": false, "error": "e"})")}}},
       {"POST /api/report {\"x\": 1}"},
       "{\"report\": {\"success\": false, \"error\": \"e\"}, \"filters\": null}\n"},
      {R"({"report": {"x": 1}, "name": "x"})",
       {{"report", {json_reply(R"({"error": "e"})")}}},
       {"POST /api/report {\"x\": 1}"},
       "{\"report\": {\"error\": \"e\"}, \"filters\": null}\n"},
      // Text replies: the report wrapped, the filters reply as a string.
      {R"({"report": "abc", "n": 1})",
       {{"report", {{200, "text/plain", "cmVwb3J0\n"}}}, {"filters", {{200, "text/plain", "ok"}}}},
       {"POST /api/report \"abc\"", "POST /api/filters {\"n\": 1}"},
       "{\"report\": {\"success\": true, \"base64\": \"cmVwb3J0\\n\"}, \"filters\": \"ok\"}\n"},
      // The report body goes out as sent; the rest is normalised.
      {R"({"report": {"labels": ["error"]}, "label": "error"})",
       {{"report", {json_reply(R"({"success": true})")}}, {"filters", {json_reply("{}")}}},
       {"POST /api/report {\"labels\": [\"error\"]}", "POST /api/filters {\"label\": 3}"},
       "{\"report\": {\"success\": true}, \"filters\": {}}\n"},
  };
  for (const Case& c : cases) {
    BridgeRun run = run_bridge(c.script, {"--wizard"}, c.input);
    // A failed report still ends with status 0: the server's answer is the wizard's result, and
    // the caller has to look inside it.
    EXPECT_EQ(run.result.status, 0) << describe(run.result);
    EXPECT_EQ(run.result.out, c.out) << c.input;
    EXPECT_EQ(summary(run), c.requests) << c.input;
  }
}

TEST(Wizard, FailuresPrintNothing) {
  struct Case {
    std::string input;
    Script script;
    std::size_t requests;
  };
  // A report that is a number or true is refused before any request. The reply [1] is valid JSON
  // but not an object, so the run stops after one request. In the last case the report has already
  // succeeded when the filters reply turns out not to be JSON.
  const Case cases[] = {
      {R"({"report": 5})", {}, 0},
      {R"({"report": true, "n": 1})", {}, 0},
      {R"({"report": {"x": 1}})", {{"report", {json_reply("[1]")}}}, 1},
      {R"({"report": {"x": 1}, "n": 1})",
       {{"report", {json_reply(R"({"success": true})")}}, {"filters", {json_reply("nope")}}},
       2},
  };
  for (const Case& c : cases) {
    BridgeRun run = run_bridge(c.script, {"--wizard"}, c.input);
    EXPECT_EQ(run.result.status, 1) << describe(run.result);
    // This holds for the last case too: the report's result is not printed on its own, so output
    // appears only when the whole wizard has finished.
    EXPECT_EQ(run.result.out, "") << c.input;
    EXPECT_EQ(run.requests.size(), c.requests) << c.input;
  }
}

}  // namespace
}  // namespace vestrimo::e2e
