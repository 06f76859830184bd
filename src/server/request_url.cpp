#include "server/request_url.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "base/failure.h"
#include "base/text.h"

namespace vestrimo::server {

namespace {

constexpr std::string_view kScheme = "https://";

// Where a URI's user information ("user:password@" before the host) starts,
// and its length with the "@"; the length is 0 when the URI has none.
struct Span {
  std::size_t start = 0;
  std::size_t length = 0;
};
Span user_information(std::string_view uri) {
  std::size_t start = uri.find("://");
  start = start == std::string_view::npos || uri.find_first_of("/?#@") < start ? 0 : start + 3;
  std::string_view authority = uri.substr(start);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const std::size_t at = authority.rfind('@');
  return {start, at == std::string_view::npos ? 0 : at + 1};
}

bool is_host_name_byte(char c) {
  return base::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool is_ip_address(const std::string& host, int family) {
  unsigned char address[sizeof(in6_addr)];
  return inet_pton(family, host.c_str(), address) == 1;
}

// A byte that may stand in a request line's target as it is.
bool is_target_byte(char c) {
  return c > ' ' && c < 0x7f;
}

}  // namespace

std::string uri_for_display(std::string_view uri) {
  const Span user = user_information(uri);
  std::string shown(uri);
  shown.erase(user.start, user.length);
  return shown;
}

RequestUrl request_url(const std::optional<std::string>& uri, std::string_view path) {
  if (!uri) base::fail("no server URI given (--uri was given without a value)");
  const std::string quoted = "the server URI \"" + uri_for_display(*uri) + "\"";
  if (!base::equal_ignoring_ascii_case(std::string_view(*uri).substr(0, kScheme.size()), kScheme))
    base::fail(quoted + " is not an https:// URI; the credential is only sent over HTTPS");

  const std::string full = *uri + "/api/" + std::string(path);
  std::string_view rest = std::string_view(full).substr(kScheme.size());
  const std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority.size());
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);

  RequestUrl url;
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) base::fail(quoted + " names an unusable host");
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) base::fail(quoted + " names an unusable host");
    if (!after.empty()) port = after.substr(1);
    url.host = std::string(host);
    if (!is_ip_address(url.host, AF_INET6)) base::fail(quoted + " names an unusable host");
    url.host_is_ip = true;
  } else {
    if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    url.host = std::string(host);
    for (char c : host)
      if (!is_host_name_byte(c)) base::fail(quoted + " names an unusable host");
    url.host_is_ip = is_ip_address(url.host, AF_INET);
  }
  if (url.host.empty()) base::fail(quoted + " names no host");

  if (port.empty()) {
    url.port = "443";
  } else {
    unsigned long number = 0;
    for (char c : port) {
      if (!base::is_digit(c) || number > 65535) base::fail(quoted + " has a bad port");
      number = number * 10 + static_cast<unsigned long>(c - '0');
    }
    if (number == 0 || number > 65535) base::fail(quoted + " has a bad port");
    url.port = std::to_string(number);
  }
  url.authority = std::string(authority);
  if (url.authority.ends_with(':')) url.authority.pop_back();

  // The fragment is never sent; a URI whose path is empty asks for "/".
  url.target = std::string(rest.substr(0, rest.find('#')));
  if (!url.target.starts_with('/')) url.target.insert(0, "/");
  for (char c : url.target) {
    if (!is_target_byte(c)) {
      base::fail(
          quoted +
          " holds a blank, a control character or a non-ASCII byte, which cannot be sent in a request");
    }
  }
  url.shown = uri_for_display(full);
  return url;
}

}  // namespace vestrimo::server
