// The bytes of one HTTP/1.1 request, as the request conventions make it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/request_url.h"

namespace vestrimo::server {

enum class Method { Get, Post };

// The request line, the header fields and the body of one request: Host,
// then `headers` in their order, then the body's Content-Length (none for a
// GET without a body), then
// "Accept-Encoding: identity" and "Connection: close", as the client reads
// no coded body and never reuses a connection. Fails, naming the header but
// never its value (the credential), when a header value holds a CR, LF or
// NUL, which could not form one header field.
std::string http_request(Method method, const RequestUrl& url,
                         const std::vector<std::pair<std::string, std::string>>& headers,
                         const std::optional<std::string>& body);

}  // namespace vestrimo::server
