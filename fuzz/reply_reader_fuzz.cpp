// The reply reader against itself and two plain models: whatever bytes a
// server sends, and wherever the connection cuts them into pieces, the
// reader must come to the same verdict with the same fault, hand on the same
// head once at most and the same body bytes, never hand on a body byte
// before the head, and never hold more than one line of the bytes it was
// given; a NUL in the first header section must refuse the reply, and a
// head with folded lines must read as the same head with each fold written
// as one blank.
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
  bool going = true;
  for (std::string_view piece : pieces) {
    do {
      server::ReplyBytes found;
      going = server::read_reply_bytes(reader, piece, found);
      if (reader.line.size() > server::kMaxHeaderBytes) std::abort();
      if (!going) break;
      if (found.used == 0 && !piece.empty()) std::abort();  // every call reads on
      if (found.head) {
        ++outcome.heads;
        outcome.status = found.head->status;
        outcome.content_type = found.head->content_type;
      }
      if (!found.body.empty()) {
        if (outcome.heads != 1) std::abort();
        outcome.body += found.body;
      }
      piece.remove_prefix(found.used);
    } while (!piece.empty());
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

// The plain model of obsolete line folding: the head with each fold (blanks,
// CRLF, blanks) written as one blank, the rest as it came. Nothing when the
// model does not apply: no whole head, an interim reply first (whose
// sections the model does not follow), a blank right after the status line
// (refused, not folded), or a head near the size limit (which folds count
// against).
std::optional<std::string> unfolded(std::string_view bytes) {
  const std::size_t status_end = bytes.find("\r\n");
  const std::size_t head_end = bytes.find("\r\n\r\n");
  if (status_end == std::string_view::npos || head_end == std::string_view::npos || head_end < status_end ||
      head_end > 60000)
    return std::nullopt;
  if (bytes.size() > 9 && bytes.substr(0, 7) == "HTTP/1." && bytes[9] == '1') return std::nullopt;
  if (status_end + 2 < bytes.size() && (bytes[status_end + 2] == ' ' || bytes[status_end + 2] == '\t'))
    return std::nullopt;
  std::string out(bytes.substr(0, status_end));
  for (std::size_t i = status_end; i < head_end;) {
    if (bytes.substr(i, 2) == "\r\n" && (bytes[i + 2] == ' ' || bytes[i + 2] == '\t')) {
      while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
      out += ' ';
      for (i += 2; bytes[i] == ' ' || bytes[i] == '\t';) ++i;
    } else {
      out += bytes[i++];
    }
  }
  out += bytes.substr(head_end);
  return out;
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
  // A NUL anywhere in the first header section refuses the reply before any
  // head is handed on.
  const std::size_t first_section = bytes.find("\r\n\r\n");
  if (bytes.substr(0, first_section).find('\0') != std::string_view::npos &&
      (whole.accepted || whole.heads != 0))
    std::abort();
  // Folds read as the one blank that the model writes in their place.
  if (const std::optional<std::string> model = unfolded(bytes)) {
    const Outcome plain = read({*model}, clean);
    if (plain.accepted != whole.accepted || plain.unclean_close != whole.unclean_close ||
        plain.heads != whole.heads || plain.status != whole.status ||
        plain.content_type != whole.content_type || plain.body != whole.body)
      std::abort();
  }
  return 0;
}
