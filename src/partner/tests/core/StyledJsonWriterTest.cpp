// The store's JSON text writer against the JSON library's styled writer, which it stands in for:
// the same bytes for the settings files and for random trees of every kind of value.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "SettingsTestSupport.h"
#include "core/StyledJsonWriter.h"

namespace {

// Gives the reference text. The tab indentation and the unescaped UTF-8 have to match what
// AppendStyledJson writes, or every comparison of nested or non-ASCII data fails.
std::string LibraryText(const Json::Value& root) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  builder["emitUTF8"] = true;
  std::ostringstream out;
  std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter())->write(root, &out);
  return out.str();
}

std::string OurText(const Json::Value& root) {
  std::string text;
  EXPECT_TRUE(AppendStyledJson(root, &text));
  return text;
}

// Builds random JSON values from a seeded generator, so a run of the same build repeats the same
// trees and a failing tree's number is enough to find it again.
class RandomTree {
 public:
  explicit RandomTree(uint32_t seed) : m_random(seed) {}

  // Kinds 0 to 6 are plain values and 7 to 9 are containers. At depth 0 only the first seven can
  // be picked, which ends the recursion.
  Json::Value Make(int depth) {
    const int kind = Pick(depth > 0 ? 10 : 7);
    switch (kind) {
      case 0:
        return Json::Value();
      case 1:
        return Json::Value(Pick(2) == 0);
      case 2:
        // Subtracts 0, 2^31 or 2^32 from a 32-bit number, so results run from -2^32 to 2^32 - 1
        // and cross the 32-bit limits on both sides.
        return Json::Value(static_cast<Json::Int64>(m_random()) - (Json::Int64{1} << 31) * Pick(3));
      case 3: {
        // The last entry is 2^63, the first value too large for a signed 64-bit integer.
        const Json::UInt64 extremes[] = {0, 1, std::numeric_limits<Json::UInt64>::max(),
                                         static_cast<Json::UInt64>(std::numeric_limits<Json::Int64>::max()) + 1};
        return Json::Value(extremes[Pick(4)]);
      }
      case 4: {
        const double doubles[] = {
            0.0,    -0.0,          0.1, 1.5,      2.0,       -3.25,     1e300,
            1e-300, 123456789.125, NAN, INFINITY, -INFINITY, 1.0 / 3.0, static_cast<double>(m_random()) / 7.0};
        // The argument of Pick must equal the number of entries in the array above.
        return Json::Value(doubles[Pick(14)]);
      }
      case 5:
      case 6:
        return Json::Value(Text());
      case 7:
      case 8: {
        Json::Value object(Json::objectValue);
        // A name drawn twice replaces the earlier member, so the object may end up with fewer than
        // n.
        for (int n = Pick(5); n > 0; --n) object[Text()] = Make(depth - 1);
        return object;
      }
      default: {
        Json::Value array(Json::arrayValue);
        for (int n = Pick(5); n > 0; --n) array.append(Make(depth - 1));
        return array;
      }
    }
  }

 private:
  // Returns 0 to n - 1, so n must be above zero.
  int Pick(int n) { return static_cast<int>(m_random() % static_cast<uint32_t>(n)); }

  // Any bytes: controls, quotes, backslashes, NUL, UTF-8 and bytes that are not UTF-8.
  std::string Text() {
    std::string text;
    for (int n = Pick(24); n > 0; --n) {
      switch (Pick(4)) {
        case 0:
          // A lone byte here can be an invalid piece of UTF-8 or a NUL.
          text += static_cast<char>(Pick(256));
          break;
        case 1:
          text += "\"\\/\b\f\n\r\t"[Pick(8)];
          break;
        case 2:
          text += "美颜";
          break;
        default:
          text += static_cast<char>('a' + Pick(26));
      }
    }
    return text;
  }

  std::mt19937 m_random;
};

TEST(StyledJsonWriter, WritesTheLibrarysBytesForTheSettingsFilesAndRandomTrees) {
  for (const char* fixture : {"golden_first_run.json", "golden_defaults.json"}) {
    const Json::Value root = settings_test::ReadJson(settings_test::FixturePath(fixture));
    // Without this, a fixture that did not load as an object could still compare equal on both
    // sides.
    ASSERT_TRUE(root.isObject()) << fixture;
    EXPECT_EQ(OurText(root), LibraryText(root)) << fixture;
  }
  // Every single byte as a text and as a member's name.
  Json::Value bytes(Json::objectValue);
  // The length-1 constructor keeps byte 0 as a one-character name; a C string would make it empty.
  for (int c = 0; c < 256; ++c) bytes[std::string(1, static_cast<char>(c))] = std::string(1, static_cast<char>(c));
  EXPECT_EQ(OurText(bytes), LibraryText(bytes));
  // Empty containers at the top and inside, and a bare value at the top.
  for (const char* text : {"{}", "[]", "[[], {}, [[]], {\"a\": {}}]", "7", "\"x\"", "null"}) {
    Json::Value root;
    ASSERT_TRUE(Json::Reader().parse(text, root)) << text;
    EXPECT_EQ(OurText(root), LibraryText(root)) << text;
  }
  RandomTree trees(20261216);
  for (int i = 0; i < 500; ++i) {
    // Depth 4 allows at most four containers inside one another.
    const Json::Value root = trees.Make(4);
    ASSERT_EQ(OurText(root), LibraryText(root)) << "tree " << i;
  }
}

TEST(StyledJsonWriter, ATreeWithCommentsIsLeftToTheLibrary) {
  Json::Value root;
  // The last argument makes the reader keep comments in the tree.
  ASSERT_TRUE(Json::Reader().parse("{\"a\": {\"b\": 1 // kept\n}}", root, true));
  // Filled beforehand to show that a refusal adds nothing, so a caller can still use the text.
  std::string text = "before";
  EXPECT_FALSE(AppendStyledJson(root, &text));
  EXPECT_EQ(text, "before");
}

}  // namespace
