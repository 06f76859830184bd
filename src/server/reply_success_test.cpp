#include "server/reply_success.h"

#include <gtest/gtest.h>

#include <limits>

#include "json/reader.h"

namespace vestrimo::server {
namespace {

TEST(ReplySuccess, TruthyIsTheSuccessRule) {
  struct Case {
    json::Json value;
    bool expected;
  };
  const Case cases[] = {
      {nullptr, false},
      {false, false},
      {true, true},
      {json::json_integer(0), false},
      {json::json_integer(-1), true},
      {json::JsonInteger{"100000000000000000000000"}, true},
      {0.0, false},
      {-0.0, false},
      {0.5, true},
      {std::numeric_limits<double>::quiet_NaN(), true},
      {"", false},
      {"false", true},
      {json::JsonArray{}, false},
      {json::JsonArray{nullptr}, true},
      {json::JsonObject{}, false},
      {json::JsonObject{{"a", nullptr}}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truthy(c.value), c.expected) << "index " << c.value.value.index();
  }
}

TEST(ReplySuccess, OnlyATruthySuccessMemberCounts) {
  struct Case {
    const char* reply;
    bool success;
  };
  const Case cases[] = {
      {R"({"success": true})", true},
      {R"({"success": 1})", true},
      {R"({"success": "no"})", true},
      {R"({"success": [0]})", true},
      {R"({"success": false})", false},
      {R"({"success": null})", false},
      {R"({"success": 0})", false},
      {R"({"success": ""})", false},
      {R"({"success": []})", false},
      {R"({"success": {}})", false},
      {R"({})", false},
      {R"({"ok": true})", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reports_success(json::read_json_or_fail(c.reply, "test").as_object()), c.success) << c.reply;
  }
}

TEST(ReplySuccess, ErrorInTextFormOrTheNumberedFallback) {
  struct Case {
    const char* reply;
    int number;
    const char* message;
  };
  const Case cases[] = {
      {R"({"success": false, "error": "disk full"})", 3, "disk full"},
      {R"({"error": {"code": 7}})", 1, R"({"code": 7})"},
      {R"({"error": null})", 2, "null"},
      {R"({"error": ""})", 2, ""},
      {R"({"success": false})", 1, "No error message given [1]"},
      {R"({})", 2, "No error message given [2]"},
      {R"({"success": 0, "message": "x"})", 3, "No error message given [3]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reported_error(json::read_json_or_fail(c.reply, "test").as_object(),
                             static_cast<CheckedRequest>(c.number)),
              c.message)
        << c.reply;
  }
}

}  // namespace
}  // namespace vestrimo::server
