// Differential check of the digest-list reader: whatever the text, and
// wherever the pieces it arrives in are cut, it must accept and refuse
// exactly what the JSON reader does, with the reader's fault, and give the
// same reply and the digests of the same "hashes" array.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "fuzz/fuzz_pieces.h"
#include "intake/digest.h"
#include "intake/digest_reply.h"
#include "json/printer.h"
#include "json/reader.h"

using namespace vestrimo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  json::Json general;
  json::Fault fault;
  const bool accepted = json::read_json(text, general, fault);
  intake::DigestReply read;
  try {
    intake::DigestReceiver receiver;
    // Chunks of one to four digests: the helper thread inserts all but the
    // last few, also into a set that a repeated array replaces.
    receiver.chunk = 1 + size % 4;
    for (std::string_view piece : fuzz_pieces(text)) receiver.text(piece);
    receiver.end(server::ReplyEnd::Complete);
    read = std::move(receiver.result);
  } catch (const base::Failure& failure) {
    if (accepted || failure.what() != "reply: " + json::describe(fault)) std::abort();
    return 0;
  }
  if (!accepted) std::abort();
  if (read.lifted) {
    json::Json* hashes = general.is_object() ? json::find(general.as_object(), "hashes") : nullptr;
    if (hashes == nullptr || !hashes->is_array() || hashes->as_array().size() != *read.lifted) std::abort();
    std::size_t digests = 0;
    for (const json::Json& hash : hashes->as_array()) {
      std::optional<intake::Digest> digest =
          hash.is_string() ? intake::parse_hex_digest(hash.as_string()) : std::nullopt;
      if (!digest) continue;
      ++digests;
      if (!intake::contains(read.known, *digest)) std::abort();
    }
    if (read.known.size > digests) std::abort();
    *hashes = json::Json(json::JsonArray{});
  } else if (general.is_object()) {
    const json::Json* hashes = json::find(general.as_object(), "hashes");
    if (hashes != nullptr && hashes->is_array()) std::abort();  // a top-level array is always lifted
  }
  // Printed forms, so that NaN compares equal to itself.
  if (json::to_printed(read.reply) != json::to_printed(general)) std::abort();
  return 0;
}
