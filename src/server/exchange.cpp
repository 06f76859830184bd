// One HTTPS request per call on a fresh libcurl handle: https only, the peer
// verified against exactly one trust certificate file, no time limit, no
// retry, no redirect, no proxy, nothing kept between requests.
#include "server/exchange.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

#include "base/failure.h"
#include "base/text.h"
#include "base/utf8.h"
#include "server/charset.h"
#include "server/json_printer.h"
#include "server/json_reader.h"
#include "server/json_text.h"

namespace vestrimo::server {

namespace {

void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) base::fail("cannot initialise the HTTPS client");
  });
}

bool starts_with_https(std::string_view uri) {
  constexpr std::string_view kScheme = "https://";
  return base::equal_ignoring_ascii_case(uri.substr(0, kScheme.size()), kScheme);
}

// The host of an https URI: the authority after "https://" without user
// information and port; empty when the URI names none.
std::string_view uri_host(std::string_view uri) {
  std::string_view authority = uri.substr(std::string_view("https://").size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

// The request URL; refuses anything but https, so that the bearer
// credential never travels in clear, and a URI without a host, which libcurl
// would otherwise read leniently ("https:///api/x" as the host "api").
std::string request_url(const Context& context, std::string_view path) {
  if (!context.uri) base::fail("no server URI given (--uri was given without a value)");
  if (!starts_with_https(*context.uri)) {
    base::fail("the server URI \"" + uri_for_display(*context.uri) +
               "\" is not an https:// URI; the credential is only sent over HTTPS");
  }
  if (uri_host(*context.uri).empty())
    base::fail("the server URI \"" + uri_for_display(*context.uri) + "\" names no host");
  return *context.uri + "/api/" + std::string(path);
}

// A header line "Name: value". A value with CR, LF or NUL cannot form a
// header; the message names the header, never its value (the credential).
std::string header_line(const std::pair<std::string, std::string>& header) {
  if (header.second.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    base::fail("the " + header.first +
               " header cannot be sent: its value holds a line break or NUL character (check the API key)");
  }
  return header.first + ": " + header.second;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Where the reply body goes; the buffer is sized once from Content-Length
// when the reply states one, so that a large body is not grown by doubling.
struct BodyTarget {
  CURL* curl;
  std::string* body;
  bool sized = false;
  bool out_of_memory = false;
};

// Largest Content-Length that is reserved up front; a larger stated length
// grows the buffer as the bytes actually arrive.
constexpr curl_off_t kMaxReserve = curl_off_t{1} << 30;

// Called by libcurl, so nothing may be thrown through it: running out of
// memory stops the transfer and is reported after it.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
  auto* into = static_cast<BodyTarget*>(target);
  try {
    if (!into->sized) {
      into->sized = true;
      curl_off_t length = -1;
      if (curl_easy_getinfo(into->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
          length > 0 && length <= kMaxReserve) {
        try {
          into->body->reserve(static_cast<std::size_t>(length));
        } catch (const std::bad_alloc&) {
          // The body then grows as it arrives.
        }
      }
    }
    into->body->append(data, size * count);
  } catch (const std::bad_alloc&) {
    into->out_of_memory = true;
    return 0;
  }
  return size * count;
}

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

// `text` with every occurrence of `secret` replaced by "***".
std::string without(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
    text.replace(at, secret.size(), "***");
  return text;
}

// Why libcurl failed, in a form fit for a diagnostic: the URL shown without
// its user information, which libcurl's own text is kept from repeating too.
// Notes whether the reply's header block came to its end: libcurl hands
// every header line to this, the blank line that closes a block last. A
// status line (a final reply after an interim one) opens a block again.
std::size_t note_header_line(char* data, std::size_t size, std::size_t count, void* target) {
  auto* complete = static_cast<bool*>(target);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n")
    *complete = true;
  else if (line.starts_with("HTTP/"))
    *complete = false;
  return size * count;
}

std::string describe_curl_failure(CURLcode code, const std::string& request_url, const char* detail) {
  const std::string url = uri_for_display(request_url);
  const Span user = user_information(request_url);
  const std::string_view secret =
      user.length > 1 ? std::string_view(request_url).substr(user.start, user.length - 1) : "";
  const std::string reason = without(detail[0] != '\0' ? detail : curl_easy_strerror(code), secret);
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return "cannot reach " + url + ": " + reason;
    case CURLE_PEER_FAILED_VERIFICATION:
      return "TLS verification of " + url + " failed: " + reason;
    case CURLE_SSL_CACERT_BADFILE:
      return "cannot use the trust certificate for " + url + ": " + reason;
    case CURLE_SSL_CONNECT_ERROR:
      return "TLS handshake with " + url + " failed: " + reason;
    case CURLE_URL_MALFORMAT:
      return "the request URL " + url + " is malformed: " + reason;
    default:
      return "request to " + url + " failed: " + reason;
  }
}

void set_option(CURL* handle, CURLoption option, long value) {
  if (curl_easy_setopt(handle, option, value) != CURLE_OK) base::fail("cannot configure the HTTPS client");
}
void set_option(CURL* handle, CURLoption option, const char* value) {
  if (curl_easy_setopt(handle, option, value) != CURLE_OK) base::fail("cannot configure the HTTPS client");
}
template <typename T>
void set_pointer(CURL* handle, CURLoption option, T* value) {
  if (curl_easy_setopt(handle, option, value) != CURLE_OK) base::fail("cannot configure the HTTPS client");
}

}  // namespace

Reply send_request(const Context& context, Method method, std::string_view path, const Json* body) {
  const std::string url = request_url(context, path);
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& header : context.headers) {
    const std::string line = header_line(header);
    curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
    if (!extended) base::fail("out of memory");
    headers.release();
    headers.reset(extended);
  }
  // Drop the headers libcurl would add by itself: we accept any reply, and
  // waiting for "100 Continue" only delays large bodies.
  for (const char* removal : {"Accept:", "Expect:"}) {
    curl_slist* extended = curl_slist_append(headers.get(), removal);
    if (!extended) base::fail("out of memory");
    headers.release();
    headers.reset(extended);
  }

  initialise_curl_once();
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) base::fail("cannot initialise the HTTPS client");
  CURL* curl = handle.get();

  char detail[CURL_ERROR_SIZE] = "";
  Reply reply;
  set_option(curl, CURLOPT_URL, url.c_str());
  set_option(curl, CURLOPT_PROTOCOLS_STR, "https");
  set_option(curl, CURLOPT_PATH_AS_IS, 1L);  // the URI is used unchanged
  set_option(curl, CURLOPT_FOLLOWLOCATION, 0L);
  set_option(curl, CURLOPT_PROXY, "");  // no proxy, also none from the environment
  set_option(curl, CURLOPT_NOSIGNAL, 1L);
  set_option(curl, CURLOPT_FORBID_REUSE, 1L);
  set_option(curl, CURLOPT_FRESH_CONNECT, 1L);
  // Trust exactly the one certificate file: no CA directory, no system store.
  set_option(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  set_option(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  set_option(curl, CURLOPT_CAINFO, context.cert.c_str());
  set_pointer<char>(curl, CURLOPT_CAPATH, nullptr);
  set_option(curl, CURLOPT_SSL_OPTIONS, 0L);
  set_pointer(curl, CURLOPT_HTTPHEADER, headers.get());
  set_pointer(curl, CURLOPT_ERRORBUFFER, detail);
  set_pointer(curl, CURLOPT_WRITEFUNCTION, &append_body);
  BodyTarget body_target{curl, &reply.body};
  set_pointer(curl, CURLOPT_WRITEDATA, &body_target);
  bool headers_complete = false;
  set_pointer(curl, CURLOPT_HEADERFUNCTION, &note_header_line);
  set_pointer(curl, CURLOPT_HEADERDATA, &headers_complete);

  std::string printed;
  if (body) {
    print_json(*body, printed);
    set_option(curl, CURLOPT_POST, 1L);
    set_option(curl, CURLOPT_POSTFIELDS, printed.c_str());
    if (curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(printed.size())) !=
        CURLE_OK) {
      base::fail("cannot configure the HTTPS client");
    }
    // A GET request carries its body like a POST request.
    if (method == Method::Get) set_option(curl, CURLOPT_CUSTOMREQUEST, "GET");
  } else {
    set_option(curl, method == Method::Get ? CURLOPT_HTTPGET : CURLOPT_POST, 1L);
    if (method == Method::Post) set_option(curl, CURLOPT_POSTFIELDSIZE, 0L);
  }

  const CURLcode code = curl_easy_perform(curl);
  if (body_target.out_of_memory) base::fail("out of memory while receiving the reply from " + url);
  if (code != CURLE_OK) base::fail(describe_curl_failure(code, url, detail));
  // libcurl takes a connection closed inside the header block for a reply
  // without body; for the client it is a dropped connection like any other.
  if (!headers_complete) {
    base::fail("the connection to " + uri_for_display(url) +
               " was closed before the reply's headers were complete");
  }
  const char* content_type = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type) {
    reply.content_type = content_type;
  }
  return reply;
}

std::string reply_text(const Reply& reply) {
  if (!reply.content_type) return decode_to_utf8(reply.body, "utf-8");
  if (std::optional<std::string> charset = charset_parameter(*reply.content_type)) {
    return decode_to_utf8(reply.body, *charset);
  }
  if (media_type(*reply.content_type).starts_with("text/")) return decode_to_utf8(reply.body, "iso-8859-1");
  return decode_to_utf8(reply.body, "utf-8");
}

std::string reply_text(Reply&& reply) {
  bool utf8 = true;
  if (reply.content_type) {
    if (std::optional<std::string> charset = charset_parameter(*reply.content_type)) {
      utf8 = names_utf8(*charset);
    } else {
      utf8 = !media_type(*reply.content_type).starts_with("text/");
    }
  }
  if (utf8 && base::valid_utf8(reply.body)) return std::move(reply.body);
  std::string text = reply_text(static_cast<const Reply&>(reply));
  std::string().swap(reply.body);
  return text;
}

namespace {

// Only the exact text counts: "Application/JSON", or the type with a
// charset parameter, is a reply to print as text.
bool is_exactly_json_type(const std::optional<std::string>& content_type) {
  return content_type && *content_type == "application/json";
}

void write_line(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

std::string uri_for_display(std::string_view uri) {
  const Span user = user_information(uri);
  std::string shown(uri);
  shown.erase(user.start, user.length);
  return shown;
}

std::string reply_source(const Context& context, std::string_view path) {
  return "reply from " + uri_for_display(context.uri.value_or("")) + "/api/" + std::string(path);
}

Exchange http_json(Method method, const Context& context, std::string_view path, const Json& json,
                   bool display) {
  Reply reply = send_request(context, method, path, &json);
  Exchange exchange;
  if (is_exactly_json_type(reply.content_type)) {
    exchange.encoded = true;
    {
      const std::string text = reply_text(std::move(reply));
      exchange.result = read_json_or_fail(text, reply_source(context, path));
    }  // the text is freed before printing
    if (display) write_json(exchange.result, stdout);
  } else {
    exchange.result = reply_text(std::move(reply));
    if (display) write_line(exchange.result.as_string());
  }
  return exchange;
}

void show_json(Method method, const Context& context, std::string_view path, const Json& json) {
  Reply reply = send_request(context, method, path, &json);
  if (is_exactly_json_type(reply.content_type)) {
    write_json_text(reply_text(std::move(reply)), reply_source(context, path), stdout);
  } else {
    write_line(reply_text(std::move(reply)));
  }
}

Exchange get_json(const Context& context, std::string_view path, const Json& json, bool display) {
  return http_json(Method::Get, context, path, json, display);
}

Exchange post_json(const Context& context, std::string_view path, const Json& json, bool display) {
  return http_json(Method::Post, context, path, json, display);
}

Json direct_exchange(const Context& context, Method method, std::string_view path, const Json* body) {
  const std::string text = reply_text(send_request(context, method, path, body));
  return read_json_or_fail(text, reply_source(context, path));
}

}  // namespace vestrimo::server
