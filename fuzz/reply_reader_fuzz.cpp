// The reply reader against itself: whatever bytes a server sends, and
// wherever the connection cuts them into pieces, the reader must come to the
// same verdict with the same fault, hand on the same head once at most and
// the same body bytes, never hand on a body byte before the head, and never
// hold more than one line of the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_pieces.h"
#include "server/reply_reader.h"

using namespace vestrimo;

namespace {

struct Outcome {
  bool accepted = false;
  bool unclean_close = false;
  std::string fault;
  int heads = 0;
  int status = 0;
  std::optional<std::string> content_type;
  std::string body;
};

bool same(const Outcome& a, const Outcome& b) {
  return a.accepted == b.accepted && a.unclean_close == b.unclean_close && a.fault == b.fault &&
         a.heads == b.heads && a.status == b.status && a.content_type == b.content_type && a.body == b.body;
}

Outcome read(const std::vector<std::string_view>& pieces, bool clean) {
  Outcome outcome;
  server::ReplyReader reader;
  const server::ReplyHandler handler{
      [&](const server::ReplyHead& head) {
        ++outcome.heads;
        outcome.status = head.status;
        outcome.content_type = head.content_type;
      },
      [&](std::string_view bytes) {
        if (outcome.heads != 1) std::abort();
        outcome.body += bytes;
      },
  };
  bool going = true;
  for (std::string_view piece : pieces) {
    going = server::read_reply_bytes(reader, piece, handler);
    if (reader.line.size() > server::kMaxHeaderBytes) std::abort();
    if (!going) break;
  }
  const server::ReplyEnd end = going ? server::finish_reply(reader, clean) : server::ReplyEnd::Refused;
  outcome.accepted = end != server::ReplyEnd::Refused;
  outcome.unclean_close = end == server::ReplyEnd::UncleanClose;
  if (outcome.accepted != server::reply_complete(reader)) std::abort();
  // Only a body that runs to the close can end at an unclean one, and
  // only an unclean close leaves a fault on a reply that is not refused.
  if (outcome.unclean_close && clean) std::abort();
  if ((end == server::ReplyEnd::Complete) == !reader.fault.empty()) std::abort();
  outcome.fault = reader.fault;
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says how the connection ends; the rest is what arrives.
  const bool clean = data[0] & 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Outcome whole = read({bytes}, clean);
  if (whole.heads > 1) std::abort();
  if (!same(read(fuzz_pieces(bytes), clean), whole)) std::abort();
  std::vector<std::string_view> single;
  for (std::size_t i = 0; i < bytes.size(); ++i) single.push_back(bytes.substr(i, 1));
  if (!same(read(single, clean), whole)) std::abort();
  // A body is never longer than what arrived.
  if (whole.body.size() > bytes.size()) std::abort();
  return 0;
}
