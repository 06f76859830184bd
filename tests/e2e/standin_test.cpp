// The scripted stand-in itself, seen through a plain libcurl client: the
// other end-to-end tests rely on it answering exactly as scripted and
// logging exactly what arrived.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "server/json_printer.h"
#include "server/json_reader.h"
#include "tests/e2e/harness.h"

namespace vestrimo::e2e {
namespace {

struct RawReply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string head;  // status line and header lines as received
  std::string body;
};

std::size_t append(char* data, std::size_t size, std::size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

// One request with exactly the given headers and body (nullptr: none).
RawReply fetch(const std::string& url, const char* method, const std::vector<std::string>& headers,
               const std::string* body, const std::string& ca = pki().ca_cert) {
  RawReply reply;
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.head);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  reply.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return reply;
}

bool has_content_type(const RawReply& reply) {
  std::string lower = reply.head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("\ncontent-type:") != std::string::npos;
}

TEST(ScriptedStandin, RepliesInTurnAndRepeatsTheLast) {
  Standin standin(Script{{"refresh", {json_reply("first"), Reply{500, "text/plain", "second"}}},
                         {"settings", {json_reply("{}")}}});
  std::string url = standin.uri() + "/api/refresh";
  std::vector<std::pair<long, std::string>> seen;
  for (int i = 0; i < 3; ++i) {
    RawReply reply = fetch(url, "GET", {}, nullptr);
    ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
    seen.emplace_back(reply.status, reply.body);
  }
  EXPECT_EQ(seen,
            (std::vector<std::pair<long, std::string>>{{200, "first"}, {500, "second"}, {500, "second"}}));
  // Other paths keep their own turn.
  EXPECT_EQ(fetch(standin.uri() + "/api/settings", "GET", {}, nullptr).body, "{}");
}

TEST(ScriptedStandin, ContentTypeIsSentOnlyWhenScripted) {
  Standin standin(Script{{"typed", {Reply{200, "application/json; charset=utf-8", "{}"}}},
                         {"untyped", {Reply{200, std::nullopt, "plain words"}}},
                         {"empty", {Reply{200, std::nullopt, ""}}}});
  RawReply typed = fetch(standin.uri() + "/api/typed", "GET", {}, nullptr);
  EXPECT_NE(typed.head.find("Content-Type: application/json; charset=utf-8\r\n"), std::string::npos)
      << typed.head;
  for (const char* path : {"/api/untyped", "/api/empty"}) {
    RawReply reply = fetch(standin.uri() + path, "GET", {}, nullptr);
    EXPECT_EQ(reply.code, CURLE_OK) << path;
    EXPECT_FALSE(has_content_type(reply)) << path << ":\n" << reply.head;
  }
  EXPECT_EQ(fetch(standin.uri() + "/api/untyped", "GET", {}, nullptr).body, "plain words");
}

TEST(ScriptedStandin, BinaryBodiesAndFilesArriveByteForByte) {
  TempDir dir;
  std::string big(3 << 20, 'x');
  big[17] = '\0';
  write_file(dir.file("big"), big);
  std::string latin = "caf\xe9 \xff";  // not UTF-8: goes through base64
  Standin standin(script_json({{"latin", {Reply{200, "text/plain", latin}}}}));
  EXPECT_EQ(fetch(standin.uri() + "/api/latin", "GET", {}, nullptr).body, latin);

  server::JsonObject file_reply{{"status", server::json_integer(200)}, {"body_file", dir.file("big")}};
  Standin file_standin(server::Json(server::JsonObject{{"big", server::JsonArray{file_reply}}}));
  RawReply reply = fetch(file_standin.uri() + "/api/big", "GET", {}, nullptr);
  EXPECT_EQ(reply.code, CURLE_OK);
  EXPECT_TRUE(reply.body == big) << "got " << reply.body.size() << " bytes";
}

TEST(ScriptedStandin, DroppedConnectionGivesNoAnswer) {
  Standin standin(Script{{"mark", {dropped(), json_reply("{}")}}});
  RawReply first = fetch(standin.uri() + "/api/mark", "POST", {}, nullptr);
  EXPECT_NE(first.code, CURLE_OK);
  EXPECT_EQ(first.head, "");
  // The server lives on after a drop.
  EXPECT_EQ(fetch(standin.uri() + "/api/mark", "POST", {}, nullptr).body, "{}");
  EXPECT_EQ(standin.requests().size(), 2u);
}

TEST(ScriptedStandin, UnknownPathIsA404NamingIt) {
  Standin standin(Script{{"settings", {json_reply("{}")}}});
  RawReply reply = fetch(standin.uri() + "/api/nothing", "GET", {}, nullptr);
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body, "no script for nothing");
  EXPECT_NE(reply.head.find("Content-Type: text/plain\r\n"), std::string::npos);
}

TEST(ScriptedStandin, LogsEveryRequestWithHeadersAndBody) {
  Standin standin(Script{{"settings", {json_reply("{}")}}});
  std::string get_body = "{}";
  std::string post_body = "{\"ids\": [\"7\", \"caf\xc3\xa9\"]}";
  std::string big_body(200000, 'b');  // large enough for "Expect: 100-continue"
  fetch(standin.uri() + "/api/settings", "GET", {"Authorization: Bearer k", "Content-Type: application/json"},
        &get_body);
  fetch(standin.uri() + "//api/settings?x=1", "POST", {"X-Twice: a", "X-Twice: b"}, &post_body);
  fetch(standin.uri() + "/api/settings", "POST", {"Expect: 100-continue"}, &big_body);
  auto requests = standin.requests();
  ASSERT_EQ(requests.size(), 3u);

  EXPECT_EQ(member(requests[0], "method"), "GET");
  EXPECT_EQ(member(requests[0], "path"), "/api/settings");
  EXPECT_EQ(member(requests[0], "body"), "{}");
  EXPECT_EQ(header(requests[0], "authorization"), "Bearer k");
  EXPECT_EQ(header(requests[0], "Content-Type"), "application/json");

  EXPECT_EQ(member(requests[1], "method"), "POST");
  EXPECT_EQ(member(requests[1], "path"), "//api/settings?x=1");
  EXPECT_EQ(member(requests[1], "body"), post_body);
  EXPECT_EQ(header(requests[1], "X-Twice"), "a, b");

  EXPECT_EQ(member(requests[2], "body"), big_body);
}

TEST(ScriptedStandin, ServesTheCertificateItIsGiven) {
  Standin standin(Script{{"settings", {json_reply("{}")}}}, pki().other_server_cert, pki().other_server_key);
  EXPECT_NE(fetch(standin.uri() + "/api/settings", "GET", {}, nullptr).code, CURLE_OK);
  EXPECT_EQ(fetch(standin.uri() + "/api/settings", "GET", {}, nullptr, pki().other_ca_cert).body, "{}");
  // A refused handshake reaches no handler and is not logged.
  EXPECT_EQ(standin.requests().size(), 1u);
}

TEST(ScriptedStandin, RefusesAMistypedScript) {
  for (const char* script : {R"([])", R"({"settings": [{"stauts": 200}]})", R"({"settings": []})",
                             R"({"settings": [{"status": "200"}]})"}) {
    server::Json json;
    server::JsonFault fault;
    ASSERT_TRUE(server::read_json(script, json, fault)) << script;
    EXPECT_THROW(Standin standin(json), std::runtime_error) << script;
  }
}

}  // namespace
}  // namespace vestrimo::e2e
