// Differential check of the digest-list reader: whatever the text, it must
// accept and refuse exactly what the JSON reader does, and give the same
// reply and the digests of the same "hashes" array.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/failure.h"
#include "intake/digest.h"
#include "intake/digest_reply.h"
#include "server/json_printer.h"
#include "server/json_reader.h"

using namespace vestrimo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  server::Json general;
  server::JsonFault fault;
  bool accepted = server::read_json(text, general, fault);
  intake::DigestReply read;
  try {
    read = intake::read_digest_reply(text, "reply");
  } catch (const base::Failure&) {
    if (accepted) std::abort();
    return 0;
  }
  if (!accepted) std::abort();
  if (read.lifted) {
    server::Json* hashes = general.is_object() ? server::find(general.as_object(), "hashes") : nullptr;
    if (hashes == nullptr || !hashes->is_array() || hashes->as_array().size() != *read.lifted) std::abort();
    intake::DigestSet expected = intake::known_digests(hashes->as_array());
    if (expected.size != read.known.size || expected.holds_zero != read.known.holds_zero) std::abort();
    for (const server::Json& hash : hashes->as_array()) {
      if (!hash.is_string()) std::abort();
      std::optional<intake::Digest> digest = intake::parse_hex_digest(hash.as_string());
      if (digest && !intake::contains(read.known, *digest)) std::abort();
    }
    *hashes = server::Json(server::JsonArray{});
  }
  // Printed forms, so that NaN compares equal to itself.
  if (server::to_printed(read.reply) != server::to_printed(general)) std::abort();
  return 0;
}
