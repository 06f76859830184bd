#include "server/document.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "json/printer.h"
#include "json/reader.h"

namespace vestrimo::server {
namespace {

// The printed form of the normalised document that `raw` gives.
std::string forwarded(const std::string& raw) {
  return json::to_printed(parse_document(raw, base::Options{}).json);
}

TEST(DocumentTest, LabelNamesBecomeCodes) {
  struct Case {
    std::string raw;
    std::string sent;
  };
  const Case cases[] = {
      // "label": replaced in place; unknown names become null; null stays.
      {R"({"z": 1, "label": "error", "a": 2})", R"({"z": 1, "label": 3, "a": 2})"},
      {R"({"label": "Info"})", R"({"label": null})"},
      {R"({"label": null})", R"({"label": null})"},
      {R"({"label": "NEUTRAL "})", R"({"label": null})"},
      {R"({"_meta": {"auth": "k"}, "label": "error"})", R"({"label": 3})"},
      // "relabels": unknown names (BAD included) are dropped.
      {R"({"relabels": {"17": "warning", "18": "nope", "19": "bad"}})", R"({"relabels": {"17": 2}})"},
      {R"({"relabels": {}})", R"({"relabels": {}})"},
      // "entries": only a known, non-null "relabel" changes.
      {R"({"entries": [{"relabel": "Critical"}, {"relabel": "x", "id": 1}, {"relabel": null}, {"id": 4}]})",
       R"({"entries": [{"relabel": 4}, {"relabel": "x", "id": 1}, {"relabel": null}, {"id": 4}]})"},
      // "filters": "label" in its place, other members kept in order.
      {R"({"filters": [{"label": "neutral", "regex": "a"}, {"label": "huh"}]})",
       R"({"filters": [{"label": 1, "regex": "a"}, {"label": "huh"}]})"},
      // "labels": expanded as a selection.
      {R"({"labels": ["error", "critical"]})", R"({"labels": [3, 4]})"},
      {R"({"labels": ["^warning", "^error"]})", R"({"labels": [0, 1, 4]})"},
      {R"({"labels": []})", R"({"labels": []})"},
      // Members of another shape than the one named are left alone.
      {R"({"labels": "error", "relabels": ["error"], "entries": {"relabel": "error"}, "filters": "x"})",
       R"({"labels": "error", "relabels": ["error"], "entries": {"relabel": "error"}, "filters": "x"})"},
      // Nothing nested elsewhere is touched.
      {R"({"report": {"label": "error", "labels": ["error"]}, "x": {"label": "error"}})",
       R"({"report": {"label": "error", "labels": ["error"]}, "x": {"label": "error"}})"},
      {R"({})", R"({})"},
  };
  for (const Case& c : cases) EXPECT_EQ(forwarded(c.raw), c.sent) << c.raw;
}

TEST(DocumentTest, MetaIsTakenOut) {
  const Document document = parse_document(R"({"a": 1, "_meta": {"auth": "k", "cert": null}, "b": 2})", {});
  EXPECT_EQ(json::to_printed(document.json), R"({"a": 1, "b": 2})");
  EXPECT_EQ(json::to_printed(document.meta), R"({"auth": "k", "cert": null})");
  EXPECT_EQ(json::to_printed(parse_document("{}", {}).meta), "{}");
}

TEST(DocumentTest, WrongShapesAreFailures) {
  const char* cases[] = {
      "[1, 2]",
      "\"text\"",
      "null",
      R"({"_meta": null})",
      R"({"_meta": "k"})",
      R"({"_meta": []})",
      R"({"label": 3})",
      R"({"label": true})",
      R"({"label": ["error"]})",
      R"({"labels": ["error", 3]})",
      R"({"labels": [null]})",
      R"({"labels": ["^info"]})",
      R"({"labels": ["error", "^"]})",
      R"({"relabels": {"1": null}})",
      R"({"relabels": {"1": 2}})",
      R"({"entries": [{"relabel": "error"}, 5]})",
      R"({"entries": [{"relabel": 3}]})",
      R"({"filters": [{"label": {}}]})",
      R"({"filters": [null]})",
  };
  for (const char* raw : cases) EXPECT_THROW(parse_document(raw, {}), base::Failure) << raw;
}

// The parse error report that `raw` gives, read back from its printed form.
json::JsonObject parse_error_report(const std::string& raw, bool debug) {
  base::Options args;
  args.debug = debug;
  try {
    parse_document(raw, args);
  } catch (const base::Quit& quit) {
    EXPECT_EQ(quit.status, 1);
    EXPECT_EQ(quit.message.find('\n'), std::string::npos) << "the report is one line";
    json::Json report;
    json::Fault fault;
    EXPECT_TRUE(json::read_json(quit.message, report, fault)) << quit.message;
    EXPECT_TRUE(report.is_object());
    return report.is_object() ? report.as_object() : json::JsonObject{};
  }
  ADD_FAILURE() << "no parse error report for " << raw;
  return {};
}

TEST(DocumentTest, ParseErrorReport) {
  struct Case {
    std::string raw;
    std::string message;
  };
  const Case cases[] = {
      {"", "Expecting value: line 1 column 1 (char 0)"},
      {"\xEF\xBB\xBF{}", "Unexpected UTF-8 byte order mark: line 1 column 1 (char 0)"},
      {R"({"a": 1,})", "Expecting property name enclosed in double quotes: line 1 column 9 (char 8)"},
      // Offsets count characters, not bytes.
      {"[\"\xC3\xA9\xC3\xA9\", x]", "Expecting value: line 1 column 8 (char 7)"},
  };
  for (const Case& c : cases) {
    for (bool debug : {false, true}) {
      json::JsonObject report = parse_error_report(c.raw, debug);
      std::vector<std::string> names;
      for (const json::JsonMember& member : report) names.push_back(member.name);
      std::vector<std::string> expected_names = {"error", "message", "stack"};
      if (debug) expected_names.push_back("sent");
      EXPECT_EQ(names, expected_names) << c.raw;
      if (names != expected_names) continue;
      EXPECT_EQ(text_form(report[0].value), "Invalid JSON sent");
      EXPECT_EQ(text_form(report[1].value), c.message) << c.raw;
      const std::string& stack = report[2].value.as_string();
      EXPECT_TRUE(stack.ends_with("\n" + c.message + "\n")) << stack;
      if (debug) {
        EXPECT_EQ(report[3].value, json::Json(c.raw));
      }
    }
  }
}

// Without --debug the report quotes nothing of the document, which may carry
// the credential.
TEST(DocumentTest, ParseErrorReportQuotesNoCredential) {
  const std::string raw = R"({"_meta": {"auth": "sekrit"}, x})";
  const json::JsonObject report = parse_error_report(raw, false);
  for (const json::JsonMember& member : report) {
    EXPECT_EQ(text_form(member.value).find("sekrit"), std::string::npos) << member.name;
  }
}

TEST(RedactCredentials, BlanksEveryAuthTextAndNothingElse) {
  struct Case {
    std::string raw;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"_meta": {"auth": "s3cret"}, "x": 1)", R"({"_meta": {"auth": "[redacted]"}, "x": 1)"},
      {R"({"_meta":{"auth" :  "a\"b\\"},)", R"({"_meta":{"auth" :  "[redacted]"},)"},
      {R"({"_meta": {"auth": "unterminated)", R"({"_meta": {"auth": "[redacted])"},
      {R"({"auth": null, "label": "auth"})", R"({"auth": null, "label": "auth"})"},
      {R"({"auth": "a", "b": {"auth": "c"})", R"({"auth": "[redacted]", "b": {"auth": "[redacted]"})"},
      {"", ""},
      // The name counts as it reads, in any spelling the reader takes.
      {R"({"_meta": {"\u0061uth": "secret"}, "x": })", R"({"_meta": {"\u0061uth": "[redacted]"}, "x": })"},
      {R"({"au\u0074h":"s", "\u0061\u0075\u0074\u0068" : "t"})",
       R"({"au\u0074h":"[redacted]", "\u0061\u0075\u0074\u0068" : "[redacted]"})"},
      // ...and only as it reads: other names, escaped quotes and look-alikes stay.
      {R"({"\u0041uth": "a", "auth\u0000": "b", "x": "\"auth\": \"c\""})",
       R"({"\u0041uth": "a", "auth\u0000": "b", "x": "\"auth\": \"c\""})"},
      {R"({"\uZZZZauth": "a"})", R"({"\uZZZZauth": "a"})"},
      {R"({"auth": ")", R"({"auth": "[redacted])"},
      {R"({"auth": "s\")", R"({"auth": "[redacted])"},
      // A value that is no string goes whole, up to the next ',' or '}' or
      // the end: a number, a key typed without quotes, a literal, a list.
      {R"({"_meta": {"auth": 12345}, "x": 1)", R"({"_meta": {"auth": [redacted]}, "x": 1)"},
      {R"({"_meta": {"auth": s3cr3t-key, "cert": "c"})", R"({"_meta": {"auth": [redacted], "cert": "c"})"},
      {R"({"_meta": {"auth": true )", R"({"_meta": {"auth": [redacted] )"},
      {R"({"auth": s3cr3t "key"}, "x": 1)", R"({"auth": [redacted]}, "x": 1)"},
      {R"({"auth": ["k1", "k2,k3"], "x": 1})", R"({"auth": [redacted], "x": 1})"},
      {R"({"auth": {"a": "k1", "b": "k2"}})", R"({"auth": [redacted]})"},
      {R"({"auth": [{"k": "x}"}, 1, "2)", R"({"auth": [redacted])"},
      {R"({"auth":s3cr3t)", R"({"auth":[redacted])"},
      {R"({"auth":   , "x": 1)", R"({"auth":   , "x": 1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(redact_credentials(c.raw), c.expected) << c.raw;
}

}  // namespace
}  // namespace vestrimo::server
