// Feeds arbitrary bytes to the input document step and to the reply
// decoders. The document step may only end in a document, a parse error
// report or an unexpected failure; every decoded reply must be UTF-8. The
// debug copy's redaction must hide the value of every "auth" member of a
// document that reads as JSON, whatever the spelling of the name and
// whatever the value but null, and change nothing more when applied again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/utf8.h"
#include "json/printer.h"
#include "json/reader.h"
#include "server/charset.h"
#include "server/document.h"

using namespace vestrimo::server;
using vestrimo::json::Json;
using vestrimo::json::JsonMember;

namespace {

// True when every member named "auth" (as decoded) holds "[redacted]" or
// null, at any depth.
bool every_auth_redacted(const Json& value) {
  if (value.is_array()) {
    for (const Json& element : value.as_array())
      if (!every_auth_redacted(element)) return false;
  } else if (value.is_object()) {
    for (const auto& member : value.as_object()) {
      if (member.name == "auth" && !member.value.is_null() &&
          !(member.value.is_string() && member.value.as_string() == "[redacted]"))
        return false;
      if (!every_auth_redacted(member.value)) return false;
    }
  }
  return true;
}

// The redacted text with each bare [redacted], which stands for a value
// that was no string, quoted: JSON again when the document was.
std::string quoted_stand_ins(const std::string& redacted) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t found = redacted.find("[redacted]", at);
    if (found == std::string::npos) return out + redacted.substr(at);
    const bool bare = found == 0 || redacted[found - 1] != '"';
    out += redacted.substr(at, found - at);
    out += bare ? "\"[redacted]\"" : "[redacted]";
    at = found + 10;
  }
}

void check_redaction(const std::string& raw) {
  const std::string redacted = redact_credentials(raw);
  if (redact_credentials(redacted) != redacted) std::abort();
  Json original, after;
  vestrimo::json::Fault fault;
  // A document that holds the stand-in's text itself is left to the check
  // above: what the redaction put in could not be told from it.
  if (raw.find("[redacted]") != std::string::npos || !vestrimo::json::read_json(raw, original, fault)) return;
  // Repeated names keep the last value: the tree shows only that one, and
  // the redaction must still have reached it.
  if (!vestrimo::json::read_json(quoted_stand_ins(redacted), after, fault) || !every_auth_redacted(after))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const char* charset : {"utf-8", "iso-8859-1", "us-ascii", "windows-1252"}) {
    if (!vestrimo::base::valid_utf8(decode_to_utf8(bytes, charset))) std::abort();
  }
  if (!vestrimo::base::valid_utf8(bytes)) return 0;  // refused before parsing
  std::string raw(bytes);
  std::erase(raw, '\n');
  check_redaction(raw);
  vestrimo::base::Options args;
  args.debug = size % 2 == 1;
  try {
    Document document = parse_document(raw, args);
    if (!document.json.is_object() || !document.meta.is_object()) std::abort();
    if (find(document.json.as_object(), "_meta")) std::abort();  // never forwarded
    to_printed(document.json);
  } catch (const vestrimo::base::Failure&) {
  } catch (const vestrimo::base::Quit& quit) {
    if (quit.status != 1 || !quit.message.starts_with("{\"error\": \"Invalid JSON sent\"")) std::abort();
  }
  return 0;
}
