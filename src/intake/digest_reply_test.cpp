#include "intake/digest_reply.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "intake/digest.h"
#include "json/reader.h"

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

// The reply text received in two pieces, split at `split`.
DigestReply read_in_pieces(std::string_view text, std::size_t split, std::string_view what) {
  DigestReceiver receiver;
  receiver.source = what;
  receiver.text(text.substr(0, split));
  receiver.text(text.substr(split));
  receiver.end(server::ReplyEnd::Complete);
  return std::move(receiver.result);
}

// Wherever the pieces split, the outcome must be what the JSON reader makes
// of the text: the same reply, and the digests of its "hashes" array.
void expect_same_as_reader(const std::string& text, bool lifted) {
  json::Json general;
  json::Fault fault;
  ASSERT_TRUE(json::read_json(text, general, fault)) << text;
  for (std::size_t split = 0; split <= text.size(); ++split) {
    DigestReply read = read_in_pieces(text, split, "reply");
    ASSERT_EQ(read.lifted.has_value(), lifted) << text;
    if (!read.lifted) {
      EXPECT_EQ(read.reply, general) << text;
      continue;
    }
    json::Json hashes = *json::find(general.as_object(), "hashes");
    ASSERT_TRUE(hashes.is_array()) << text;
    EXPECT_EQ(*read.lifted, hashes.as_array().size()) << text;
    std::size_t digests = 0;
    for (const json::Json& hash : hashes.as_array()) {
      const std::optional<Digest> digest =
          hash.is_string() ? parse_hex_digest(hash.as_string()) : std::nullopt;
      if (!digest) continue;
      ++digests;
      EXPECT_TRUE(contains(read.known, *digest)) << text << " split at " << split;
    }
    EXPECT_LE(read.known.size, digests) << text;  // nothing else, repeats counted once
    json::Json emptied = general;
    *json::find(emptied.as_object(), "hashes") = json::Json(json::JsonArray{});
    EXPECT_EQ(read.reply, emptied) << text << " split at " << split;
  }
}

TEST(DigestReply, LiftsTheHashesArrayAndAgreesWithTheReader) {
  const std::pair<const char*, bool> kCases[] = {
      {R"({"success": true, "hashes": ["D1", "D2"], "named_pipe": "/p"})", true},
      {" \r\n{\"hashes\" :\t[ \"D1\" ,\"D2\"\n] ,\"success\":1}\n ", true},
      {R"({"hashes": []})", true},
      {R"({"hashes": ["D1", "not a digest", "", "D1"], "n": -Infinity, "x": {"hashes": [1]}})", true},
      {R"({"error": "\"hashes\": [\"D1\"]", "hashes": ["D2"], "list": [[{}], "]"]})", true},
      {R"({"hashes": ["a\u0062", "\u0044\u0031"]})", true},  // escapes inside the array
      {R"({"hashes": ["D1"], "hashes": ["D2"]})", true},     // a repeated member: the last counts
      {R"({"hash\u0065s": ["D1"], "hashes": ["D2"]})", true},
      {R"({"hashes": ["é"]})", true},
      {R"({"hashes": [1, "D1", {"a": ["D2"]}, ["D2"]]})", true},
      {R"({"hashes": "D1"})", false},
      {R"({"hashes": ["D1"], "hashes": "D2"})", false},  // the last value is no array
      {R"({"hashes": ["D1"], "hashes": null})", false},
      {R"({"x": {"hashes": ["D1"]}})", false},
      {R"([{"hashes": ["D1"]}])", false},
      {R"({})", false},
  };
  for (auto [text, lifted] : kCases) expect_same_as_reader(fill(text), lifted);
}

TEST(DigestReply, RefusesWhatTheReaderRefuses) {
  const char* kRefused[] = {
      R"({"hashes": ["D1",]})",
      R"({"hashes": ["D1"], "x": tru})",
      R"({"hashes": ["D1"]} x)",
      "{\"hashes\": [\"a\tb\"]}",
      R"({"hashes": ["D1")",
      R"({"hashes": ["D1"], })",
      R"({"hashes": ["D1"] "x": 1})",
      "",
      "{\"hashes\": [\n\"D1\",\n\"D2\", \"\xC3\xA9\" x]}",
  };
  for (const char* text : kRefused) {
    const std::string filled = fill(text);
    json::Json value;
    json::Fault fault;
    ASSERT_FALSE(json::read_json(filled, value, fault)) << filled;
    // The reader's own diagnostic, wherever the pieces split.
    for (std::size_t split = 0; split <= filled.size(); ++split) {
      try {
        read_in_pieces(filled, split, "reply from here");
        ADD_FAILURE() << "accepted " << filled;
      } catch (const base::Failure& failure) {
        EXPECT_EQ(failure.what(), "reply from here: " + json::describe(fault)) << filled;
      }
    }
  }
}

// Replies long enough that their digests go into the set a chunk at a time
// on the helper thread (chunks of 8,192 here), received in small pieces.
TEST(DigestReply, LongDigestListsGoIntoTheSetWhileTheReplyArrives) {
  struct Case {
    std::size_t first;                // digests of the first "hashes" array
    std::optional<std::size_t> last;  // of a repeated member, which counts
    const char* tail;                 // after the arrays
    bool refused;
  };
  const Case kCases[] = {
      {20000, std::nullopt, "}", false},
      {8192, std::nullopt, "}", false},  // exactly one chunk
      {30000, 10000, "}", false},        // the first set is dropped while being filled
      {30000, 3, "}", false},
      {30000, std::nullopt, ", \"x\": tru}", true},  // nothing is known from a refused reply
  };
  auto digest_of = [](std::size_t array, std::size_t i) {
    return to_hex(sha256(std::to_string(array) + "/" + std::to_string(i)));
  };
  auto array_of = [&](std::size_t array, std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += (i ? ",\"" : "\"") + digest_of(array, i) + "\"";
    return text + "]";
  };
  for (const Case& c : kCases) {
    std::string text = R"({"success": true, "hashes": )" + array_of(1, c.first);
    if (c.last) text += R"(, "hashes": )" + array_of(2, *c.last);
    text += c.tail;
    const std::string what = std::to_string(c.first) + " then " + std::to_string(c.last.value_or(0));
    DigestReceiver receiver;
    receiver.chunk = 8192;
    for (std::size_t at = 0; at < text.size(); at += 1000) receiver.text(text.substr(at, 1000));
    if (c.refused) {
      EXPECT_THROW(receiver.end(server::ReplyEnd::Complete), base::Failure) << what;
      continue;
    }
    receiver.end(server::ReplyEnd::Complete);
    const DigestReply read = std::move(receiver.result);
    const std::size_t array = c.last ? 2 : 1;
    const std::size_t count = c.last.value_or(c.first);
    ASSERT_EQ(read.lifted, count) << what;
    EXPECT_EQ(read.known.size, count) << what;
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_TRUE(contains(read.known, *parse_hex_digest(digest_of(array, i)))) << what << ": " << i;
    }
    if (c.last) {
      EXPECT_FALSE(contains(read.known, *parse_hex_digest(digest_of(1, 0)))) << what;
    }
  }
}

}  // namespace
}  // namespace vestrimo::intake
