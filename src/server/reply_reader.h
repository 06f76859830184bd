// The strict reader of one HTTP/1.1 reply, fed the bytes of the connection
// in pieces of any size as they arrive. It takes the framing out of the body
// and refuses whatever would make the reply's end or content a guess: a
// malformed status line or header field, a header section beyond 64 KiB,
// invalid or conflicting lengths, a transfer coding but chunked, a content
// coding but identity, a chunk framing fault, bytes after the reply's end,
// and a connection closed before the framing is complete.
// Nothing is reserved from a length that a reply states: the reader holds
// at most one header line, and body bytes go on as they arrive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vestrimo::server {

// The most bytes of status lines, header fields and trailer fields that one
// reply may hold, interim replies included.
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

// What the final reply's header section says.
struct ReplyHead {
  int status = 0;
  std::optional<std::string> content_type;  // no value: no Content-Type field
};

// A reply on its way in. Start from a default one; the members are the
// reader's own.
struct ReplyReader {
  enum class Stage {
    StatusLine,
    Fields,
    LengthBody,
    CloseBody,
    ChunkSize,
    ChunkData,
    ChunkEnd,
    Trailers,
    Done,
    Refused,
  };
  Stage stage = Stage::StatusLine;
  std::string fault;  // why the reply was refused, once it was

  std::string line;            // the line being gathered, up to its LF
  std::string field;           // a field line held until the next shows whether it folds
  std::size_t head_bytes = 0;  // bytes of header sections and trailers so far
  bool http10 = false;
  int status = 0;
  // The header fields of the section being read.
  std::optional<std::uint64_t> content_length;
  std::optional<std::string> content_type;
  std::string transfer_coding;  // the Transfer-Encoding elements, joined by ","
  bool has_transfer_encoding = false;
  std::uint64_t remaining = 0;  // bytes still due of the body or the chunk
  std::uint64_t length = 0;     // the body's stated length
  bool chunk_cr = false;        // the CR after a chunk's data was seen
};

// What one read_reply_bytes call found at the front of the bytes it was
// given: how many it read, the final reply's head when they completed it,
// and the body bytes among them (the chunk framing taken out; a view into
// the bytes given).
struct ReplyBytes {
  std::size_t used = 0;
  std::optional<ReplyHead> head;
  std::string_view body;
};

// Reads from the front of `bytes`, the next bytes of the connection, and
// stops after the final reply's head or after one run of body bytes, so
// that each comes back before anything that follows it: call again with the
// bytes not `used` yet. Returns true while the reply is acceptable so far;
// false once it is refused, with `reader.fault` saying why (and every later
// call returns false too). Bytes after the reply's end refuse it: a server
// that sends more than its framing says has misstated it.
bool read_reply_bytes(ReplyReader& reader, std::string_view bytes, ReplyBytes& found);

// How a reply stands once the connection has ended.
enum class ReplyEnd {
  Complete,      // its framing ended, or its body ran to a close with a TLS close notify
  UncleanClose,  // its body runs to the close, which came without a TLS close notify:
                 // the body may have been cut short, and only one that proves its
                 // own end may be taken (`reader.fault` says so, for the others)
  Refused,       // refused or cut short: `reader.fault` says why
};

// The connection has ended; `clean` when the server ended it with a TLS
// close notify. Says whether the reply is complete (ReplyEnd).
ReplyEnd finish_reply(ReplyReader& reader, bool clean);

// Whether the reply has come to the end that its framing states.
bool reply_complete(const ReplyReader& reader);

}  // namespace vestrimo::server
