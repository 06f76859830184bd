#include "server/http_request.h"

#include "base/failure.h"

namespace vestrimo::server {

std::string http_request(Method method, const RequestUrl& url,
                         const std::vector<std::pair<std::string, std::string>>& headers,
                         const std::optional<std::string>& body) {
  std::string request = method == Method::Get ? "GET " : "POST ";
  request += url.target;
  request += " HTTP/1.1\r\nHost: ";
  request += url.authority;
  request += "\r\n";
  for (const auto& [name, value] : headers) {
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      base::fail("the " + name +
                 " header cannot be sent: its value holds a line break or NUL character (check the API key)");
    }
    request += name + ": " + value + "\r\n";
  }
  if (body || method == Method::Post)
    request += "Content-Length: " + std::to_string(body ? body->size() : 0) + "\r\n";
  request += "Accept-Encoding: identity\r\nConnection: close\r\n\r\n";
  if (body) request += *body;
  return request;
}

}  // namespace vestrimo::server
