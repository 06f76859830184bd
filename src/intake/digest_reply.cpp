#include "intake/digest_reply.h"

#include <cstring>
#include <string>

#include "intake/digest.h"
#include "server/json_reader.h"

namespace vestrimo::intake {
namespace {

// Where the plain "hashes" array lies in the reply text.
struct PlainArray {
  std::size_t open = 0;   // offset of "["
  std::size_t close = 0;  // offset of "]"
  std::size_t count = 0;  // number of texts in it
};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A walk over the reply text that finds the top-level "hashes" member. It
// only has to tell where values begin and end; the JSON reader checks
// everything but the plain array afterwards. Every `false` means "not the
// plain form": the caller then reads the text the general way.
struct Scan {
  std::string_view text;
  std::size_t pos = 0;

  bool at_end() const { return pos >= text.size(); }
  void skip_blanks() {
    while (!at_end() && is_blank(text[pos])) ++pos;
  }
  bool take(char c) {
    if (at_end() || text[pos] != c) return false;
    ++pos;
    return true;
  }

  // A string whose opening quotation mark is at `pos`; sets `escaped` when
  // it holds a backslash.
  bool skip_string(bool& escaped) {
    ++pos;
    while (!at_end()) {
      char c = text[pos++];
      if (c == '"') return true;
      if (c == '\\') {
        escaped = true;
        ++pos;
      }
    }
    return false;
  }

  // Any value: strings, nested containers, or a scalar up to its delimiter.
  bool skip_value() {
    if (at_end()) return false;
    bool escaped = false;
    if (text[pos] == '"') return skip_string(escaped);
    if (text[pos] == '{' || text[pos] == '[') {
      std::size_t depth = 0;
      while (!at_end()) {
        char c = text[pos];
        if (c == '"') {
          if (!skip_string(escaped)) return false;
          continue;
        }
        ++pos;
        if (c == '{' || c == '[') ++depth;
        if ((c == '}' || c == ']') && --depth == 0) return true;
      }
      return false;
    }
    std::size_t start = pos;
    while (!at_end() && !is_blank(text[pos]) && text[pos] != ',' && text[pos] != '}' && text[pos] != ']')
      ++pos;
    return pos > start;
  }

  // The plain array: texts of printable ASCII without backslashes,
  // separated by commas, blanks allowed around them.
  bool plain_array(PlainArray& array) {
    array.open = pos++;
    skip_blanks();
    if (take(']')) {
      array.close = pos - 1;
      return true;
    }
    while (true) {
      if (!take('"')) return false;
      while (!at_end() && text[pos] != '"') {
        unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c < 0x20 || c > 0x7E || c == '\\') return false;
        ++pos;
      }
      if (!take('"')) return false;
      ++array.count;
      skip_blanks();
      if (take(']')) {
        array.close = pos - 1;
        return true;
      }
      if (!take(',')) return false;
      skip_blanks();
    }
  }

  // The top-level object, with exactly one "hashes" member whose value is a
  // plain array, and no escaped member names (an escaped name might also
  // spell "hashes").
  bool reply(PlainArray& array) {
    bool found = false;
    skip_blanks();
    if (!take('{')) return false;
    skip_blanks();
    if (take('}')) return false;
    while (true) {
      if (at_end() || text[pos] != '"') return false;
      std::size_t name_start = pos + 1;
      bool escaped = false;
      if (!skip_string(escaped) || escaped) return false;
      std::string_view name = text.substr(name_start, pos - 1 - name_start);
      skip_blanks();
      if (!take(':')) return false;
      skip_blanks();
      if (name == "hashes") {
        if (found || at_end() || text[pos] != '[' || !plain_array(array)) return false;
        found = true;
      } else if (!skip_value()) {
        return false;
      }
      skip_blanks();
      if (take('}')) break;
      if (!take(',')) return false;
      skip_blanks();
    }
    skip_blanks();
    return found && at_end();
  }
};

// Inserts the digests among the plain array's texts. They are read a batch
// ahead of their insertion, with their slots prefetched, so that the cache
// misses of a large table overlap instead of coming one after another.
void insert_plain(std::string_view text, const PlainArray& array, DigestSet& set) {
  constexpr std::size_t kBatch = 16;
  Digest batch[kBatch];
  std::size_t batched = 0;
  std::size_t pos = array.open + 1;
  for (std::size_t i = 0; i < array.count; ++i) {
    std::size_t open = text.find('"', pos);
    std::size_t close = text.find('"', open + 1);
    if (std::optional<Digest> digest = parse_hex_digest(text.substr(open + 1, close - open - 1))) {
      prefetch(set, *digest);
      batch[batched++] = *digest;
    }
    if (batched == kBatch || (i + 1 == array.count && batched > 0)) {
      for (std::size_t b = 0; b < batched; ++b) insert(set, batch[b]);
      batched = 0;
    }
    pos = close + 1;
  }
}

}  // namespace

DigestSet known_digests(const server::JsonArray& hashes) {
  DigestSet set = make_digest_set(hashes.size());
  for (const server::Json& hash : hashes) {
    if (!hash.is_string()) continue;
    if (std::optional<Digest> digest = parse_hex_digest(hash.as_string())) insert(set, *digest);
  }
  return set;
}

DigestReply read_digest_reply(std::string_view text, std::string_view what) {
  DigestReply result;
  Scan scan{text};
  PlainArray array;
  if (!scan.reply(array)) {
    result.reply = server::read_json_or_fail(text, what);
    return result;
  }
  // The text without the array's content: "hashes": [] in its place. The
  // reader checks all of it; the content was checked by the scan.
  std::string rest;
  rest.reserve(text.size() - (array.close - array.open - 1));
  rest.append(text.substr(0, array.open + 1));
  rest.append(text.substr(array.close));
  server::JsonFault fault;
  if (!server::read_json(rest, result.reply, fault)) {
    // Refused: let the reader report on the text as the server sent it.
    result.reply = server::read_json_or_fail(text, what);
    return result;
  }
  result.lifted = array.count;
  result.known = make_digest_set(array.count);
  insert_plain(text, array, result.known);
  return result;
}

}  // namespace vestrimo::intake
