#include "server/request_url.h"

#include <gtest/gtest.h>

#include "base/failure.h"

namespace vestrimo::server {
namespace {

TEST(UriForDisplayTest, UserInformationIsLeftOut) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://alice:hunter2@host:1", "https://host:1"},
      {"https://alice:hunter2@host:1/base/", "https://host:1/base/"},
      {"https://token@host", "https://host"},
      {"https://a@b:c@host/x@y", "https://host/x@y"},  // the last "@" before the path counts
      {"HTTP://alice:pw@host", "HTTP://host"},
      {"alice:pw@host:1/x", "host:1/x"},  // no scheme
      {"https://@host", "https://host"},
      {"https://host/path?q=a@b#c@d", "https://host/path?q=a@b#c@d"},  // "@" past the host is no user
      {"https://host:1", "https://host:1"},
      {"", ""},
  };
  for (const auto& [uri, shown] : cases) EXPECT_EQ(uri_for_display(uri), shown) << uri;
}

struct UrlCase {
  std::string uri;
  std::string host;
  bool host_is_ip;
  std::string port;
  std::string authority;
  std::string target;
  std::string shown;
};

TEST(RequestUrl, TakesTheUriApartUnchanged) {
  const UrlCase cases[] = {
      {"https://localhost:13206", "localhost", false, "13206", "localhost:13206", "/api/settings",
       "https://localhost:13206/api/settings"},
      {"HTTPS://Example.COM", "Example.COM", false, "443", "Example.COM", "/api/settings",
       "HTTPS://Example.COM/api/settings"},
      {"https://host:", "host", false, "443", "host", "/api/settings", "https://host:/api/settings"},
      {"https://host:00443/", "host", false, "443", "host:00443", "//api/settings",
       "https://host:00443//api/settings"},
      {"https://alice:pw@host:1/base/..", "host", false, "1", "host:1", "/base/../api/settings",
       "https://host:1/base/../api/settings"},
      {"https://127.0.0.1:9", "127.0.0.1", true, "9", "127.0.0.1:9", "/api/settings",
       "https://127.0.0.1:9/api/settings"},
      {"https://[::1]:9", "::1", true, "9", "[::1]:9", "/api/settings", "https://[::1]:9/api/settings"},
      {"https://[::1]", "::1", true, "443", "[::1]", "/api/settings", "https://[::1]/api/settings"},
      {"https://host?x=1", "host", false, "443", "host", "/?x=1/api/settings",
       "https://host?x=1/api/settings"},
      {"https://host/p?q=1", "host", false, "443", "host", "/p?q=1/api/settings",
       "https://host/p?q=1/api/settings"},
      // The fragment is never sent.
      {"https://host/p#frag", "host", false, "443", "host", "/p", "https://host/p#frag/api/settings"},
      {"https://host#frag", "host", false, "443", "host", "/", "https://host#frag/api/settings"},
      {"https://my_host.example-1.org.", "my_host.example-1.org.", false, "443", "my_host.example-1.org.",
       "/api/settings", "https://my_host.example-1.org./api/settings"},
  };
  for (const UrlCase& c : cases) {
    const RequestUrl url = request_url(c.uri, "settings");
    EXPECT_EQ(url.host, c.host) << c.uri;
    EXPECT_EQ(url.host_is_ip, c.host_is_ip) << c.uri;
    EXPECT_EQ(url.port, c.port) << c.uri;
    EXPECT_EQ(url.authority, c.authority) << c.uri;
    EXPECT_EQ(url.target, c.target) << c.uri;
    EXPECT_EQ(url.shown, c.shown) << c.uri;
  }
}

TEST(RequestUrl, RefusesWhatCannotBeSentSafely) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "no server URI"},
      {"http://host", "is not an https:// URI"},
      {"host:1", "is not an https:// URI"},
      {"", "is not an https:// URI"},
      {"https://", "names no host"},
      {"https:///x", "names no host"},
      {"https://user@:9/x", "names no host"},
      {"https://[::1", "names an unusable host"},
      {"https://[not-an-address]", "names an unusable host"},
      {"https://[::1]x", "names an unusable host"},
      {"https://ho st", "names an unusable host"},
      {"https://host\r\nX-Evil: 1", "names an unusable host"},
      {"https://h\xc3\xa9st", "names an unusable host"},
      {"https://host%2e", "names an unusable host"},
      {"https://host:0", "has a bad port"},
      {"https://host:65536", "has a bad port"},
      {"https://host:99999999999999999999", "has a bad port"},
      {"https://host:-1", "has a bad port"},
      {"https://host:1x", "has a bad port"},
      {"https://host/a b", "cannot be sent in a request"},
      {"https://host/a\r\nX-Evil: 1", "cannot be sent in a request"},
      {"https://host/caf\xc3\xa9", "cannot be sent in a request"},
      {"https://host/\x7f", "cannot be sent in a request"},
      // A password is never shown.
      {"http://u:secret@host", "\"http://host\" is not an https:// URI"},
      {"https://u:secret@:9", "\"https://:9\" names no host"},
  };
  for (const auto& [uri, expected] : cases) {
    try {
      request_url(uri, "settings");
      ADD_FAILURE() << "accepted " << uri.value_or("(none)");
    } catch (const base::Failure& failure) {
      const std::string message = failure.what();
      EXPECT_NE(message.find(expected), std::string::npos) << uri.value_or("(none)") << ": " << message;
      EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace vestrimo::server
