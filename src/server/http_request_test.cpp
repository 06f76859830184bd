#include "server/http_request.h"

#include <gtest/gtest.h>

#include "base/failure.h"

namespace vestrimo::server {
namespace {

const std::vector<std::pair<std::string, std::string>> kHeaders = {{"Authorization", "Bearer k3y"},
                                                                   {"Content-Type", "application/json"}};

TEST(HttpRequest, WritesTheRequestLineHeadersAndBody) {
  const RequestUrl url = request_url("https://alice:pw@localhost:13206/base/", "settings");
  EXPECT_EQ(http_request(Method::Get, url, kHeaders, "{}"),
            "GET /base//api/settings HTTP/1.1\r\n"
            "Host: localhost:13206\r\n"
            "Authorization: Bearer k3y\r\n"
            "Content-Type: application/json\r\n"
            "Content-Length: 2\r\n"
            "Accept-Encoding: identity\r\n"
            "Connection: close\r\n"
            "\r\n"
            "{}");
  // Only a GET goes without a body, and then without a length.
  EXPECT_EQ(
      http_request(Method::Get, request_url("https://h", "hashes"), kHeaders, std::nullopt),
      "GET /api/hashes HTTP/1.1\r\nHost: h\r\nAuthorization: Bearer k3y\r\nContent-Type: application/json\r\n"
      "Accept-Encoding: identity\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(
      http_request(Method::Post, request_url("https://[::1]:9", "mark"), kHeaders, std::nullopt),
      "POST /api/mark HTTP/1.1\r\nHost: [::1]:9\r\nAuthorization: Bearer k3y\r\nContent-Type: "
      "application/json\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n");
}

TEST(HttpRequest, RefusesAHeaderValueThatWouldEndItsField) {
  const RequestUrl url = request_url("https://h", "settings");
  for (const std::string& key :
       {std::string("s3cr3t\r\nX-Evil: 1"), std::string("s3cr3t\n"), std::string("s3c\0r3t", 7)}) {
    auto headers = kHeaders;
    headers[0].second = "Bearer " + key;
    try {
      http_request(Method::Post, url, headers, "{}");
      ADD_FAILURE() << "accepted " << testing::PrintToString(key);
    } catch (const base::Failure& failure) {
      const std::string message = failure.what();
      EXPECT_NE(message.find("Authorization header cannot be sent"), std::string::npos) << message;
      EXPECT_EQ(message.find("s3c"), std::string::npos) << "the key is shown: " << message;
    }
  }
}

}  // namespace
}  // namespace vestrimo::server
