// The applied-effects list's rules, as one script of steps: each step adds, removes or reads, and
// names its answer and the strip (category:name, in order) it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/CMyEffectList.h"

namespace {

enum class Op { Add, RemoveAt, GetAt, RemoveAll };

struct Step {
  Op op;
  EffectCategory category;
  int index;  // the entry's index for Add, the position for RemoveAt and GetAt
  const wchar_t* text;
  const wchar_t* name;
  bool answer;
  const wchar_t* strip;
};

std::wstring Strip(const CMyEffectList& list) {
  std::wstring out;
  for (int i = 0; i < list.GetCount(); ++i) {
    MyEffectEntry entry;
    EXPECT_TRUE(list.GetAt(i, entry));
    if (!out.empty()) out += L' ';
    out += std::to_wstring(entry.category) + L':' + entry.name;
  }
  return out;
}

TEST(MyEffectListTest, AddRulesAndReads) {
  const std::vector<Step> steps = {
      {Op::GetAt, 0, 0, nullptr, nullptr, false, L""},
      {Op::Add, kCategoryColorFilters, 2, L"Warm", L"warm", true, L"1:warm"},
      {Op::Add, kCategoryColorFilters, 2, L"Warm", L"warm", false, L"1:warm"},  // the same filter twice
      {Op::Add, kCategoryScenes, 0, L"Sea", L"sea", true, L"1:warm 4:sea"},
      {Op::Add, kCategoryWidgets, 0, L"W1", L"w1", true, L"1:warm 4:sea 3:w1"},
      {Op::Add, kCategoryScenes, 1, L"Sky", L"sky", true, L"1:warm 3:w1 4:sky"},  // replaces, goes last
      {Op::Add, kCategoryScenes, 7, L"Other text", L"sky", false,
       L"1:warm 3:w1 4:sky"},                                                     // differs in index and text only
      {Op::Add, kCategoryScenes, 1, L"Sky", L"Sky", true, L"1:warm 3:w1 4:Sky"},  // names compare case-sensitively
      {Op::Add, kCategoryWidgets, 1, L"W2", L"w2", true, L"1:warm 3:w1 4:Sky 3:w2"},
      {Op::Add, kCategoryWidgets, 2, L"W3", L"w3", true, L"1:warm 3:w1 4:Sky 3:w2 3:w3"},
      {Op::Add, kCategoryWidgets, 3, L"W4", L"w4", false, L"1:warm 3:w1 4:Sky 3:w2 3:w3"},  // a fourth widget
      {Op::GetAt, 0, -1, nullptr, nullptr, false, L"1:warm 3:w1 4:Sky 3:w2 3:w3"},
      {Op::GetAt, 0, 5, nullptr, nullptr, false, L"1:warm 3:w1 4:Sky 3:w2 3:w3"},
      {Op::GetAt, 0, 4, nullptr, nullptr, true, L"1:warm 3:w1 4:Sky 3:w2 3:w3"},
      {Op::RemoveAt, 0, 1, nullptr, nullptr, true, L"1:warm 4:Sky 3:w2 3:w3"},
      {Op::Add, kCategoryWidgets, 3, L"W4", L"w4", true, L"1:warm 4:Sky 3:w2 3:w3 3:w4"},  // fits after a removal
      {Op::RemoveAt, 0, 9, nullptr, nullptr, true, L"1:warm 4:Sky 3:w2 3:w3 3:w4"},        // outside: nothing
      {Op::Add, kCategoryGesture, 0, L"G", L"w4", true,
       L"1:warm 4:Sky 3:w2 3:w3 3:w4 11:w4"},  // same name, other category
      {Op::RemoveAll, 0, 0, nullptr, nullptr, true, L""},
  };
  CMyEffectList list;
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(n++));
    bool answer = true;
    switch (step.op) {
      case Op::Add:
        answer = list.Add(MyEffectEntry{step.category, step.index, step.text, step.name});
        break;
      case Op::RemoveAt:
        list.RemoveAt(step.index);
        break;
      case Op::RemoveAll:
        list.RemoveAll();
        break;
      case Op::GetAt: {
        MyEffectEntry out{kCategoryMc, 42, L"untouched", L"untouched"};
        answer = list.GetAt(step.index, out);
        if (!answer) {
          EXPECT_EQ(out.name, L"untouched") << "a failed read leaves the entry as it was";
        }
        break;
      }
    }
    EXPECT_EQ(answer, step.answer);
    EXPECT_EQ(Strip(list), step.strip);
  }
  EXPECT_EQ(list.CountCategory(kCategoryWidgets), 0);
}

}  // namespace
