// Charset handling of reply bodies.
#include "server/charset.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/failure.h"
#include "base/text.h"
#include "base/utf8.h"

namespace vestrimo::server {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

// Appends the text of `bytes`, each ill-formed sequence (its longest
// well-formed beginning) replaced by U+FFFD; returns where a sequence cut by
// the end starts (the end itself when none is), unless `last`.
const char* append_utf8_text(std::string& out, const char* begin, const char* end, bool last) {
  const auto* p = reinterpret_cast<const unsigned char*>(begin);
  const auto* stop = reinterpret_cast<const unsigned char*>(end);
  while (p < stop) {
    // A positive result is the size of a well-formed sequence. Otherwise its negation is the
    // number of bytes that one U+FFFD replaces. If those bytes reach the end and more input may
    // follow, as with E2 82, they are left for the caller to hold.
    const int length = base::utf8_sequence_length(p, stop);
    if (length > 0) {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
      p += length;
    } else if (!last && p - length == stop) {
      break;  // cut by the end: the next piece may complete it
    } else {
      base::append_utf8(out, kReplacement);
      p += -length;
    }
  }
  return reinterpret_cast<const char*>(p);
}

std::string decode_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // With `last` true the input is consumed to its end, so the returned position carries no news
  // and is dropped.
  append_utf8_text(out, bytes.data(), bytes.data() + bytes.size(), true);
  return out;
}

std::string decode_latin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Each ISO-8859-1 byte is its own code point: E9 becomes U+00E9, written as C3 A9. The cast
  // matters where char is signed, since E9 would otherwise be negative.
  for (char c : bytes) base::append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string decode_ascii(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    base::append_utf8(out, byte < 0x80 ? byte : kReplacement);
  }
  return out;
}

// windows-1252: ISO-8859-1 except for 0x80..0x9F; the five unassigned bytes
// there become U+FFFD.
std::string decode_windows1252(std::string_view bytes) {
  static constexpr std::array<std::uint16_t, 32> kHigh = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // The range test keeps the index within the 32 entries: 0x80 reads entry 0 and 0x9F entry 31.
    base::append_utf8(out, byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte);
  }
  return out;
}

bool is_one_of(const std::string& name, std::initializer_list<std::string_view> names) {
  for (std::string_view candidate : names) {
    if (name == candidate) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> charset_parameter(std::string_view content_type) {
  std::size_t semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    std::string_view rest = content_type.substr(semicolon + 1);
    const std::size_t next = rest.find(';');
    std::string_view parameter = base::trim_blanks(rest.substr(0, next));
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos &&
        base::lower_ascii(base::trim_blanks(parameter.substr(0, equals))) == "charset") {
      std::string_view value = base::trim_blanks(parameter.substr(equals + 1));
      // A lone quote is both front and back of the value, so the size test keeps it from being
      // taken for a pair.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return std::string(value);
    }
    // `next` counts from the start of `rest`, so it is shifted back to a position in the whole
    // value. In "text/plain; format=x; charset=y" the first semicolon is at 10 and `next` is 9,
    // which gives 20.
    semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
  }
  return std::nullopt;
}

std::string media_type(std::string_view content_type) {
  return base::lower_ascii(base::trim_blanks(content_type.substr(0, content_type.find(';'))));
}

// start_body_text picks the piecewise path by this test, so its names must match the UTF-8 names
// in decode_to_utf8. A name added only here would be decoded in one path and refused in the other.
bool names_utf8(std::string_view charset) {
  return is_one_of(base::lower_ascii(base::trim_blanks(charset)), {"utf-8", "utf8"});
}

std::string decode_to_utf8(std::string_view bytes, std::string_view charset) {
  const std::string name = base::lower_ascii(base::trim_blanks(charset));
  if (is_one_of(name, {"utf-8", "utf8"})) return decode_utf8(bytes);
  if (is_one_of(name, {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1", "cp819", "ibm819",
                       "iso-ir-100", "csisolatin1"})) {
    return decode_latin1(bytes);
  }
  if (is_one_of(name,
                {"us-ascii", "ascii", "us", "iso646-us", "ansi_x3.4-1968", "cp367", "ibm367", "csascii"})) {
    return decode_ascii(bytes);
  }
  if (is_one_of(name, {"windows-1252", "cp1252", "x-cp1252"})) return decode_windows1252(bytes);
  base::fail("the server's reply is in the charset \"" + std::string(charset) +
             "\", which this client cannot decode");
}

// Works in three steps, each adding at most one part: the sequence held from before, the
// well-formed run, then the rest with replacements. The run is a view into the caller's bytes, so
// these must outlive the use of the result. For E2 82 followed by AC 41, the first call returns no
// parts and holds two bytes; the second returns the completed character and then "A".
TextParts decode_utf8_piece(Utf8Pieces& pieces, std::string_view bytes, bool last) {
  TextParts text;
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  // A held-back sequence first, completed from the start of this piece.
  if (pieces.held_size > 0) {
    char joined[8];
    std::memcpy(joined, pieces.held, pieces.held_size);
    // A UTF-8 sequence has at most four bytes, so four more are enough to decide the held one, and
    // with at most four held they fit in `joined`.
    const std::size_t taken = std::min<std::size_t>(static_cast<std::size_t>(end - p), 4);
    if (taken > 0)
      std::memcpy(joined + pieces.held_size, p, taken);  // an empty piece may have no bytes at all
    const std::size_t size = pieces.held_size + taken;
    const bool ends_here = last && taken == static_cast<std::size_t>(end - p);
    // Decide the one sequence that starts at the held lead byte.
    pieces.completed.clear();
    const auto* lead = reinterpret_cast<const unsigned char*>(joined);
    const int length = base::utf8_sequence_length(lead, lead + size);
    std::size_t used = 0;  // bytes of `joined` decided
    if (length > 0) {
      pieces.completed.append(joined, static_cast<std::size_t>(length));
      used = static_cast<std::size_t>(length);
    } else if (static_cast<std::size_t>(-length) == size && !ends_here) {
      std::memcpy(pieces.held, joined, size);  // still cut: all of this piece is held
      pieces.held_size = size;
      return text;
    } else {
      base::append_utf8(pieces.completed, kReplacement);
      used = static_cast<std::size_t>(-length);
    }
    // Only bytes beyond the held ones are skipped in this piece. If E2 82 is followed by 41, two
    // bytes are replaced, the skip is 0, and 41 is still read as "A".
    p += used - pieces.held_size;
    pieces.held_size = 0;
    text.parts[text.count++] = pieces.completed;
  }
  // The well-formed run, handed over as it is.
  const char* run_end = end;
  if (const std::optional<std::size_t> bad = base::first_invalid_utf8(std::string_view(p, end - p)))
    run_end = p + *bad;
  if (run_end > p) text.parts[text.count++] = std::string_view(p, static_cast<std::size_t>(run_end - p));
  if (run_end == end) return text;
  // From the first ill-formed byte on, through the scratch text.
  pieces.scratch.clear();
  const char* cut = append_utf8_text(pieces.scratch, run_end, end, last);
  if (!pieces.scratch.empty()) text.parts[text.count++] = pieces.scratch;
  // At most three bytes remain, which fits `held`; with `last` the cut is at the end and nothing
  // is held.
  pieces.held_size = static_cast<std::size_t>(end - cut);
  std::memcpy(pieces.held, cut, pieces.held_size);
  return text;
}

std::string reply_charset(const std::optional<std::string>& content_type) {
  if (!content_type) return "utf-8";
  // The name is passed on unchecked. A charset that cannot be decoded fails only in
  // decode_to_utf8, once the last piece of the body has arrived.
  if (std::optional<std::string> charset = charset_parameter(*content_type)) return *charset;
  return media_type(*content_type).starts_with("text/") ? "iso-8859-1" : "utf-8";
}

// Only the charset choice is set here. A BodyText abandoned halfway through a body would carry its
// held or collected bytes into the next one.
void start_body_text(BodyText& body, const std::optional<std::string>& content_type) {
  body.charset = reply_charset(content_type);
  body.utf8 = names_utf8(body.charset);
}

TextParts body_text_piece(BodyText& body, std::string_view bytes, bool last) {
  if (body.utf8) return decode_utf8_piece(body.pieces, bytes, last);
  body.bytes.append(bytes);
  TextParts text;
  if (!last) return text;
  body.text = decode_to_utf8(body.bytes, body.charset);
  // Swapping with a temporary gives up the buffer, which clear() need not do, so the raw body does
  // not stay in memory beside its text. This must follow the decoding, which reads these bytes.
  std::string().swap(body.bytes);
  text.parts[text.count++] = body.text;
  return text;
}

}  // namespace vestrimo::server
