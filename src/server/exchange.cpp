// One HTTPS request per call on a fresh libcurl handle: https only, the peer
// verified against exactly one trust certificate file, no time limit, no
// retry, no redirect, no proxy, nothing kept between requests.
#include "server/exchange.h"

#include <curl/curl.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

#include "base/failure.h"
#include "base/huge_pages.h"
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

// A reply on its way to the sink. Called by libcurl, receive_body may not
// throw: a failure (running out of memory included) stops the transfer and
// goes on after it.
struct Receiving {
  CURL* curl;
  const TextSink& sink;
  BodyText body;
  bool started = false;
  std::exception_ptr failure;
};

// Opens the reply text once the headers are complete.
void start_text(Receiving& receiving) {
  receiving.started = true;
  std::optional<std::string> content_type;
  const char* type = nullptr;
  if (curl_easy_getinfo(receiving.curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
    content_type = type;
  curl_off_t length = -1;
  std::optional<std::size_t> stated;
  if (curl_easy_getinfo(receiving.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0)
    stated = static_cast<std::size_t>(length);
  start_body_text(receiving.body, content_type);
  if (receiving.sink.start) receiving.sink.start(content_type, stated);
}

std::size_t receive_body(char* data, std::size_t size, std::size_t count, void* target) {
  auto* receiving = static_cast<Receiving*>(target);
  try {
    if (!receiving->started) start_text(*receiving);
    body_text_piece(receiving->body, std::string_view(data, size * count), false, receiving->sink.text);
  } catch (...) {
    receiving->failure = std::current_exception();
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

void send_request(const Context& context, Method method, std::string_view path, const Json* body,
                  const TextSink& sink) {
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
  set_pointer(curl, CURLOPT_WRITEFUNCTION, &receive_body);
  Receiving receiving{curl, sink, {}, false, nullptr};
  set_pointer(curl, CURLOPT_WRITEDATA, &receiving);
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
  if (receiving.failure) {
    try {
      std::rethrow_exception(receiving.failure);
    } catch (const std::bad_alloc&) {
      base::fail("out of memory while receiving the reply from " + uri_for_display(url));
    }
  }
  if (code != CURLE_OK) base::fail(describe_curl_failure(code, url, detail));
  // libcurl takes a connection closed inside the header block for a reply
  // without body; for the client it is a dropped connection like any other.
  if (!headers_complete) {
    base::fail("the connection to " + uri_for_display(url) +
               " was closed before the reply's headers were complete");
  }
  if (!receiving.started) start_text(receiving);
  body_text_piece(receiving.body, {}, true, sink.text);
}

namespace {

// Only the exact text counts: "Application/JSON", or the type with a
// charset parameter, is a reply to print as text.
bool is_exactly_json_type(const std::optional<std::string>& content_type) {
  return content_type && *content_type == "application/json";
}

// Largest stated length that is reserved up front.
constexpr std::size_t kMaxReserve = std::size_t{1} << 30;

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

TextReply receive_text(const Context& context, Method method, std::string_view path, const Json* body,
                       ReadAsJson read) {
  TextReply reply;
  JsonCheck check;
  check.text = &reply.text;  // a fault is located in the text, which is kept
  TextSink sink;
  sink.start = [&](const std::optional<std::string>& content_type, std::optional<std::size_t> length) {
    reply.content_type = content_type;
    reply.checked = read == ReadAsJson::Always || is_exactly_json_type(content_type);
    // Sized once, so that a large text is not grown by doubling, and in
    // huge pages; a larger stated length grows the buffer as the text
    // actually arrives.
    if (length && *length <= kMaxReserve) {
      try {
        reply.text.reserve(*length);
        base::advise_huge_pages(reply.text.data(), reply.text.capacity());
      } catch (const std::bad_alloc&) {
      }
    }
  };
  sink.text = [&](std::string_view piece) {
    reply.text.append(piece);
    if (reply.checked) check_piece(check, piece);
  };
  send_request(context, method, path, body, sink);
  if (reply.checked) {
    reply.shape = finish_check(check);
    if (reply.shape == TextShape::Refused) reply.fault = check.fault;
  }
  return reply;
}

void fail_if_refused(const TextReply& reply, std::string_view what) {
  if (reply.checked && reply.shape == TextShape::Refused)
    base::fail(std::string(what) + ": " + describe(reply.fault));
}

Json reply_json(TextReply&& reply, std::string_view what) {
  fail_if_refused(reply, what);
  const std::string text = std::move(reply.text);
  return read_json_or_fail(text, what);
}

Exchange http_json(Method method, const Context& context, std::string_view path, const Json& json,
                   bool display) {
  TextReply reply = receive_text(context, method, path, &json, ReadAsJson::IfTypedJson);
  Exchange exchange;
  if (reply.checked) {
    exchange.encoded = true;
    exchange.result = reply_json(std::move(reply), reply_source(context, path));
    if (display) write_json(exchange.result, stdout);
  } else {
    exchange.result = std::move(reply.text);
    if (display) write_line(exchange.result.as_string());
  }
  return exchange;
}

void show_json(Method method, const Context& context, std::string_view path, const Json& json) {
  TextReply reply = receive_text(context, method, path, &json, ReadAsJson::IfTypedJson);
  if (reply.checked) {
    const std::string what = reply_source(context, path);
    fail_if_refused(reply, what);
    write_json_text(std::move(reply.text), reply.shape, what, stdout);
  } else {
    write_line(reply.text);
  }
}

Exchange get_json(const Context& context, std::string_view path, const Json& json, bool display) {
  return http_json(Method::Get, context, path, json, display);
}

Exchange post_json(const Context& context, std::string_view path, const Json& json, bool display) {
  return http_json(Method::Post, context, path, json, display);
}

Json direct_exchange(const Context& context, Method method, std::string_view path, const Json* body) {
  return reply_json(receive_text(context, method, path, body, ReadAsJson::Always),
                    reply_source(context, path));
}

}  // namespace vestrimo::server
