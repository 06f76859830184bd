#include "server/charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"

namespace vestrimo::server {
namespace {

TEST(CharsetTest, DecodesEachSupportedCharset) {
  struct Case {
    std::string charset;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"utf-8", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"UTF8", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      // Two UTF-8 bytes read as ISO-8859-1 are two characters.
      {"iso-8859-1", "\xC3\xA9", "\xC3\x83\xC2\xA9"},
      {"Latin1", "\xFF", "\xC3\xBF"},
      {"us-ascii", "ok", "ok"},
      {"US-ASCII", "a\xE9", "a\xEF\xBF\xBD"},
      // windows-1252 differs from ISO-8859-1 only in 0x80..0x9F.
      {"windows-1252", "\x80\x93\xE9", "\xE2\x82\xAC\xE2\x80\x9C\xC3\xA9"},
      {"cp1252", "\x81", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_to_utf8(c.bytes, c.charset), c.text) << c.charset;
}

TEST(CharsetTest, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\xC0\xAF", fffd + fffd},             // overlong form
      {"\xED\xA0\x80", fffd + fffd + fffd},  // encoded surrogate
      {"\xE2\x82", fffd},                    // truncated at the end: one for the sequence
      {"\xE2\x82"
       "x",
       fffd + "x"},
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(decode_to_utf8(c.bytes, "utf-8"), c.text);
}

TEST(CharsetTest, UnsupportedCharsetIsAFailure) {
  EXPECT_THROW(decode_to_utf8("abc", "utf-16"), base::Failure);
  EXPECT_THROW(decode_to_utf8("abc", ""), base::Failure);
}

TEST(CharsetTest, NamesOfUtf8) {
  for (const char* name : {"utf-8", "UTF-8", " Utf8\t", "utf8"}) EXPECT_TRUE(names_utf8(name)) << name;
  for (const char* name : {"utf-16", "latin1", "", "utf-8x"}) EXPECT_FALSE(names_utf8(name)) << name;
}

TEST(CharsetTest, ContentTypeParts) {
  struct Case {
    std::string content_type;
    std::optional<std::string> charset;
    std::string media;
  };
  const Case cases[] = {
      {"application/json", std::nullopt, "application/json"},
      {"text/plain; charset=UTF-8", "UTF-8", "text/plain"},
      {"Text/HTML;Charset=\"latin1\"", "latin1", "text/html"},
      {"text/plain; format=flowed; charset=us-ascii", "us-ascii", "text/plain"},
      {"text/plain; format=flowed", std::nullopt, "text/plain"},
      {"text/plain; xcharset=utf-8", std::nullopt, "text/plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(charset_parameter(c.content_type), c.charset) << c.content_type;
    EXPECT_EQ(media_type(c.content_type), c.media) << c.content_type;
  }
}

// UTF-8 decoded piece by piece gives the text of the whole, whatever the
// pieces: split at every point, and one byte at a time.
TEST(CharsetTest, Utf8InPiecesDecodesAsTheWhole) {
  const std::string texts[] = {
      "plain ASCII",
      "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x82\xAC",
      "cut at the end \xE2\x82",
      "\xE2\x82 cut at the start",
      "\xFF\xFE bad bytes \xC0\xAF overlong \xED\xA0\x80 surrogate \xF4\x90\x80\x80 beyond",
      "\xF0\x9F\x98",
      "\xC3",
      "",
  };
  for (const std::string& text : texts) {
    const std::string whole = decode_to_utf8(text, "utf-8");
    auto decoded = [](const std::vector<std::string_view>& bytes) {
      Utf8Pieces pieces;
      std::string out;
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        for (std::string_view part : decode_utf8_piece(pieces, bytes[i], i + 1 == bytes.size())) out += part;
      }
      return out;
    };
    const std::string_view view = text;
    for (std::size_t split = 0; split <= text.size(); ++split) {
      EXPECT_EQ(decoded({view.substr(0, split), view.substr(split)}), whole) << text << " split at " << split;
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < text.size(); ++i) bytes.push_back(view.substr(i, 1));
    bytes.push_back({});
    EXPECT_EQ(decoded(bytes), whole) << text << " byte by byte";
  }
}

TEST(ReplyTextTest, CharsetRules) {
  struct Case {
    std::optional<std::string> content_type;
    std::string body;
    std::string text;
  };
  const Case cases[] = {
      // text/* without a charset is ISO-8859-1: the two bytes of é are two characters.
      {"text/plain", "\xC3\xA9", "\xC3\x83\xC2\xA9"},
      {"TEXT/html", "\xE9", "\xC3\xA9"},
      // The charset parameter wins, whatever the media type.
      {"text/plain; charset=utf-8", "\xC3\xA9", "\xC3\xA9"},
      {"application/json; charset=iso-8859-1", "\xE9", "\xC3\xA9"},
      // Anything else, and no content type at all, is UTF-8.
      {"application/json", "\xC3\xA9", "\xC3\xA9"},
      {std::nullopt, "\xC3\xA9", "\xC3\xA9"},
      {std::nullopt, "", ""},
      // Bytes that break UTF-8 become U+FFFD, also where the body is
      // otherwise taken over as it is.
      {"application/json", "[\"a\xFF\"]", "[\"a\xEF\xBF\xBD\"]"},
      {std::nullopt, "0123456789abcdef\xC3", "0123456789abcdef\xEF\xBF\xBD"},
      {"text/plain; charset=\"UTF8\"", "\xC3\xA9\xED\xA0\x80",
       "\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"text/plain; charset=us-ascii", "\xC3\xA9", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // The body whole, and split at every point, as a reply arrives.
    for (std::size_t split = 0; split <= c.body.size(); ++split) {
      BodyText body;
      start_body_text(body, c.content_type);
      std::string text;
      for (std::string_view part : body_text_piece(body, std::string_view(c.body).substr(0, split), false))
        text += part;
      for (std::string_view part : body_text_piece(body, std::string_view(c.body).substr(split), true))
        text += part;
      EXPECT_EQ(text, c.text) << c.content_type.value_or("(none)") << " split at " << split;
    }
  }
}

}  // namespace
}  // namespace vestrimo::server
