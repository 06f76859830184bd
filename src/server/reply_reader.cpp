#include "server/reply_reader.h"

#include <algorithm>
#include <limits>

#include "base/bytes.h"
#include "base/text.h"

namespace vestrimo::server {

namespace {

using Stage = ReplyReader::Stage;

// The longest chunk-size line, extensions included.
constexpr std::size_t kMaxChunkLine = 4096;
// The largest length or chunk size the client represents.
constexpr std::uint64_t kMaxLength = std::numeric_limits<std::int64_t>::max();

bool refuse(ReplyReader& reader, std::string fault) {
  reader.stage = Stage::Refused;
  reader.fault = std::move(fault);
  return false;
}

// A character of a token (a field name, a coding, a chunk extension).
bool is_token_char(unsigned char c) {
  return base::is_ascii_alnum(static_cast<char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return is_token_char(c); });
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// A character that may stand in a field value or a reason phrase: a visible
// ASCII character, a byte beyond ASCII, a blank or a TAB; no control
// character (NUL, CR, LF, DEL and the rest).
bool is_text_char(unsigned char c) {
  return (c >= 0x20 && c != 0x7f) || c == '\t';
}

// Calls `element` with each element of a comma-separated field value,
// without the blanks around it; empty elements are passed too. Stops and
// returns false as soon as `element` does.
template <typename Element>
bool each_element(std::string_view value, Element element) {
  for (;;) {
    const std::size_t comma = value.find(',');
    if (!element(base::trim_blanks(value.substr(0, comma)))) return false;
    if (comma == std::string_view::npos) return true;
    value.remove_prefix(comma + 1);
  }
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// The status line: "HTTP/1.<digit> <three digits>", then a blank and a
// reason phrase, which may be empty or left out with its blank.
bool read_status_line(ReplyReader& reader, std::string_view line) {
  const bool shaped = line.size() >= 12 && line.starts_with("HTTP/1.") && base::is_digit(line[7]) &&
                      line[8] == ' ' && line[9] >= '1' && line[9] <= '9' && base::is_digit(line[10]) &&
                      base::is_digit(line[11]) && (line.size() == 12 || line[12] == ' ');
  const bool reason_ok = std::all_of(line.begin() + std::min<std::size_t>(line.size(), 12), line.end(),
                                     [](char c) { return is_text_char(static_cast<unsigned char>(c)); });
  if (!shaped || !reason_ok) return refuse(reader, "a malformed status line");
  reader.http10 = line[7] == '0';
  reader.status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
  reader.content_length.reset();
  reader.content_type.reset();
  reader.transfer_coding.clear();
  reader.has_transfer_encoding = false;
  reader.stage = Stage::Fields;
  return true;
}

// One header or trailer field line, "name: value", split and checked.
struct Field {
  std::string_view name;
  std::string_view value;
};
bool split_field(ReplyReader& reader, std::string_view line, Field& field) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || !is_token(line.substr(0, colon)))
    return refuse(reader, "a malformed header field");
  field.name = line.substr(0, colon);
  field.value = base::trim_blanks(line.substr(colon + 1));
  for (char c : field.value)
    if (!is_text_char(static_cast<unsigned char>(c))) return refuse(reader, "a malformed header field");
  return true;
}

// Content-Length: plain decimal digits; a list of equal values stands for
// one value, but two values that differ make the reply's end a guess.
bool read_content_length(ReplyReader& reader, std::string_view value) {
  return each_element(value, [&](std::string_view element) {
    if (element.empty() || !std::all_of(element.begin(), element.end(), base::is_digit))
      return refuse(reader, "a Content-Length that is not a decimal number: " + quoted(value));
    std::uint64_t length = 0;
    for (char c : element) {
      if (length > (kMaxLength - static_cast<std::uint64_t>(c - '0')) / 10)
        return refuse(reader, "a Content-Length beyond what the client can represent: " + quoted(value));
      length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (reader.content_length && *reader.content_length != length) {
      return refuse(reader, "conflicting Content-Length values (" + std::to_string(*reader.content_length) +
                                " and " + std::to_string(length) + ")");
    }
    reader.content_length = length;
    return true;
  });
}

bool read_field(ReplyReader& reader, std::string_view line) {
  Field field;
  if (!split_field(reader, line, field)) return false;
  if (base::equal_ignoring_ascii_case(field.name, "Content-Length"))
    return read_content_length(reader, field.value);
  if (base::equal_ignoring_ascii_case(field.name, "Transfer-Encoding")) {
    reader.has_transfer_encoding = true;
    if (!reader.transfer_coding.empty()) reader.transfer_coding += ", ";
    reader.transfer_coding += field.value;
    return true;
  }
  if (base::equal_ignoring_ascii_case(field.name, "Content-Encoding")) {
    // The client asks for no content coding; a coded body would be taken
    // for its text.
    return each_element(field.value, [&](std::string_view coding) {
      if (coding.empty() || base::equal_ignoring_ascii_case(coding, "identity")) return true;
      return refuse(reader,
                    "a body in the content coding " + quoted(coding) + ", which the client never asks for");
    });
  }
  if (base::equal_ignoring_ascii_case(field.name, "Content-Type")) {
    if (reader.content_type && *reader.content_type != field.value)
      return refuse(reader, "conflicting Content-Type fields");
    reader.content_type = std::string(field.value);
  }
  return true;
}

// The framing of a final reply, from its header section.
bool start_body(ReplyReader& reader) {
  bool chunked = false;
  if (reader.has_transfer_encoding) {
    if (reader.http10) return refuse(reader, "Transfer-Encoding in an HTTP/1.0 reply");
    if (reader.content_length)
      return refuse(reader,
                    "both Transfer-Encoding and Content-Length, which make the reply's end ambiguous");
    int codings = 0;
    each_element(reader.transfer_coding, [&](std::string_view coding) {
      if (coding.empty()) return true;
      ++codings;
      chunked = base::equal_ignoring_ascii_case(coding, "chunked");
      return true;
    });
    if (codings != 1 || !chunked) {
      return refuse(reader, "the transfer coding " + quoted(reader.transfer_coding) +
                                "; the client reads only chunked");
    }
  }
  if (reader.status == 204 || reader.status == 304) {
    reader.stage = Stage::Done;  // never a body, whatever the fields say
  } else if (chunked) {
    reader.stage = Stage::ChunkSize;
  } else if (reader.content_length) {
    reader.length = reader.remaining = *reader.content_length;
    reader.stage = reader.remaining == 0 ? Stage::Done : Stage::LengthBody;
  } else {
    reader.stage = Stage::CloseBody;
  }
  return true;
}

bool end_of_section(ReplyReader& reader) {
  if (reader.status == 101)
    return refuse(reader, "a switch of protocols (101), which the client never asks for");
  if (reader.status < 200) {  // an interim reply: the final one follows
    reader.stage = Stage::StatusLine;
    return true;
  }
  return start_body(reader);
}

// A chunk extension list, ";name" or ";name=value" each (a value a token or
// a quoted string), blanks allowed around the separators.
bool valid_chunk_extensions(std::string_view text) {
  std::size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < text.size() && is_blank(text[i])) ++i;
  };
  const auto token = [&] {
    const std::size_t start = i;
    while (i < text.size() && is_token_char(static_cast<unsigned char>(text[i]))) ++i;
    return i > start;
  };
  for (;;) {
    skip_blanks();
    if (i == text.size()) return true;
    if (text[i] != ';') return false;
    ++i;
    skip_blanks();
    if (!token()) return false;
    skip_blanks();
    if (i == text.size() || text[i] != '=') continue;
    ++i;
    skip_blanks();
    if (i < text.size() && text[i] == '"') {
      for (++i;; ++i) {
        if (i == text.size()) return false;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"') break;
        if (c == '\\' && ++i == text.size()) return false;
        if (!is_text_char(static_cast<unsigned char>(text[i]))) return false;
      }
      ++i;
    } else if (!token()) {
      return false;
    }
  }
}

bool read_chunk_size(ReplyReader& reader, std::string_view line) {
  std::size_t i = 0;
  std::uint64_t size = 0;
  for (; i < line.size(); ++i) {
    const int digit = base::hex_digit(base::lower_ascii(line[i]));
    if (digit < 0) break;
    if (size > kMaxLength >> 4) return refuse(reader, "a chunk size beyond what the client can represent");
    size = size * 16 + static_cast<std::uint64_t>(digit);
  }
  if (i == 0 || !valid_chunk_extensions(line.substr(i))) return refuse(reader, "a malformed chunk size line");
  reader.remaining = size;
  reader.stage = size == 0 ? Stage::Trailers : Stage::ChunkData;
  return true;
}

// The field line held in `reader.field`, now that the line after it has
// shown that nothing more folds into it: a header field is read, a trailer
// field only checked (trailers are ignored).
bool read_held_field(ReplyReader& reader) {
  if (reader.field.empty()) return true;
  const std::string line = std::move(reader.field);
  reader.field.clear();
  if (reader.stage == Stage::Fields) return read_field(reader, line);
  Field field;
  return split_field(reader, line, field);
}

// A line of a header or trailer section. A field line is held until the
// next line: one that starts with a blank continues it (obsolete line
// folding, which a client must unfold to one blank before reading the
// value). A section's first line cannot continue anything, and one that
// starts with a blank is refused.
bool read_section_line(ReplyReader& reader, std::string_view line) {
  if (!line.empty() && is_blank(line.front())) {
    if (reader.field.empty()) return refuse(reader, "a header field line that starts with a blank");
    while (!reader.field.empty() && is_blank(reader.field.back())) reader.field.pop_back();
    reader.field += ' ';
    reader.field += base::trim_blanks(line);
    return true;
  }
  if (!read_held_field(reader)) return false;
  if (!line.empty()) {
    reader.field = line;
    return true;
  }
  if (reader.stage == Stage::Fields) return end_of_section(reader);
  reader.stage = Stage::Done;
  return true;
}

// A whole line, its CRLF taken off, for the stage that gathered it.
bool read_line(ReplyReader& reader, std::string_view line) {
  switch (reader.stage) {
    case Stage::StatusLine:
      return read_status_line(reader, line);
    case Stage::ChunkSize:
      return read_chunk_size(reader, line);
    default:
      return read_section_line(reader, line);
  }
}

// Gathers the bytes of a line from the front of `bytes`, and reads the line
// once its LF has come. Returns the count of bytes used, or nothing when the
// reply was refused.
std::optional<std::size_t> gather_line(ReplyReader& reader, std::string_view bytes) {
  const bool in_head = reader.stage != Stage::ChunkSize;
  const std::size_t limit =
      in_head ? kMaxHeaderBytes - std::min(reader.head_bytes, kMaxHeaderBytes) : kMaxChunkLine;
  const std::size_t lf = bytes.find('\n');
  const std::size_t taken = lf == std::string_view::npos ? bytes.size() : lf;
  if (reader.line.size() + taken + (lf == std::string_view::npos ? 0 : 1) > limit) {
    refuse(reader, in_head ? "a header section larger than " + std::to_string(kMaxHeaderBytes / 1024) + " KiB"
                           : "a chunk size line longer than " + std::to_string(kMaxChunkLine) + " bytes");
    return std::nullopt;
  }
  reader.line.append(bytes.substr(0, taken));
  if (lf == std::string_view::npos) return taken;
  if (reader.line.empty() || reader.line.back() != '\r') {
    refuse(reader, "a line ended by a bare line feed");
    return std::nullopt;
  }
  reader.line.pop_back();
  if (in_head) reader.head_bytes += reader.line.size() + 2;
  const bool read = read_line(reader, reader.line);
  reader.line.clear();
  if (!read) return std::nullopt;
  return taken + 1;
}

// Takes up to `remaining` body bytes from the front of `bytes`.
std::string_view take_body(ReplyReader& reader, std::string_view bytes) {
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(reader.remaining, bytes.size()));
  reader.remaining -= count;
  return bytes.substr(0, count);
}

}  // namespace

bool read_reply_bytes(ReplyReader& reader, std::string_view bytes, ReplyBytes& found) {
  found = ReplyBytes{};
  while (found.used < bytes.size()) {
    const std::string_view rest = bytes.substr(found.used);
    switch (reader.stage) {
      case Stage::StatusLine:
      case Stage::Fields:
      case Stage::ChunkSize:
      case Stage::Trailers: {
        const bool in_fields = reader.stage == Stage::Fields;
        const std::optional<std::size_t> gathered = gather_line(reader, rest);
        if (!gathered) return false;
        found.used += *gathered;
        if (in_fields && reader.stage != Stage::Fields && reader.stage != Stage::StatusLine) {
          found.head = ReplyHead{reader.status, reader.content_type};
          return true;
        }
        break;
      }
      case Stage::LengthBody:
        found.body = take_body(reader, rest);
        found.used += found.body.size();
        if (reader.remaining == 0) reader.stage = Stage::Done;
        return true;
      case Stage::CloseBody:
        found.body = rest;
        found.used = bytes.size();
        return true;
      case Stage::ChunkData:
        found.body = take_body(reader, rest);
        found.used += found.body.size();
        if (reader.remaining == 0) {
          reader.stage = Stage::ChunkEnd;
          reader.chunk_cr = false;
        }
        return true;
      case Stage::ChunkEnd:
        if (rest.front() != (reader.chunk_cr ? '\n' : '\r'))
          return refuse(reader, "chunk data not followed by CRLF");
        if (reader.chunk_cr) reader.stage = Stage::ChunkSize;
        reader.chunk_cr = true;
        ++found.used;
        break;
      case Stage::Done:
        return refuse(reader, "bytes after the end that the reply's framing states");
      case Stage::Refused:
        return false;
    }
  }
  return reader.stage != Stage::Refused;
}

ReplyEnd finish_reply(ReplyReader& reader, bool clean) {
  switch (reader.stage) {
    case Stage::Done:
      return ReplyEnd::Complete;
    case Stage::Refused:
      return ReplyEnd::Refused;
    case Stage::CloseBody:
      reader.stage = Stage::Done;
      if (clean) return ReplyEnd::Complete;
      reader.fault =
          "the connection was closed without a TLS close notify, so the body, which ends at the close, may "
          "be "
          "cut short";
      return ReplyEnd::UncleanClose;
    case Stage::StatusLine:
    case Stage::Fields:
      refuse(reader, "the connection was closed before the reply's headers were complete");
      return ReplyEnd::Refused;
    case Stage::LengthBody:
      refuse(reader, "the connection was closed after " + std::to_string(reader.length - reader.remaining) +
                         " of the " + std::to_string(reader.length) + " bytes of the body");
      return ReplyEnd::Refused;
    default:
      refuse(reader, "the connection was closed inside the chunked body");
      return ReplyEnd::Refused;
  }
}

bool reply_complete(const ReplyReader& reader) {
  return reader.stage == Stage::Done;
}

}  // namespace vestrimo::server
