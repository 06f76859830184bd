// Turning reply bytes into UTF-8 text, by the charset a reply names.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vestrimo::server {

// The charset parameter of a Content-Type value ("text/plain; charset=UTF-8"
// gives "UTF-8"), unquoted, or nothing when the value names none.
std::optional<std::string> charset_parameter(std::string_view content_type);

// The media type of a Content-Type value in lower case, without parameters
// ("Text/HTML; charset=x" gives "text/html").
std::string media_type(std::string_view content_type);

// Decodes `bytes` in `charset` (UTF-8, ISO-8859-1, US-ASCII or windows-1252
// under their usual names, any case) into UTF-8. Bytes that are not valid in
// the charset become U+FFFD, so a reply is always shown, never cut short. A
// charset outside these is an unexpected failure: guessing would print
// garbled text as if it were the server's answer.
std::string decode_to_utf8(std::string_view bytes, std::string_view charset);

// Whether `charset` names UTF-8 under one of the names decode_to_utf8
// accepts for it, so that a caller can keep well-formed bytes as they are.
bool names_utf8(std::string_view charset);

// The text of some bytes of a body, in up to three parts, in order. The
// views stay valid until the next call on the same decoder.
struct TextParts {
  std::array<std::string_view, 3> parts;
  std::size_t count = 0;
  const std::string_view* begin() const { return parts.data(); }
  const std::string_view* end() const { return parts.data() + count; }
};

// UTF-8 bytes decoded as they arrive, piece by piece, to the same text that
// decode_to_utf8(bytes, "utf-8") gives for all of them: a sequence that a
// piece's end cuts is held back until the next piece decides it.
struct Utf8Pieces {
  unsigned char held[4];
  std::size_t held_size = 0;
  std::string completed;  // the text of a held-back sequence, once decided
  std::string scratch;    // the text of a piece's bytes from the first to replace
};

// The text of `bytes` (a well-formed piece as it is, without a copy). With
// `last`, nothing follows: bytes still held back are decoded too.
TextParts decode_utf8_piece(Utf8Pieces& pieces, std::string_view bytes, bool last);

// The charset a reply body is decoded by: the charset parameter of its
// content type when it names one; ISO-8859-1 for a textual type (text/...)
// without one; otherwise UTF-8.
std::string reply_charset(const std::optional<std::string>& content_type);

// A reply body turned into its text piece by piece, as a reply is
// received: start_body_text once the content type is known, then
// body_text_piece for each piece of bytes, the last one flagged. A body
// that is to be UTF-8 comes piece by piece as it arrives (bytes that break
// UTF-8 become U+FFFD); a body in another charset comes in one piece once
// it is complete.
struct BodyText {
  std::string charset;
  bool utf8 = true;
  Utf8Pieces pieces;
  std::string bytes;  // a body in another charset, until it is complete
  std::string text;   // its text, then
};
void start_body_text(BodyText& body, const std::optional<std::string>& content_type);
TextParts body_text_piece(BodyText& body, std::string_view bytes, bool last);

}  // namespace vestrimo::server
