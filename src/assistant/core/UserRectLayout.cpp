/*
 * Turns a co-host layout into the list of rectangles to draw and cuts single rectangles to the
 * frame. The source list comes from guidance, the custom layout or the layout table, in that order
 * of preference; then owners, kinds and row direction are settled in one pass. Cases with nothing
 * to share collapse to one full-frame rectangle.
 */
#include "core/UserRectLayout.h"

#include <algorithm>

#include "core/CoHostLayoutTable.h"
#include "protocol/LayoutCodes.h"

std::vector<UserRect> LayoutUserRects(const UserRectLayoutInput& in) {
  const int W = in.width, H = in.height;
  const size_t members = in.displayOrder.size();
  // Table rectangles keep their y; guidance and custom ones are counted from the top and get
  // flipped below.
  const bool fromTable = !in.guidance && in.layout != COHOST_LAYOUT_CUSTOM;

  std::vector<UserRect> list;
  if (in.guidance) {
    list = in.guidanceRects;
  } else if (in.layout == COHOST_LAYOUT_CUSTOM) {
    list = in.customRects;
  } else {
    std::vector<RECT> rects = CoHostLayoutTable::Lookup(in.layout, in.layoutUsers, W, H);
    // In a portrait frame with two members, the second member takes the table's third rectangle.
    if (in.layout == COHOST_LAYOUT_PIP && members == 2 && W < H && rects.size() > 2) std::swap(rects[1], rects[2]);
    for (const RECT& r : rects) {
      UserRect entry;
      entry.x = r.left;
      entry.y = r.top;
      entry.w = r.right - r.left;
      entry.h = r.bottom - r.top;
      entry.visible = 1;
      // In the PIP layout a rectangle smaller than the frame in either direction gets a border; a
      // full-size one does not.
      entry.border = in.layout == COHOST_LAYOUT_PIP && (entry.w < W || entry.h < H) ? 1 : 0;
      list.push_back(entry);
    }
  }

  // An early return: the full-frame rectangle gets no uid from the display order and needs no
  // flip.
  if (list.empty() || in.layout == COHOST_LAYOUT_FULL || (in.layout != COHOST_LAYOUT_CUSTOM && members < 2)) {
    UserRect whole;
    whole.w = W;
    whole.h = H;
    whole.visible = 1;
    whole.kind = 2;
    return {whole};
  }

  for (size_t i = 0; i < list.size(); ++i) {
    UserRect& entry = list[i];
    // Custom rectangles bring their own uid. Others are matched by position, and those beyond the
    // member list get uid 0.
    if (in.layout != COHOST_LAYOUT_CUSTOM || in.guidance) entry.uid = i < members ? in.displayOrder[i] : 0;
    entry.kind = entry.uid == in.localUid ? 2 : (entry.uid != 0 ? 3 : 0);
    if (!entry.visible) entry.kind = 0;
    // Converts a top-based y to buffer rows: with H = 720, y = 100 and h = 200 the result is 420.
    if (!fromTable) entry.y = H - entry.y - entry.h;
  }
  // Done after the uids are set, so the list order changes while each rectangle keeps its owner.
  if ((in.layout == COHOST_LAYOUT_SPLIT_V2 || (in.layout == COHOST_LAYOUT_SPLIT && in.layoutUsers == 2)) &&
      !in.guidance && list.size() == 2)
    std::swap(list[0], list[1]);
  return list;
}

bool ClipUserRect(UserRect* rect, int width, int height) {
  if (!rect || width < 1 || height < 1) return false;
  // 64-bit, so that a huge x + w cannot wrap into the frame.
  const int64_t x0 = std::max<int64_t>(rect->x, 0), y0 = std::max<int64_t>(rect->y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(rect->x) + rect->w, width);
  const int64_t y1 = std::min<int64_t>(int64_t(rect->y) + rect->h, height);
  // Tested before anything is written, so a refused rectangle stays unchanged. With width 1280, x
  // = -10 and w = 100 become x = 0 and w = 90.
  if (rect->w <= 0 || rect->h <= 0 || x0 >= x1 || y0 >= y1) return false;
  rect->x = static_cast<int32_t>(x0);
  rect->y = static_cast<int32_t>(y0);
  rect->w = static_cast<int32_t>(x1 - x0);
  rect->h = static_cast<int32_t>(y1 - y0);
  return true;
}
