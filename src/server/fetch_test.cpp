#include "server/fetch.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "server/reply_text.h"

namespace vestrimo::server {
namespace {

// Requests that must be refused before anything is sent: every case names
// a port where nothing listens, so reaching the network would give a
// different message.
TEST(FetchTest, RefusesBeforeSending) {
  const std::vector<std::pair<std::string, std::string>> good_headers = {
      {"Authorization", "Bearer k"}, {"Content-Type", "application/json"}};
  struct Case {
    std::optional<std::string> uri;
    std::string credential;
    std::string expected;  // part of the message
  };
  const Case cases[] = {
      {std::nullopt, "k", "no server URI"},
      {"http://127.0.0.1:9", "k", "not an https:// URI"},
      {"127.0.0.1:9", "k", "not an https:// URI"},
      {"", "k", "not an https:// URI"},
      {"https://", "k", "names no host"},
      {"https:///x", "k", "names no host"},
      {"https://user@:9/x", "k", "names no host"},
      {"https://:9", "k", "names no host"},
      {"https://127.0.0.1:9", "sec\r\nret", "Authorization header cannot be sent"},
      {"https://127.0.0.1:9", "secret\n", "Authorization header cannot be sent"},
      {"https://127.0.0.1:9", std::string("sec\0ret", 7), "Authorization header cannot be sent"},
      // A password in the URI is not shown either.
      {"http://u:secret@127.0.0.1:9", "k", "\"http://127.0.0.1:9\" is not an https:// URI"},
      {"https://u:secret@:9", "k", "\"https://:9\" names no host"},
  };
  for (const Case& c : cases) {
    Context context{c.uri, "/nonexistent/cert.pem", good_headers};
    context.headers[0].second = "Bearer " + c.credential;
    const json::Json body = json::JsonObject{};
    try {
      ReplyText reply(ReadAsJson::Always);
      fetch(context, {Method::Get, "settings", &body}, reply);
      ADD_FAILURE() << "no failure for " << c.uri.value_or("(none)");
    } catch (const base::Failure& failure) {
      const std::string message = failure.what();
      EXPECT_NE(message.find(c.expected), std::string::npos) << message;
      EXPECT_EQ(message.find("sec"), std::string::npos) << "credential in message: " << message;
    }
  }
}

}  // namespace
}  // namespace vestrimo::server
