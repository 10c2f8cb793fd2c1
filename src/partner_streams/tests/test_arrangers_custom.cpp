// A custom layout page: its elements, the messages it posts to a real message target, rescaling,
// the drawing order, names, ids, and the process-wide stream ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/layouts/CCustomArranger.h"
#include "partner_streams/StreamsMessages.h"
#include "tests/test_arrangers_support.h"
#include "win32/messages.h"

namespace {

// Holds just the message fields the tests compare; the target window and the time are left out, so
// an expected list can be written with braces.
struct Posted {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // Comparing whole vectors of these checks the number and the order of the posts as well as their
  // contents.
  bool operator==(const Posted&) const = default;
};

// Take reads posted messages straight from the queue without dispatching them, so this handler has
// nothing to do.
LRESULT Ignore(HWND, UINT, WPARAM, LPARAM) { return 0; }

// A message target on the test's thread; Take collects what was posted to it since the last call.
class Owner {
 public:
  // A window's messages go to the queue of the thread that created it, so construction, Take and
  // destruction must share one thread.
  Owner() : hwnd(Win32CreateMessageTarget(&Ignore, nullptr)) {}
  ~Owner() { DestroyWindow(hwnd); }
  // PM_REMOVE drains the queue, so a call made just to discard its result gives the next check a
  // clean start.
  std::vector<Posted> Take() {
    std::vector<Posted> got;
    MSG msg;
    while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE) > 0) got.push_back({msg.message, msg.wParam, msg.lParam});
    return got;
  }
  HWND hwnd;
};

// Keeps the order of GetItems, which the swap test relies on as the drawing order.
std::vector<uint32_t> Ids(const CCustomArranger& page) {
  std::vector<LayoutItem> items;
  page.GetItems(&items);
  std::vector<uint32_t> ids;
  for (const LayoutItem& i : items) ids.push_back(i.itemId);
  return ids;
}

}  // namespace

TEST(CustomArranger, SetItemAddsAndReportsChanges) {
  Owner owner;
  CCustomArranger page(owner.hwnd);
  const RECT r100{0, 0, 100, 100};
  EXPECT_TRUE(page.SetItem(5, 100, &r100, 1));
  // Repeating the same values still returns true: the result means accepted, not changed. Neither
  // the adding call nor the repeat posts a message.
  EXPECT_TRUE(page.SetItem(5, 100, &r100, 1));
  EXPECT_TRUE(owner.Take().empty());
  std::vector<LayoutItem> items;
  page.GetItems(&items);
  ASSERT_EQ(items.size(), 1u);
  // The flag was not passed to SetItem; a new element starts with 1.
  EXPECT_EQ(items[0].flag, 1);
  EXPECT_EQ(items[0].rect, r100);

  const RECT wide{0, 0, 200, 100};
  EXPECT_TRUE(page.SetItem(5, 100, &wide, 1));
  EXPECT_EQ(owner.Take(), (std::vector<Posted>{{UWM_STREAMS_RECT_CHANGED, 5, 0}}));
  EXPECT_TRUE(page.SetItem(5, 100, &wide, 2));
  EXPECT_EQ(owner.Take(), (std::vector<Posted>{{UWM_STREAMS_RECT_TYPE_CHANGED, 5, 0}}));
  // A new stream alone posts nothing; the flag of an existing element stays.
  EXPECT_TRUE(page.SetItemFlag(5, 0));
  // Discards the flag message, so that the next Take shows what SetItem alone posts.
  owner.Take();
  // Stream, rectangle and type all differ here, yet two messages follow, the rectangle's before
  // the type's.
  EXPECT_TRUE(page.SetItem(5, 101, &r100, 3));
  EXPECT_EQ(owner.Take(),
            (std::vector<Posted>{{UWM_STREAMS_RECT_CHANGED, 5, 0}, {UWM_STREAMS_RECT_TYPE_CHANGED, 5, 0}}));
  EXPECT_EQ(page.GetItemStreamId(5), 101u);
  EXPECT_FALSE(page.GetItemFlag(5));

  // Element 0 and a missing rectangle are refused.
  EXPECT_FALSE(page.SetItem(0, 100, &r100, 1));
  EXPECT_FALSE(page.SetItem(6, 100, nullptr, 1));
  // The refused calls must not leave a half-made element 6 behind.
  EXPECT_EQ(Ids(page), (std::vector<uint32_t>{5}));
}

TEST(CustomArranger, RectAndFlagChangesArePostedOnlyWhenTheyDiffer) {
  Owner owner;
  CCustomArranger page(owner.hwnd);
  const RECT r{10, 10, 50, 50};
  page.SetItem(5, 100, &r, 1);
  EXPECT_TRUE(page.SetItemFlag(5, 0));
  EXPECT_EQ(owner.Take(), (std::vector<Posted>{{UWM_STREAMS_RECT_FLAG_CHANGED, 5, 0}}));
  EXPECT_TRUE(page.SetItemFlag(5, 0));
  EXPECT_TRUE(owner.Take().empty());
  EXPECT_TRUE(page.SetItemFlag(5, 1));
  // lParam carries the new flag, unlike the rectangle and type messages, where it is 0.
  EXPECT_EQ(owner.Take(), (std::vector<Posted>{{UWM_STREAMS_RECT_FLAG_CHANGED, 5, 1}}));

  EXPECT_TRUE(page.SetItemRect(5, &r));
  EXPECT_TRUE(owner.Take().empty());
  // Each step changes one edge from the step before: left 10 to 11, top 10 to 9, right 50 to 51,
  // bottom 50 to 49. A comparison that overlooked an edge would fail at that edge's step.
  for (RECT moved : {RECT{11, 10, 50, 50}, RECT{11, 9, 50, 50}, RECT{11, 9, 51, 50}, RECT{11, 9, 51, 49}}) {
    EXPECT_TRUE(page.SetItemRect(5, &moved));
    EXPECT_EQ(owner.Take(), (std::vector<Posted>{{UWM_STREAMS_RECT_CHANGED, 5, 0}}));
    RECT got{};
    EXPECT_EQ(*page.GetItemRect(&got, 5), moved);
  }

  // Missing elements: false, nothing posted.
  EXPECT_FALSE(page.SetItemRect(9, &r));
  EXPECT_FALSE(page.SetItemFlag(9, 0));
  EXPECT_TRUE(owner.Take().empty());
}

TEST(CustomArranger, QueriesOfMissingElements) {
  CCustomArranger page(nullptr);
  const RECT r{1, 2, 3, 4};
  page.SetItem(3, 200, &r, 14);
  EXPECT_EQ(page.GetItemType(3), 14);
  EXPECT_EQ(page.GetItemType(4), 0);
  EXPECT_EQ(page.GetItemStreamId(4), 0u);
  EXPECT_FALSE(page.GetItemFlag(4));
  RECT out{9, 9, 9, 9};
  // A missing element overwrites the caller's rectangle with zeros, while GetStreamRect below
  // leaves it as it was when the stream is not found.
  EXPECT_EQ(*page.GetItemRect(&out, 4), (RECT{0, 0, 0, 0}));
  // Element 3 exists, so the null result comes from the missing output rectangle.
  EXPECT_EQ(page.GetItemRect(nullptr, 3), nullptr);
  // Filled again because the GetItemRect call above zeroed it; otherwise the untouched check would
  // prove nothing.
  out = {9, 9, 9, 9};
  EXPECT_FALSE(page.GetStreamRect(201, &out));
  EXPECT_EQ(out, (RECT{9, 9, 9, 9}));
  EXPECT_TRUE(page.GetStreamRect(200, &out));
  EXPECT_EQ(out, r);
  EXPECT_FALSE(page.RemoveItem(4));
  // One existing element is not enough for a swap.
  EXPECT_FALSE(page.SwapItems(3, 4));
}

TEST(CustomArranger, RescalesElementsWithTheSize) {
  CCustomArranger page(nullptr);
  // The first size becomes the base; later sizes scale the rectangles by new size over old size.
  page.SetSize(540, 960);
  const RECT quarter{0, 0, 270, 480};
  const RECT odd{-7, 33, 101, 1000};
  page.SetItem(1, 101, &quarter, 1);
  page.SetItem(2, 102, &odd, 1);
  // Both factors are 2, so the second rectangle's -7 becomes -14 and its 1000 becomes 2000.
  page.SetSize(1080, 1920);
  RECT r{};
  EXPECT_EQ(*page.GetItemRect(&r, 1), (RECT{0, 0, 540, 960}));
  EXPECT_EQ(*page.GetItemRect(&r, 2), (RECT{-14, 66, 202, 2000}));
  // Single precision, truncated toward zero: both factors are 2 / 3 here.
  page.SetSize(720, 1280);
  EXPECT_EQ(*page.GetItemRect(&r, 1), (RECT{0, 0, 360, 640}));
  // -14 x 2 / 3 is -9.33 and gives -9, where rounding down would give -10; 202 x 2 / 3 is 134.67
  // and gives 134.
  EXPECT_EQ(*page.GetItemRect(&r, 2), (RECT{-9, 44, 134, 1333}));

  // Sizes without area change nothing.
  for (auto [w, h] : {std::pair{0, 1920}, std::pair{1080, 0}, std::pair{-1080, 1920}, std::pair{1080, -1}}) {
    page.SetSize(w, h);
    EXPECT_EQ(*page.GetItemRect(&r, 1), (RECT{0, 0, 360, 640}));
    // The stored size must survive too, since the next valid size is scaled against it.
    EXPECT_EQ(page.GetSize()->width, 720);
  }
  // A fresh page takes its first size without rescaling; coordinates far out stay in range.
  CCustomArranger fresh(nullptr);
  const RECT far{-2000000000, 0, 2000000000, 10};
  fresh.SetItem(1, 101, &far, 1);
  fresh.SetSize(100, 100);
  EXPECT_EQ(*fresh.GetItemRect(&r, 1), far);
  fresh.SetSize(400, 100);
  // The horizontal factor is 4, so 2000000000 would become 8000000000, beyond 32 bits, and is
  // clamped to the limit on either side. The vertical factor is 1 and keeps 10.
  EXPECT_EQ(*fresh.GetItemRect(&r, 1), (RECT{INT32_MIN, 0, INT32_MAX, 10}));
}

TEST(CustomArranger, SwapChangesTheDrawingOrder) {
  Owner owner;
  CCustomArranger page(owner.hwnd);
  for (uint32_t id = 1; id <= 4; ++id) {
    // The left edge and the stream id are derived from the element id, so the loop below can tell
    // whether a swap mixed up fields between elements.
    const RECT r{static_cast<LONG>(id), 0, 10, 10};
    page.SetItem(id, 100 + id, &r, 1);
  }
  EXPECT_FALSE(page.SwapItems(2, 2));
  EXPECT_TRUE(page.SwapItems(1, 4));
  EXPECT_EQ(Ids(page), (std::vector<uint32_t>{4, 2, 3, 1}));
  EXPECT_TRUE(page.SwapItems(3, 4));  // the order of the arguments does not matter
  // Before this swap the order is 4, 2, 3, 1; elements 4 and 3 trade the first and third places.
  EXPECT_EQ(Ids(page), (std::vector<uint32_t>{3, 2, 4, 1}));
  // Each element keeps its own fields.
  std::vector<LayoutItem> items;
  page.GetItems(&items);
  for (const LayoutItem& i : items) {
    EXPECT_EQ(i.streamId, 100 + i.itemId);
    EXPECT_EQ(i.rect.left, static_cast<LONG>(i.itemId));
  }
  EXPECT_TRUE(owner.Take().empty());
}

TEST(CustomArranger, SelectionFollowsTheElements) {
  CCustomArranger page(nullptr);
  const RECT r{0, 0, 10, 10};
  page.SetItem(1, 101, &r, 1);
  page.SetItem(2, 102, &r, 1);
  // Shares stream 102 with element 2, to show that the selection is held by stream rather than by
  // element.
  page.SetItem(3, 102, &r, 1);
  EXPECT_FALSE(page.SelectItem(9));
  EXPECT_EQ(page.GetSelectedStream(), 0u);
  // Starts with one entry, so the check below proves that a failed query empties the list.
  std::vector<LayoutItem> sel{LayoutItem{}};
  EXPECT_FALSE(page.GetSelectedItems(&sel));
  EXPECT_TRUE(sel.empty());

  EXPECT_TRUE(page.SelectItem(2));
  EXPECT_EQ(page.GetSelectedStream(), 102u);
  EXPECT_TRUE(page.HasSelectedStream());
  EXPECT_TRUE(page.GetSelectedItems(&sel));
  ASSERT_EQ(sel.size(), 2u);
  EXPECT_EQ(sel[0].itemId, 2u);
  EXPECT_EQ(sel[1].itemId, 3u);
  std::vector<LayoutItem> of;
  EXPECT_TRUE(page.GetItemsOfStream(101, &of));
  EXPECT_EQ(of.size(), 1u);
  // The list still holds the element of stream 101 from the query above, and must come back empty.
  EXPECT_FALSE(page.GetItemsOfStream(999, &of));
  EXPECT_TRUE(of.empty());

  // Removing another element keeps the selection; removing the last one showing it clears it.
  EXPECT_TRUE(page.RemoveItem(1));
  EXPECT_EQ(page.GetSelectedStream(), 102u);
  EXPECT_TRUE(page.RemoveItem(2));
  // Element 3 still shows stream 102.
  EXPECT_EQ(page.GetSelectedStream(), 102u);
  EXPECT_TRUE(page.RemoveItem(3));
  EXPECT_EQ(page.GetSelectedStream(), 0u);

  page.SetItem(4, 104, &r, 1);
  EXPECT_TRUE(page.SelectItem(4));
  // Element 0 means no selection and succeeds, while the unknown element 9 above is refused.
  EXPECT_TRUE(page.SelectItem(0));
  EXPECT_EQ(page.GetSelectedStream(), 0u);
}

TEST(CustomArranger, ClearEmptiesThePageButKeepsSizeAndSelection) {
  Owner owner;
  CCustomArranger page(owner.hwnd);
  page.SetSize(540, 960);
  page.SetOrientation(0);
  EXPECT_EQ(page.GenItemID(), 1u);
  EXPECT_EQ(page.GenItemID(), 2u);
  const RECT r{0, 0, 10, 10};
  page.SetItem(2, 107, &r, 1);
  page.SelectItem(2);
  page.SetName(L"guide");
  // Discards the name message, so the last check of this test sees just what came after it.
  owner.Take();
  EXPECT_TRUE(page.Clear());
  EXPECT_TRUE(Ids(page).empty());
  // Numbering restarts with the page, so a generated id can repeat one handed out before Clear.
  EXPECT_EQ(page.GenItemID(), 1u);
  wchar_t name[CCustomArranger::kNameCapacity];
  EXPECT_TRUE(page.GetName(name));
  EXPECT_STREQ(name, L"");
  // Unlike RemoveItem on the last element of a stream, Clear keeps the selected stream id.
  // HasSelectedStream is false because no element shows that stream any more.
  EXPECT_EQ(page.GetSelectedStream(), 107u);
  EXPECT_FALSE(page.HasSelectedStream());
  EXPECT_EQ(page.GetSize()->width, 540);
  EXPECT_EQ(page.GetOrientation(), 0);
  // The name went from guide to empty, yet Clear posts no name message.
  EXPECT_TRUE(owner.Take().empty());
}

TEST(CustomArranger, Names) {
  Owner owner;
  CCustomArranger page(owner.hwnd);
  EXPECT_FALSE(page.SetName(nullptr));
  // A new page's name is already empty, so this is accepted without a post.
  EXPECT_TRUE(page.SetName(L""));
  EXPECT_TRUE(owner.Take().empty());
  EXPECT_TRUE(page.SetName(L"Duet"));
  EXPECT_EQ(owner.Take(), (std::vector<Posted>{{UWM_STREAMS_LAYOUT_NAME_CHANGED, 0, 0}}));
  EXPECT_TRUE(page.SetName(L"Duet"));
  EXPECT_TRUE(owner.Take().empty());

  const std::wstring longName(300, L'x');
  EXPECT_TRUE(page.SetName(longName.c_str()));
  // The eight extra characters are filled with a marker, to reveal a write beyond the capacity.
  wchar_t out[CCustomArranger::kNameCapacity + 8];
  std::fill(std::begin(out), std::end(out), L'#');
  EXPECT_TRUE(page.GetName(out));
  // 255 characters and the terminator fill the buffer; the remaining 45 of the 300 are cut off.
  EXPECT_EQ(std::wstring(out), longName.substr(0, 255));
  EXPECT_EQ(out[256], L'#');  // nothing written past the 256-character buffer
  EXPECT_FALSE(page.GetName(nullptr));
}

// Elements handed out are the records the application reads: setting them on another page from
// those records gives the same records back, byte for byte in their fields.
TEST(CustomArranger, LayoutItemRecordsRoundTrip) {
  CCustomArranger page(nullptr);
  const RECT a{-20, 5, 300, 400}, b{0, 0, 540, 960}, c{100, 100, 101, 101};
  page.SetItem(7, 101, &a, 1);
  page.SetItem(3, 20, &b, 20);
  page.SetItem(9, 102, &c, 19);
  page.SetItemFlag(3, 0);
  std::vector<LayoutItem> items;
  page.GetItems(&items);

  // Through raw bytes, as the records cross to the application.
  std::vector<unsigned char> bytes(items.size() * sizeof(LayoutItem));
  std::memcpy(bytes.data(), items.data(), bytes.size());
  std::vector<LayoutItem> copied(items.size());
  std::memcpy(copied.data(), bytes.data(), bytes.size());

  CCustomArranger other(nullptr);
  for (const LayoutItem& i : copied) {
    other.SetItem(i.itemId, i.streamId, &i.rect, i.type);
    // SetItem takes no flag and a new element starts with 1, so the flag has to be set afterwards,
    // once the element exists.
    other.SetItemFlag(i.itemId, i.flag);
  }
  std::vector<LayoutItem> again;
  other.GetItems(&again);
  ASSERT_EQ(again.size(), 3u);
  for (size_t k = 0; k < again.size(); ++k) {
    EXPECT_EQ(again[k].itemId, items[k].itemId);
    EXPECT_EQ(again[k].streamId, items[k].streamId);
    EXPECT_EQ(again[k].type, items[k].type);
    EXPECT_EQ(again[k].reserved, 0);
    EXPECT_EQ(again[k].rect, items[k].rect);
    EXPECT_EQ(again[k].flag, items[k].flag);
  }
  // Element 3 was added second and is still second, so the records come in the order of adding,
  // not sorted by id.
  EXPECT_EQ(again[1].flag, 0);
}

TEST(CustomArranger, StreamIdsStartAbove100AndSkipTheReservedIdsAfterAWrap) {
  // The counter is shared by the whole process, so the test sets it first instead of depending on
  // which tests ran before.
  SetStreamIdCounterForTesting(100);
  EXPECT_EQ(NewStreamId(), 101u);
  EXPECT_EQ(NewStreamId(), 102u);
  SetStreamIdCounterForTesting(0xFFFFFFFEu);
  EXPECT_EQ(NewStreamId(), 0xFFFFFFFFu);
  // The next value would wrap to 0; ids up to 100 are passed over, so counting resumes at 101.
  EXPECT_EQ(NewStreamId(), 101u);

  // Handed out from several threads at once, every id is distinct.
  SetStreamIdCounterForTesting(100);
  constexpr int kThreads = 4, kEach = 2000;
  // Sized before the threads start, so each thread appends to its own inner vector and the outer
  // one does not move.
  std::vector<std::vector<uint32_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) got[t].push_back(NewStreamId());
    });
  // The vectors may be read only after every thread has finished writing.
  for (std::thread& t : threads) t.join();
  std::set<uint32_t> all;
  for (const auto& v : got) all.insert(v.begin(), v.end());
  // The set drops duplicates, so 4 x 2000 = 8000 entries means that no id was handed out twice.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(*all.begin(), 101u);
  // With 8000 distinct ids running from 101 to 8100, none was skipped either.
  EXPECT_EQ(*all.rbegin(), 100u + kThreads * kEach);
}
