/*
 * Tests the script parser, the choice of replies and the log records directly, without a server or
 * a network connection. Scripts are written as JSON text and go through script_from, so the JSON
 * reader takes part as well. The tests of replies then call next_reply on the parsed script, whose
 * use counts carry over from one call to the next within a test.
 */
#include "standin/scripted.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/failure.h"
#include "json/printer.h"
#include "json/reader.h"

namespace vestrimo::standin {
namespace {

// Text that is not valid JSON is reported as a test failure here, apart from the failures that
// parse_script throws for valid JSON of the wrong shape.
Script script_from(std::string_view text) {
  json::Json json;
  json::Fault fault;
  EXPECT_TRUE(json::read_json(text, json, fault)) << text;
  return parse_script(json);
}

HttpRequest get(std::string target) {
  return HttpRequest{"GET", std::move(target), {}, ""};
}

TEST(ApiPath, TakesWhatFollowsTheFirstApiSegment) {
  struct Case {
    const char* target;
    const char* path;
  };
  // The cases cover a doubled slash, a query, a prefix before "/api/", a target without "/api/",
  // which is kept whole, and an empty path after it.
  for (const Case& c : {Case{"/api/settings", "settings"}, Case{"//api/settings", "settings"},
                        Case{"/api/debug_filters?x=1", "debug_filters"}, Case{"/base/api/query", "query"},
                        Case{"/favicon.ico", "/favicon.ico"}, Case{"/api/", ""}})
    EXPECT_EQ(api_path(c.target), c.path) << c.target;
}

// The requests for "a" and "b" are interleaved to show that each path counts its own turns: the
// second request for "a" gets "2" although "b" was asked in between, and the third gets "2" again.
TEST(ScriptReplies, AreUsedInTurnPerPathAndTheLastRepeats) {
  Script script = script_from(R"({"a": [{"body": "1"}, {"body": "2"}], "b": {"body": "only"}})");
  std::vector<std::string> bodies;
  for (const char* target : {"/api/a", "/api/b", "/api/a", "/api/a", "/api/b"})
    bodies.push_back(next_reply(script, get(target)).body);
  EXPECT_EQ(bodies, (std::vector<std::string>{"1", "only", "2", "2", "only"}));
}

TEST(ScriptReplies, UnknownPathIsA404) {
  Script script = script_from(R"({"a": {"body": "1"}})");
  HttpReply reply = next_reply(script, get("/api/b"));
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.content_type, "text/plain");
  EXPECT_EQ(reply.body, "no script for b");
}

TEST(ScriptReplies, MembersAndTheirDefaults) {
  Script script = script_from(R"({"a": [
      {},
      {"status": 500, "content_type": null, "body": "x"},
      {"content_type": "text/plain; charset=latin1", "body_base64": "Y2Fm6Q=="},
      {"drop": true}]})");
  const auto& replies = script.at(0).replies;
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0].status, 200);
  EXPECT_EQ(replies[0].content_type, "application/json");
  EXPECT_EQ(replies[0].body, "");
  EXPECT_FALSE(replies[0].drop);
  EXPECT_EQ(replies[1].status, 500);
  EXPECT_EQ(replies[1].content_type, std::nullopt);
  EXPECT_EQ(replies[2].content_type, "text/plain; charset=latin1");
  // The decoded bytes stay as they are: the single byte E9 is not converted to UTF-8, whatever
  // charset the content type names.
  EXPECT_EQ(replies[2].body, "caf\xe9");
  EXPECT_TRUE(replies[3].drop);
}

// A body file is sent as it is, from one mapping that every reply shares;
// an empty file gives an empty body.
TEST(ScriptReplies, BodyFilesAreMappedOnceAndShared) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char folder[] = "/tmp/standin-body-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string full = std::string(folder) + "/full", empty = std::string(folder) + "/empty";
  {
    // The explicit length of 18 keeps the zero byte and the "end" after it, which a plain C string
    // would lose. Each temporary stream closes at the end of its statement, so both files are
    // complete before the script maps them.
    std::ofstream(full, std::ios::binary) << std::string("{\"a\": \"caf\xC3\xA9\"}\0end", 18);
    std::ofstream(empty, std::ios::binary);
  }
  Script script =
      script_from(R"({"a": {"body_file": ")" + full + R"("}, "b": {"body_file": ")" + empty + R"("}})");
  const HttpReply first = next_reply(script, get("/api/a"));
  const HttpReply second = next_reply(script, get("/api/a"));
  EXPECT_EQ(body_bytes(first), std::string_view("{\"a\": \"caf\xC3\xA9\"}\0end", 18));
  // Equal addresses, not just equal bytes, show that both replies use one mapping and that copying
  // a reply does not copy the file.
  EXPECT_EQ(body_bytes(first).data(), body_bytes(second).data());
  EXPECT_EQ(body_bytes(next_reply(script, get("/api/b"))), "");
  std::remove(full.c_str());
  std::remove(empty.c_str());
  rmdir(folder);
}

// Every text here is valid JSON, which the ASSERT checks first, so the failure must come from
// parse_script. Among the cases are 99, just below the lowest status, and 200.0, which is a number
// but not an integer.
TEST(ScriptReplies, MistakesAreRefused) {
  for (const char* text : {R"([])", R"({"a": []})", R"({"a": [1]})", R"({"a": {"stauts": 200}})",
                           R"({"a": {"status": 99}})", R"({"a": {"status": 200.0}})", R"({"a": {"body": 1}})",
                           R"({"a": {"body": "x", "body_base64": "eA=="}})", R"({"a": {"body_base64": "e"}})",
                           R"({"a": {"body_file": "/no/such/file"}})", R"({"a": {"content_type": 1}})"}) {
    json::Json json;
    json::Fault fault;
    ASSERT_TRUE(json::read_json(text, json, fault)) << text;
    EXPECT_THROW(parse_script(json), base::Failure) << text;
  }
}

// X-A, x-a and X-A count as one header. Their values are joined in order of arrival as "1, 2, 3",
// in the place and spelling of the first.
TEST(RequestRecord, KeepsHeadersInOrderAndJoinsRepeats) {
  HttpRequest request{
      "POST", "//api/mark?x", {{"Host", "h"}, {"X-A", "1"}, {"x-a", "2"}, {"X-A", "3"}}, "{\"ids\": []}"};
  EXPECT_EQ(json::to_printed(request_record(request)),
            R"({"method": "POST", "path": "//api/mark?x", "headers": {"Host": "h", "X-A": "1, 2, 3"}, )"
            R"("body": "{\"ids\": []}"})");
}

TEST(RequestRecord, BodyThatIsNotUtf8IsGivenInBase64) {
  struct Case {
    std::string body;
    const char* member;
  };
  // The bodies that need base64 are a lone E9, an encoded surrogate, an overlong form and a
  // sequence cut short. The two valid ones have characters of two and four bytes.
  for (const Case& c :
       {Case{"caf\xc3\xa9", "body"}, Case{"caf\xe9", "body_base64"}, Case{"\xed\xa0\x80", "body_base64"},
        Case{"\xc0\xaf", "body_base64"}, Case{"\xf0\x9f\x98\x80", "body"}, Case{"a\xc3", "body_base64"}}) {
    json::Json record = request_record(HttpRequest{"POST", "/api/x", {}, c.body});
    EXPECT_NE(json::find(record.as_object(), c.member), nullptr) << json::to_printed(record);
  }
}

}  // namespace
}  // namespace vestrimo::standin
