// The input document of the bridge commands: standard input without its line
// feeds, parsed as JSON (or answered with the parse error report), _meta
// taken out, and severity label names turned into label codes.
#include "server/document.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "base/failure.h"
#include "base/utf8.h"
#include "json/lexer.h"
#include "json/printer.h"
#include "json/reader.h"
#include "server/charset.h"
#include "server/labels.h"

namespace vestrimo::server {

namespace {

// True when the string token `token` reads as the text "auth", in whatever
// spelling ("auth", "\u0061uth", ...).
bool names_auth(std::string_view token) {
  json::Json name;
  json::Fault fault;
  return json::read_json(token, name, fault) && name.is_string() && name.as_string() == "auth";
}

}  // namespace

namespace {

// Where a value that is no string, starting at `at`, ends for redaction: at
// the next ',' or '}' (or the end) outside the strings and brackets it
// holds, so that an unquoted key, a number or a list goes whole.
std::size_t unquoted_value_end(const std::string& raw, std::size_t at) {
  std::size_t depth = 0;
  for (std::size_t i = at; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '"') {
      i = json::string_end(raw, i);
      if (i == std::string::npos) return raw.size();
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    } else if ((c == ',' || c == '}') && depth == 0) {
      return i;
    }
  }
  return raw.size();
}

}  // namespace

// `raw` with the value of every "auth" member blanked out, so that the
// debug copy of a document that failed to parse never shows the credential.
// The document is not JSON, so this works on its string tokens: one whose
// decoded text is "auth", then blanks, a colon, blanks and a value. A
// string's content (up to its closing quotation mark or the end) becomes
// "[redacted]"; any other value but null, up to the next ',' or '}' (or the
// end), becomes [redacted] too.
std::string redact_credentials(const std::string& raw) {
  std::string out;
  std::size_t copied = 0;
  std::size_t at = raw.find('"');
  while (at != std::string::npos) {
    const std::size_t name_end = json::string_end(raw, at);
    if (name_end == std::string::npos) break;
    std::size_t i = name_end + 1;
    if (names_auth(std::string_view(raw).substr(at, i - at))) {
      const auto skip_blanks = [&] {
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t' || raw[i] == '\r')) ++i;
      };
      skip_blanks();
      if (i < raw.size() && raw[i] == ':') {
        ++i;
        skip_blanks();
        if (i < raw.size() && raw[i] == '"') {
          const std::size_t value_end = json::string_end(raw, i);
          out.append(raw, copied, i + 1 - copied);
          out += "[redacted]";
          copied = value_end == std::string::npos ? raw.size() : value_end;
          i = value_end == std::string::npos ? raw.size() : value_end + 1;
        } else {
          std::size_t value_end = unquoted_value_end(raw, i);
          while (value_end > i &&
                 (raw[value_end - 1] == ' ' || raw[value_end - 1] == '\t' || raw[value_end - 1] == '\r'))
            --value_end;
          if (value_end > i && std::string_view(raw).substr(i, value_end - i) != "null") {
            out.append(raw, copied, i - copied);
            out += "[redacted]";
            copied = value_end;
          }
          i = value_end;
        }
      }
    }
    at = raw.find('"', i);
  }
  out.append(raw, copied);
  return out;
}

namespace {

// A few lines that show where reading the document failed; the last line is
// the reader's description. No text of the document is quoted: it may carry
// the credential in _meta.
std::string parse_stack(const std::string& raw, const json::Fault* fault, const std::string& description) {
  std::string stack =
      "reading the input document (" + std::to_string(base::char_count(raw)) + " characters)\n";
  if (fault && fault->has_position) {
    stack += "  stopped at char " + std::to_string(fault->offset) + "\n";
  }
  return stack + description + "\n";
}

[[noreturn]] void report_parse_error(const std::string& raw, const base::Options& args,
                                     const json::Fault* fault, const std::string& description) {
  json::JsonObject report;
  set(report, "error", "Invalid JSON sent");
  set(report, "message", description);
  set(report, "stack", parse_stack(raw, fault, description));
  if (args.debug) set(report, "sent", redact_credentials(raw));
  base::quit(json::to_printed(json::Json(std::move(report))));
}

// The text of a label name, or an unexpected failure naming where it stood.
const std::string& label_name(const json::Json& value, const std::string& where) {
  if (!value.is_string()) base::fail(where + " must be a label name (a text), not " + kind_name(value));
  return value.as_string();
}

// Replaces member `name` of each element of `list` by its label code when
// the name is a known label; unknown names stay as they are.
void resolve_in_elements(json::JsonArray& list, const char* list_name, const char* name) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string where = std::string("\"") + list_name + "\" element " + std::to_string(i);
    if (!list[i].is_object()) base::fail(where + " must be an object, not " + kind_name(list[i]));
    json::Json* member = find(list[i].as_object(), name);
    if (!member || member->is_null()) continue;
    if (std::optional<int> code = resolve_label(label_name(*member, where + " \"" + name + "\""))) {
      *member = json::json_integer(*code);
    }
  }
}

// Label names to label codes, in the order labels, relabels, entries,
// filters, label; other members, and anything nested, stay untouched.
void normalise_labels(json::JsonObject& document) {
  if (json::Json* labels = find(document, "labels"); labels && labels->is_array()) {
    for (const json::Json& name : labels->as_array()) label_name(name, "an element of \"labels\"");
    *labels = expand_labels(labels->as_array());
  }
  if (json::Json* relabels = find(document, "relabels"); relabels && relabels->is_object()) {
    json::JsonObject codes;
    for (const json::JsonMember& member : relabels->as_object()) {
      const std::string& name = label_name(member.value, "\"relabels\" member \"" + member.name + "\"");
      if (std::optional<int> code = resolve_label(name)) set(codes, member.name, json::json_integer(*code));
    }
    *relabels = std::move(codes);
  }
  if (json::Json* entries = find(document, "entries"); entries && entries->is_array()) {
    resolve_in_elements(entries->as_array(), "entries", "relabel");
  }
  if (json::Json* filters = find(document, "filters"); filters && filters->is_array()) {
    resolve_in_elements(filters->as_array(), "filters", "label");
  }
  if (json::Json* label = find(document, "label"); label && !label->is_null()) {
    const std::optional<int> code = resolve_label(label_name(*label, "\"label\""));
    *label = code ? json::json_integer(*code) : json::Json(nullptr);
  }
}

}  // namespace

std::string read_stdin() {
  std::string input;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) input.append(buffer, got);
  if (std::ferror(stdin)) base::fail(std::string("cannot read standard input: ") + std::strerror(errno));
  // Checked before the line feeds go, so that a character split by a line
  // break is refused rather than silently joined.
  if (std::optional<std::size_t> bad = base::first_invalid_utf8(input)) {
    base::fail("standard input is not valid UTF-8 (byte " + std::to_string(*bad) + ")");
  }
  std::erase(input, '\n');
  return input;
}

Document parse_document(const std::string& raw, const base::Options& args) {
  json::Json parsed;
  json::Fault fault;
  bool read = false;
  try {
    read = json::read_json(raw, parsed, fault);
  } catch (const base::Failure&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;  // no fault of the document's: the run ends "out of memory"
  } catch (const std::exception& error) {
    // A document the reader cannot cope with otherwise is answered like
    // any other text that is not JSON (nesting too deep is a fault that
    // the reader itself reports).
    report_parse_error(raw, args, nullptr, error.what());
  }
  if (!read) report_parse_error(raw, args, &fault, describe(fault));

  if (!parsed.is_object())
    base::fail(std::string("the input document must be a JSON object, not ") + kind_name(parsed));
  Document document;
  std::optional<json::Json> meta = take(parsed.as_object(), "_meta");
  if (meta && !meta->is_object())
    base::fail(std::string("\"_meta\" must be an object, not ") + kind_name(*meta));
  document.meta = meta ? std::move(*meta) : json::Json(json::JsonObject{});
  normalise_labels(parsed.as_object());
  document.json = std::move(parsed);
  return document;
}

}  // namespace vestrimo::server
