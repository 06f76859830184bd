// Feeds arbitrary bytes to the input document step and to the reply
// decoders. The document step may only end in a document, a parse error
// report or an unexpected failure; every decoded reply must be UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/utf8.h"
#include "server/charset.h"
#include "server/document.h"
#include "server/json_printer.h"

using namespace vestrimo::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const char* charset : {"utf-8", "iso-8859-1", "us-ascii", "windows-1252"}) {
    if (!vestrimo::base::valid_utf8(decode_to_utf8(bytes, charset))) std::abort();
  }
  if (!vestrimo::base::valid_utf8(bytes)) return 0;  // refused before parsing
  std::string raw(bytes);
  std::erase(raw, '\n');
  vestrimo::base::Options args;
  args.debug = size % 2 == 1;
  try {
    Document document = parse_document(raw, args);
    if (!document.json.is_object() || !document.meta.is_object()) std::abort();
    if (find(document.json.as_object(), "_meta")) std::abort();  // never forwarded
    to_printed(document.json);
  } catch (const vestrimo::Failure&) {
  } catch (const vestrimo::Quit& quit) {
    if (quit.status != 1 || !quit.message.starts_with("{\"error\": \"Invalid JSON sent\"")) std::abort();
  }
  return 0;
}
