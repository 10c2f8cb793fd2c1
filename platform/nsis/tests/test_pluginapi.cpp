// The installer's string stack as a plug-in and the installer use it: order, cutting to the
// buffers on both sides, integer arguments, and an empty or missing stack.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "nsis/pluginapi.h"

namespace {

class Stack : public ::testing::Test {
 protected:
  ~Stack() override { nsis_freestack(&top_); }
  std::wstring PopInto(int size) {
    wchar_t buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    EXPECT_EQ(nsis_popstring(&top_, buffer, size), 0);
    return buffer;
  }
  nsis_stack_t* top_ = nullptr;
};

TEST_F(Stack, LastPushedIsFirstPoppedAndTextsAreCutToBothSizes) {
  ASSERT_EQ(nsis_pushstring(&top_, 8, L"first"), 0);
  ASSERT_EQ(nsis_pushstring(&top_, 8, L"a longer text"), 0);  // the entry holds 7 characters
  ASSERT_EQ(nsis_pushint(&top_, 8, -42), 0);
  ASSERT_EQ(nsis_pushstring(&top_, 8, nullptr), 0);
  EXPECT_EQ(PopInto(32), L"");
  EXPECT_EQ(PopInto(32), L"-42");
  EXPECT_EQ(PopInto(4), L"a l") << "the reader's buffer is never overrun";
  EXPECT_EQ(PopInto(32), L"first");
  EXPECT_EQ(top_, nullptr);

  // An empty stack, or none at all, reads as empty text and is reported.
  wchar_t buffer[4] = L"xyz";
  EXPECT_EQ(nsis_popstring(&top_, buffer, 4), 1);
  EXPECT_STREQ(buffer, L"");
  EXPECT_EQ(nsis_popstring(nullptr, buffer, 4), 1);
  EXPECT_EQ(nsis_pushstring(nullptr, 8, L"x"), 1);
  // A string size below one still makes a valid (empty) entry.
  ASSERT_EQ(nsis_pushstring(&top_, 0, L"dropped"), 0);
  EXPECT_EQ(PopInto(32), L"");
}

TEST_F(Stack, IntegerArgumentsReadAsSignedDecimals) {
  const struct {
    const wchar_t* text;
    int value;
  } cases[] = {
      {L"17", 17},
      {L"-17", -17},
      {L"+5", 5},
      {L"  12", 12},
      {L"12ab", 12},
      {L"abc", 0},
      {L"", 0},
      {L"0x10", 0},
      {L"-", 0},
      {L"2147483647", INT_MAX},
      {L"99999999999999999999", INT_MAX},
      {L"-2147483648", INT_MIN},
      {L"-99999999999", INT_MIN},
  };
  for (const auto& c : cases) {
    nsis_pushstring(&top_, 64, c.text);
    EXPECT_EQ(nsis_popint(&top_), c.value) << c.text;
  }
  EXPECT_EQ(nsis_popint(&top_), 0) << "an empty stack";
}

}  // namespace
