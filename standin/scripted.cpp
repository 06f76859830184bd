/*
 * Serves scripted HTTPS replies and writes one JSON line to the log for each request. At start the
 * script file is read and turned into entries, each with its replies and a count of how often it
 * was used. For a request, the handler first logs the record from request_record and then asks
 * next_reply for the answer, which advances that count. The script is therefore state shared by
 * all requests of a run. Mistakes in the script stop the run before the server starts.
 */
#include "standin/scripted.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>

#include "base/failure.h"
#include "base/text.h"
#include "base/utf8.h"
#include "json/printer.h"
#include "json/reader.h"
#include "server/charset.h"
#include "server/reply_success.h"
#include "standin/arguments.h"
#include "standin/base64.h"
#include "standin/listen_address.h"
#include "standin/mapped_file.h"

namespace vestrimo::standin {

namespace {

// An empty file gives an empty string and no failure here; the JSON reader then gets that empty
// text. Binary mode keeps the bytes as they are.
std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) base::fail("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Bytes as text for the log: unchanged when UTF-8, else one character per
// byte (ISO-8859-1), so that the record can always be written.
std::string as_text(std::string_view bytes) {
  if (base::valid_utf8(bytes)) return std::string(bytes);
  return server::decode_to_utf8(bytes, "iso-8859-1");
}

// The result refers to the string inside `value`, so it is valid only as long as that JSON value
// lives. `where` starts the failure message and should name the member at fault.
const std::string& text_member(const json::Json& value, const std::string& where) {
  if (!value.is_string()) base::fail(where + " must be a text");
  return value.as_string();
}

// Starts from the defaults and lets each member override one of them, so {} is a valid reply with
// JSON as its content type. A name outside the chain fails, which catches misspelt members.
HttpReply parse_reply(const json::Json& json, const std::string& path) {
  std::string where = "script reply for \"" + path + "\"";
  if (!json.is_object()) base::fail(where + " is not an object");
  HttpReply reply;
  reply.content_type = "application/json";
  int bodies = 0;
  for (const auto& [name, value] : json.as_object()) {
    if (name == "drop") {
      reply.drop = server::truthy(value);
    } else if (name == "raw") {
      reply.raw = text_member(value, where + ": \"raw\"");
    } else if (name == "close_notify") {
      if (!value.is_bool()) base::fail(where + ": \"close_notify\" must be true or false");
      reply.close_notify = value.as_bool();
    } else if (name == "hold") {
      // A value that is not an integer and one that to_long cannot convert both end as nullopt, so
      // a single test refuses them along with values out of range. The range also makes the cast
      // to int below lossless.
      auto seconds = value.is_integer() ? json::to_long(value.as_integer()) : std::nullopt;
      if (!seconds || *seconds < 0 || *seconds > 3600)
        base::fail(where + ": \"hold\" must be a number of seconds from 0 to 3600");
      reply.hold_seconds = static_cast<int>(*seconds);
    } else if (name == "status") {
      auto status = value.is_integer() ? json::to_long(value.as_integer()) : std::nullopt;
      if (!status || *status < 100 || *status > 999)
        base::fail(where + ": \"status\" must be an integer from 100 to 999");
      reply.status = static_cast<int>(*status);
    } else if (name == "content_type") {
      if (value.is_null())
        reply.content_type.reset();
      else
        reply.content_type = text_member(value, where + ": \"content_type\"");
    } else if (name == "body") {
      reply.body = text_member(value, where + ": \"body\"");
      ++bodies;
    } else if (name == "body_base64") {
      reply.body = decode_base64(text_member(value, where + ": \"body_base64\""));
      ++bodies;
    } else if (name == "body_file") {
      // The file is mapped while the script is parsed, so a path that cannot be mapped fails at
      // start and not in the middle of a test.
      reply.body_file = map_file(text_member(value, where + ": \"body_file\""));
      ++bodies;
    } else {
      base::fail(where + " has an unknown member \"" + name + "\"");
    }
  }
  // The three body forms share one counter, because a reply with both "body" and "body_file", for
  // instance, would leave it unclear which one to send.
  if (bodies > 1) base::fail(where + " has more than one body");
  return reply;
}

constexpr std::string_view kUsage =
    "usage: vestrimo-standin scripted --listen HOST:PORT --cert server.pem --key server.key\n"
    "                                 --script script.json --log requests.jsonl [--ready-file FILE]\n";

}  // namespace

Script parse_script(const json::Json& json) {
  if (!json.is_object()) base::fail("the script must be a JSON object mapping API paths to replies");
  Script script;
  for (const auto& [path, replies] : json.as_object()) {
    ScriptEntry entry{path, {}, 0};
    if (replies.is_array()) {
      for (const json::Json& reply : replies.as_array()) entry.replies.push_back(parse_reply(reply, path));
    } else {
      entry.replies.push_back(parse_reply(replies, path));
    }
    // next_reply computes replies.size() - 1, which would wrap around to a huge index for an empty
    // list. Refusing [] here is what keeps that subtraction valid.
    if (entry.replies.empty()) base::fail("script for \"" + path + "\" has no reply");
    script.push_back(std::move(entry));
  }
  return script;
}

std::string api_path(std::string_view target) {
  // The query is cut off before the search, so an "/api/" inside it does not count: "/x?u=/api/y"
  // gives "/x". Without a '?', find returns npos and substr keeps the whole target. In
  // "/base/api/query" the match is at 5, and the path starts at 5 + 5 = 10.
  target = target.substr(0, target.find('?'));
  std::size_t at = target.find("/api/");
  return std::string(at == std::string_view::npos ? target : target.substr(at + 5));
}

// Paths are compared exactly, and the request method plays no part, so a GET and a POST to one
// path take turns from the same list. The call changes `script` without a lock, so two threads
// must not use one script at once.
HttpReply next_reply(Script& script, const HttpRequest& request) {
  std::string path = api_path(request.target);
  for (ScriptEntry& entry : script) {
    if (entry.path != path) continue;
    // `used` keeps growing while the index stops at the last reply: with two replies, four
    // requests have used = 0, 1, 2, 3 and get index 0, 1, 1, 1.
    std::size_t index = std::min(entry.used, entry.replies.size() - 1);
    ++entry.used;
    return entry.replies[index];
  }
  return HttpReply{404, "text/plain", "no script for " + path, false};
}

json::Json request_record(const HttpRequest& request) {
  json::JsonObject headers;
  for (const auto& header : request.headers) {
    std::string text = as_text(header.second);
    auto seen = std::find_if(headers.begin(), headers.end(), [&](const json::JsonMember& m) {
      return base::equal_ignoring_ascii_case(m.name, header.first);
    });
    if (seen != headers.end())
      seen->value.as_string() += ", " + text;
    else
      headers.push_back({as_text(header.first), std::move(text)});
  }
  json::JsonObject record;
  record.push_back({"method", as_text(request.method)});
  record.push_back({"path", as_text(request.target)});
  record.push_back({"headers", std::move(headers)});
  // The body gets base64 where the other fields get as_text, so that a test can recover its exact
  // bytes. The member name tells which form was used.
  if (base::valid_utf8(request.body))
    record.push_back({"body", request.body});
  else
    record.push_back({"body_base64", encode_base64(request.body)});
  return record;
}

int run_scripted_mode(const std::vector<std::string>& args) {
  const Arguments arguments =
      parse_arguments(args, {"--listen", "--cert", "--key", "--script", "--log", "--ready-file"},
                      {"--listen", "--cert", "--key", "--script", "--log"});
  if (!arguments.problem.empty()) return usage_error("scripted", arguments.problem, kUsage);
  ServerSetup setup;
  try {
    std::tie(setup.host, setup.port) = parse_listen_address(value_or(arguments, "--listen"));
  } catch (const base::Failure& failure) {
    return usage_error("scripted", failure.what(), kUsage);
  }
  setup.cert_file = value_or(arguments, "--cert");
  setup.key_file = value_or(arguments, "--key");
  setup.ready_file = value_or(arguments, "--ready-file");
  const std::string script_path = value_or(arguments, "--script");
  const std::string log_path = value_or(arguments, "--log");

  // Parsed before the log is opened, so a script with a mistake fails without creating a log file.
  Script script =
      parse_script(json::read_json_or_fail(read_whole_file(script_path), "script " + script_path));
  // The log holds the Authorization header of every request, so only its
  // owner may read it.
  int log_fd = ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  // When open fails, fdopen is skipped and errno still holds the reason for the message below.
  // Append mode adds the records of this run after those already in the file.
  std::FILE* log = log_fd < 0 ? nullptr : ::fdopen(log_fd, "a");
  if (!log) base::fail("cannot open log " + log_path + ": " + std::strerror(errno));
  serve_https(setup, [&](const HttpRequest& request) {
    // The record is on disk before the reply leaves, so a test that reads
    // the log right after the client ends finds every request.
    std::string line = json::to_printed(request_record(request)) + "\n";
    // A failed write is reported on standard error, and the client still gets its reply.
    if (std::fputs(line.c_str(), log) < 0 || std::fflush(log) != 0)
      std::fprintf(stderr, "cannot write log %s: %s\n", log_path.c_str(), std::strerror(errno));
    return next_reply(script, request);
  });
  return 0;
}

}  // namespace vestrimo::standin
