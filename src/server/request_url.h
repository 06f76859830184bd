// The URL of one request, `<uri>/api/<path>`, taken apart into what the
// connection and the request line need. The URI is used as the operator gave
// it: nothing is trimmed, added or normalised.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vestrimo::server {

struct RequestUrl {
  std::string host;         // what is resolved and verified: a name, or an IP address without brackets
  bool host_is_ip = false;  // an IP address: checked against the certificate's addresses, no SNI
  std::string port;         // decimal, "443" when the URI names none
  std::string authority;    // the Host header: host and port as written, without user information
  std::string target;       // the request line's target: path and query, without the fragment
  std::string shown;        // the whole URL as diagnostics show it, without user information
};

// The URL of `path` under the server URI `uri`: "https://" (any case), an
// authority whose user information is dropped (it is never sent), a host
// name of letters, digits, "-", ".", "_" and "~" or an IP address (IPv6 in
// brackets), an optional port from 1 to 65535, then the rest of the URI
// followed by "/api/" and `path`.
// Fails, naming the URI without its user information, when `uri` has no
// value (--uri given bare), is not https (the credential must not travel in
// clear), names no host or an unusable one, has a bad port, or holds a byte
// that cannot stand in a request line (a blank, a control character, a
// non-ASCII byte).
RequestUrl request_url(const std::optional<std::string>& uri, std::string_view path);

// `uri` as diagnostics show it: without its user information, so that a
// password in it ("https://user:password@host") is never written anywhere.
std::string uri_for_display(std::string_view uri);

}  // namespace vestrimo::server
