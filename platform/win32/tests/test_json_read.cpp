// The one JSON reader: whatever the parser makes of a text (bad syntax, nesting past the limit),
// the caller gets "unreadable" and a null root, never an exception.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "temp_folder.h"
#include "win32/json_read.h"

namespace {

std::string Nested(unsigned depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonRead, TextsReadOrAreUnreadableByTheirSyntax) {
  struct Case {
    std::string text;
    bool lenient;
    bool strict;
  } const cases[] = {
      {R"({"a": [1, 2.5, "x"]})", true, true},
      {"// a note\n{\"a\": 1}", true, false},
      {"{\"a\": 1} trailing", true, false},
      {"42", true, false},
      {"{\"a\": ", false, false},
      {"", false, false},
      {Nested(kJsonDepthLimit - 1), true, true},
      {Nested(5000), false, false},
      {"{\"a\": " + Nested(5000) + "}", false, false},
      {std::string(5000, '{'), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    Json::Value root(7);
    EXPECT_EQ(ParseJsonText(c.text, &root), c.lenient);
    if (!c.lenient) {
      EXPECT_TRUE(root.isNull());
    }
    EXPECT_EQ(ParseJsonText(c.text, &root, JsonSyntax::kStrict), c.strict);
    if (!c.strict) {
      EXPECT_TRUE(root.isNull());
    }
  }
}

TEST(JsonRead, FilesAreAbsentUnreadableOrRead) {
  TempFolder dir;
  Json::Value root;
  EXPECT_EQ(ReadJsonFile(dir / "missing.json", &root), JsonFileRead::kAbsent);
  EXPECT_EQ(ReadJsonFile(dir.path(), &root), JsonFileRead::kUnreadable) << "a folder";
  std::ofstream(dir / "deep.json") << "{\"a\": " << Nested(5000) << "}";
  EXPECT_EQ(ReadJsonFile(dir / "deep.json", &root), JsonFileRead::kUnreadable);
  EXPECT_TRUE(root.isNull());
  std::ofstream(dir / "good.json") << "{\"a\": {\"b\": \"c\"}}";
  ASSERT_EQ(ReadJsonFile(dir / "good.json", &root), JsonFileRead::kOk);
  EXPECT_EQ(root["a"]["b"].asString(), "c");
}

}  // namespace
