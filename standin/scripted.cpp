#include "standin/scripted.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>

#include "cli/failure.h"
#include "server/json_printer.h"
#include "server/json_reader.h"
#include "standin/base64.h"

namespace vestrimo::standin {

namespace {

std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t extra;
    std::uint32_t code, least;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xe0) == 0xc0) {
      extra = 1, code = lead & 0x1f, least = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
      extra = 2, code = lead & 0x0f, least = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
      extra = 3, code = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = code << 6 | (next & 0x3f);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += extra + 1;
  }
  return true;
}

// Bytes as text for the log: unchanged when UTF-8, else one character per
// byte (ISO-8859-1), so that the record can always be written.
std::string as_text(std::string_view bytes) {
  if (is_utf8(bytes)) return std::string(bytes);
  std::string text;
  for (char b : bytes) {
    unsigned char c = static_cast<unsigned char>(b);
    if (c < 0x80) {
      text += b;
    } else {
      text += static_cast<char>(0xc0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return text;
}

// Header names compare without regard to case.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

const std::string& text_member(const server::Json& value, const std::string& where) {
  if (!value.is_string()) fail(where + " must be a text");
  return value.as_string();
}

HttpReply parse_reply(const server::Json& json, const std::string& path) {
  std::string where = "script reply for \"" + path + "\"";
  if (!json.is_object()) fail(where + " is not an object");
  HttpReply reply;
  reply.content_type = "application/json";
  int bodies = 0;
  for (const auto& [name, value] : json.as_object()) {
    if (name == "drop") {
      reply.drop = server::truthy(value);
    } else if (name == "raw") {
      reply.raw = text_member(value, where + ": \"raw\"");
    } else if (name == "status") {
      auto status = value.is_integer() ? server::to_long(value.as_integer()) : std::nullopt;
      if (!status || *status < 100 || *status > 999)
        fail(where + ": \"status\" must be an integer from 100 to 999");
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
      reply.body = read_whole_file(text_member(value, where + ": \"body_file\""));
      ++bodies;
    } else {
      fail(where + " has an unknown member \"" + name + "\"");
    }
  }
  if (bodies > 1) fail(where + " has more than one body");
  return reply;
}

struct ScriptedOptions {
  std::string listen, cert, key, script, log, ready_file;
};

ScriptedOptions parse_options(const std::vector<std::string>& args) {
  ScriptedOptions options;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const std::string& name = args[i];
    if (i + 1 >= args.size()) quit("option " + name + " needs a value", 2);
    const std::string& value = args[i + 1];
    if (name == "--listen")
      options.listen = value;
    else if (name == "--cert")
      options.cert = value;
    else if (name == "--key")
      options.key = value;
    else if (name == "--script")
      options.script = value;
    else if (name == "--log")
      options.log = value;
    else if (name == "--ready-file")
      options.ready_file = value;
    else
      quit("unknown option " + name, 2);
  }
  if (options.listen.empty() || options.cert.empty() || options.key.empty() || options.script.empty() ||
      options.log.empty())
    quit(
        "usage: scripted --listen HOST:PORT --cert server.pem --key server.key --script script.json "
        "--log requests.jsonl [--ready-file FILE]",
        2);
  return options;
}

}  // namespace

Script parse_script(const server::Json& json) {
  if (!json.is_object()) fail("the script must be a JSON object mapping API paths to replies");
  Script script;
  for (const auto& [path, replies] : json.as_object()) {
    ScriptEntry entry{path, {}, 0};
    if (replies.is_array()) {
      for (const server::Json& reply : replies.as_array()) entry.replies.push_back(parse_reply(reply, path));
    } else {
      entry.replies.push_back(parse_reply(replies, path));
    }
    if (entry.replies.empty()) fail("script for \"" + path + "\" has no reply");
    script.push_back(std::move(entry));
  }
  return script;
}

std::string api_path(std::string_view target) {
  target = target.substr(0, target.find('?'));
  std::size_t at = target.find("/api/");
  return std::string(at == std::string_view::npos ? target : target.substr(at + 5));
}

HttpReply next_reply(Script& script, const HttpRequest& request) {
  std::string path = api_path(request.target);
  for (ScriptEntry& entry : script) {
    if (entry.path != path) continue;
    std::size_t index = std::min(entry.used, entry.replies.size() - 1);
    ++entry.used;
    return entry.replies[index];
  }
  return HttpReply{404, "text/plain", "no script for " + path, false};
}

server::Json request_record(const HttpRequest& request) {
  server::JsonObject headers;
  for (const auto& header : request.headers) {
    std::string text = as_text(header.second);
    auto seen = std::find_if(headers.begin(), headers.end(),
                             [&](const server::JsonMember& m) { return same_name(m.name, header.first); });
    if (seen != headers.end())
      seen->value.as_string() += ", " + text;
    else
      headers.push_back({as_text(header.first), std::move(text)});
  }
  server::JsonObject record;
  record.push_back({"method", as_text(request.method)});
  record.push_back({"path", as_text(request.target)});
  record.push_back({"headers", std::move(headers)});
  if (is_utf8(request.body))
    record.push_back({"body", request.body});
  else
    record.push_back({"body_base64", encode_base64(request.body)});
  return record;
}

int run_scripted_mode(const std::vector<std::string>& args) {
  ScriptedOptions options = parse_options(args);
  Script script =
      parse_script(server::read_json_or_fail(read_whole_file(options.script), "script " + options.script));

  // The log holds the Authorization header of every request, so only its
  // owner may read it.
  int log_fd = ::open(options.log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  std::FILE* log = log_fd < 0 ? nullptr : ::fdopen(log_fd, "a");
  if (!log) fail("cannot open log " + options.log + ": " + std::strerror(errno));

  ServerSetup setup;
  std::tie(setup.host, setup.port) = parse_listen_address(options.listen);
  setup.cert_file = options.cert;
  setup.key_file = options.key;
  setup.ready_file = options.ready_file;
  serve_https(setup, [&](const HttpRequest& request) {
    // The record is on disk before the reply leaves, so a test that reads
    // the log right after the client ends finds every request.
    std::string line = server::to_printed(request_record(request)) + "\n";
    if (std::fputs(line.c_str(), log) < 0 || std::fflush(log) != 0)
      std::fprintf(stderr, "cannot write log %s: %s\n", options.log.c_str(), std::strerror(errno));
    return next_reply(script, request);
  });
}

}  // namespace vestrimo::standin
