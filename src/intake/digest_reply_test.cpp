#include "intake/digest_reply.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "intake/digest.h"
#include "server/json_reader.h"

namespace vestrimo::intake {
namespace {

const std::string kD1 = to_hex(sha256("one"));
const std::string kD2 = to_hex(sha256("two"));

std::string fill(std::string text) {
  for (auto [mark, digest] : {std::pair{"D1", kD1}, std::pair{"D2", kD2}}) {
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 2, digest);
  }
  return text;
}

// Whatever the path taken, the outcome must be what the JSON reader makes of
// the text: the same reply, and the digests of its "hashes" array.
void expect_same_as_reader(const std::string& text, bool lifted) {
  server::Json general;
  server::JsonFault fault;
  ASSERT_TRUE(server::read_json(text, general, fault)) << text;
  DigestReply read = read_digest_reply(text, "reply");
  EXPECT_EQ(read.lifted.has_value(), lifted) << text;
  if (!read.lifted) {
    EXPECT_EQ(read.reply, general) << text;
    return;
  }
  server::Json* hashes = server::find(general.as_object(), "hashes");
  ASSERT_TRUE(hashes && hashes->is_array()) << text;
  EXPECT_EQ(*read.lifted, hashes->as_array().size()) << text;
  DigestSet expected = known_digests(hashes->as_array());
  EXPECT_EQ(read.known.size, expected.size) << text;
  for (const server::Json& hash : hashes->as_array()) {
    if (std::optional<Digest> digest = parse_hex_digest(hash.as_string())) {
      EXPECT_TRUE(contains(read.known, *digest)) << text;
    }
  }
  *hashes = server::Json(server::JsonArray{});  // the reply keeps an empty array in its place
  EXPECT_EQ(read.reply, general) << text;
}

TEST(DigestReply, ReadsThePlainFormDirectlyAndAgreesWithTheReader) {
  const std::pair<const char*, bool> kCases[] = {
      {R"({"success": true, "hashes": ["D1", "D2"], "named_pipe": "/p"})", true},
      {" \r\n{\"hashes\" :\t[ \"D1\" ,\"D2\"\n] ,\"success\":1}\n ", true},
      {R"({"hashes": []})", true},
      {R"({"hashes": ["D1", "not a digest", "", "D1"], "n": -Infinity, "x": {"hashes": [1]}})", true},
      {R"({"error": "\"hashes\": [\"D1\"]", "hashes": ["D2"], "list": [[{}], "]"]})", true},
      // Other forms go to the reader as a whole.
      {R"({"hashes": ["a\u0062"]})", false},               // an escape inside the array
      {R"({"hashes": ["D1"], "hashes": ["D2"]})", false},  // a repeated member: the last counts
      {R"({"hash\u0065s": ["D1"], "hashes": ["D2"]})", false},
      {R"({"hashes": ["é"]})", false},
      {R"({"hashes": "D1"})", false},
      {R"({"hashes": [1, "D1"]})", false},
      {R"({"x": {"hashes": ["D1"]}})", false},
      {R"([{"hashes": ["D1"]}])", false},
      {R"({})", false},
  };
  for (auto [text, lifted] : kCases) expect_same_as_reader(fill(text), lifted);
}

TEST(DigestReply, RefusesWhatTheReaderRefuses) {
  const char* kRefused[] = {
      R"({"hashes": ["D1",]})",       R"({"hashes": ["D1"], "x": tru})",
      R"({"hashes": ["D1"]} x)",      "{\"hashes\": [\"a\tb\"]}",
      R"({"hashes": ["D1")",          R"({"hashes": ["D1"], })",
      R"({"hashes": ["D1"] "x": 1})", "",
  };
  for (const char* text : kRefused) {
    std::string filled = fill(text);
    try {
      read_digest_reply(filled, "reply from here");
      ADD_FAILURE() << "accepted " << filled;
    } catch (const base::Failure& failure) {
      EXPECT_EQ(std::string(failure.what()).rfind("reply from here", 0), 0u) << failure.what();
    }
  }
}

}  // namespace
}  // namespace vestrimo::intake
