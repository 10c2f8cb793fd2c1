// Engine operations on layouts, custom-layout elements (the "rects") and the opening, binding and
// querying of sources. Each hands the request to the arranger manager or the source registry, which
// lock themselves; none takes an engine lock, so a change takes effect at the next output pass.
#include <algorithm>
#include <cwchar>
#include <functional>

#include "core/layouts/CArrangerManager.h"
#include "core/layouts/CCustomArranger.h"
#include "core/layouts/CStreamsPriorityManager.h"
#include "core/sources/CSourceStreamsManager.h"
#include "engine/CSorvelStreams.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"

namespace {

RECT ZeroRect() { return RECT{0, 0, 0, 0}; }

}  // namespace

// Walks the custom pages and releases the streams their elements name. GetCustomItems and
// ClearCustomPage take no page number and work on the selected page, so each page has to be
// selected before its turn.
void CSorvelStreams::CloseAllStreams() {
  if (!m_arranger || !m_sources) return;
  std::vector<LayoutItem> items;
  for (int page = 0; page < m_arranger->GetPageCount(); ++page) {
    m_arranger->SelectLayoutPage(static_cast<unsigned>(page));
    // The items are copied out before the page is cleared, because the stream ids needed for the
    // release are held by the elements.
    m_arranger->GetCustomItems(&items);
    for (const LayoutItem& item : items) m_sources->ReleaseStream(item.streamId);
    m_arranger->ClearCustomPage();
  }
}

bool CSorvelStreams::SelectLayoutPage(unsigned page) { return m_arranger && m_arranger->SelectLayoutPage(page); }

bool CSorvelStreams::SetLayoutName(const wchar_t* name) { return m_arranger && m_arranger->SetLayoutName(name); }

bool CSorvelStreams::GetLayoutName(wchar_t* out) { return m_arranger && m_arranger->GetLayoutName(out); }

bool CSorvelStreams::SelectRect(unsigned elementId) { return m_arranger && m_arranger->SelectCustomItem(elementId); }

bool CSorvelStreams::SetRect(unsigned elementId, const RECT* rect) {
  return m_arranger && rect && m_arranger->SetCustomItemRect(elementId, rect);
}

// Reshapes each desktop region or window element that shows this stream to the capture's aspect
// ratio, cw by ch, keeping its top left corner. Mode 1 keeps the height, mode 2 keeps the width,
// and mode 0 picks one of them per element. The result is true even when the arguments are
// refused, so it does not tell whether a rectangle changed.
bool CSorvelStreams::FitCaptureRects(unsigned streamId, int fitMode, int cw, int ch) {
  // The tests on cw and ch also protect the divisions below from a zero divisor.
  if (!m_arranger || streamId == 0 || cw < 1 || ch < 1) return true;
  const ArrangerSize output = m_arranger->GetArrangerSize();
  const int64_t W = output.width, H = output.height;
  std::vector<LayoutItem> items;
  m_arranger->GetItemsOfStream(streamId, &items);
  for (const LayoutItem& item : items) {
    if (item.type != static_cast<int32_t>(StreamTypeDesktopRegion) &&
        item.type != static_cast<int32_t>(StreamTypeWindow))
      continue;
    // 64-bit products: a capture size times a rectangle size can pass 2^31.
    int64_t left = item.rect.left, top = item.rect.top, right = item.rect.right, bottom = item.rect.bottom;
    const int64_t w = right - left, h = bottom - top;
    int mode = fitMode;
    // Compares w/h with cw/ch by cross-multiplying, which avoids fractions. For a 1920x1080
    // capture, a 400x400 element gives 432000 < 768000, so it is too narrow and mode 1 widens it.
    // An 800x300 element gives 864000 against 576000, so mode 2 makes it taller. Either way the
    // chosen side grows or stays.
    if (mode == 0) mode = (w * ch < h * cw) ? 1 : 2;
    if (mode == 1) {
      // 400x400 at left 0 becomes 711 wide, as 400 * 1920 / 1080 is cut to a whole number.
      right = left + h * cw / ch;
      // Past the output's right edge, the width is cut there and the height follows from it. With
      // left 800 and an output 1280 wide, right would be 1511; it becomes 1280, and the height
      // becomes 480 * 1080 / 1920 = 270.
      if (right > W) {
        right = W;
        bottom = top + (right - left) * ch / cw;
      }
    } else if (mode == 2) {
      bottom = top + w * ch / cw;
      // The same limit for the bottom edge. An 800x300 element with top 400 would end at 850; in
      // an output 720 high it stops at 720, and the width becomes 320 * 1920 / 1080 = 568.
      if (bottom > H) {
        bottom = H;
        right = left + (bottom - top) * cw / ch;
      }
    }
    const RECT fitted{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                      static_cast<LONG>(bottom)};
    // A mode other than 0, 1 or 2 reaches this point with the edges unaltered, so the old
    // rectangle is written back.
    m_arranger->SetCustomItemRect(item.itemId, &fitted);
  }
  return true;
}

bool CSorvelStreams::SetRectFlag(unsigned elementId, bool flag) {
  return m_arranger && m_arranger->SetCustomItemFlag(elementId, flag ? 1 : 0);
}

bool CSorvelStreams::SwapRects(unsigned a, unsigned b) { return m_arranger && m_arranger->SwapCustomItems(a, b); }

// Releases the stream but leaves the element in the layout, unlike RemoveRect. True means that the
// request was passed on, not that a stream was running.
bool CSorvelStreams::CloseRectStream(unsigned elementId) {
  if (!m_sources || !m_arranger || elementId == 0) return false;
  m_sources->ReleaseStream(m_arranger->GetCustomItemStreamId(elementId));
  return true;
}

// Element 0 stands for the whole selected page: every stream on it is released and the page is
// cleared.
bool CSorvelStreams::RemoveRect(unsigned elementId) {
  if (!m_sources || !m_arranger) return false;
  if (elementId != 0) {
    // The stream goes first because its id is looked up through the element, which the next line
    // removes.
    CloseRectStream(elementId);
    return m_arranger->RemoveCustomItem(elementId);
  }
  std::vector<LayoutItem> items;
  m_arranger->GetCustomItems(&items);
  for (const LayoutItem& item : items) m_sources->ReleaseStream(item.streamId);
  return m_arranger->ClearCustomPage();
}

bool CSorvelStreams::ReopenRectStream(unsigned elementId) {
  if (!m_sources || !m_arranger) return false;
  return m_sources->RestartStream(m_arranger->GetCustomItemStreamId(elementId));
}

// The 0 returned without an arranger is not a usable element: the bind methods refuse it.
unsigned CSorvelStreams::GenItemID() { return m_arranger ? m_arranger->GenItemID() : 0; }

// ---- bind family ----

namespace {

// One bind of a custom element to a source of type T. same: the element already shows a stream of
// type T. The callbacks are the per-type steps; every one of them may be empty.
struct BindSteps {
  // RunBind calls find, update and open without testing them, and calling an empty std::function
  // throws std::bad_function_call, so a new bind method must set all three.
  std::function<uint32_t()> find;                            // the stream already showing the same thing
  std::function<bool(uint32_t old, uint32_t found)> update;  // when same; sets *moveTo to switch streams
  std::function<bool(uint32_t stream)> open;                 // otherwise
  // Set this when update has no use for a match: the search is then skipped for an element of the
  // same type, and update receives 0 as found.
  bool findOnlyWhenNotSame = false;
};

}  // namespace

// Shared course of the window, region and image binds. An element that already shows this type is
// updated in place; otherwise its old stream is released and another is opened. In both cases the
// element is then written back with its stream, rectangle and type. moveTo must point to the
// variable that the update callback sets, since that is how a change of stream gets back here.
static bool RunBind(CArrangerManager* arranger, CSourceStreamsManager* sources, unsigned elementId, const RECT* rect,
                    uint32_t type, const BindSteps& steps, uint32_t* moveTo) {
  if (elementId == 0) return false;
  bool result = false;
  uint32_t stream = 0;
  if (sources && arranger) {
    const uint32_t old = arranger->GetCustomItemStreamId(elementId);
    // An id alone is not enough to update in place: the element may hold a stream of another type,
    // which the type's own update call could not handle.
    const bool same = old != 0 && arranger->GetCustomItemType(elementId) == static_cast<int>(type);
    const uint32_t found = (steps.findOnlyWhenNotSame && same) ? 0 : steps.find();
    if (same) {
      *moveTo = 0;
      result = steps.update(old, found);
      // The stream is chosen by moveTo and not by result, so update can return false and still
      // move the element to another stream.
      stream = *moveTo != 0 ? *moveTo : old;
    } else {
      // old is 0 for an element that showed nothing, and that 0 is passed to ReleaseStream as
      // well.
      sources->ReleaseStream(old);
      // A stream that already shows the same thing is shared instead of opened under a second id.
      // If a picture already runs as stream 7, this element gets 7 too.
      stream = found != 0 ? found : NewStreamId();
      result = steps.open(stream);
    }
  }
  if (arranger) {
    // This part also runs when the open failed or there is no registry, so the element still gets
    // its place and type. In the second case its stream id is 0.
    RECT layout{};
    // A null rect means the current layout rectangle. layout is the storage handed to
    // GetLayoutRect and must live until SetCustomItem has been called.
    const RECT* where = rect ? rect : arranger->GetLayoutRect(&layout);
    arranger->SetCustomItem(elementId, stream, where, static_cast<int>(type));
  }
  return result;
}

// Follows the same course as RunBind, with three differences. It opens the camera even without an
// arranger, it sets the mirror flags before opening, and an element that shows another camera gets
// a different stream instead of an update.
bool CSorvelStreams::BindCameraToRect(unsigned elementId, const RECT* rect, const CameraConfigs* config) {
  if (elementId == 0) return false;
  bool result = false;
  uint32_t stream = 0;
  if (m_sources) {
    const uint32_t old = m_arranger ? m_arranger->GetCustomItemStreamId(elementId) : 0;
    // A null config matches no stream, so the in-place update below cannot be reached with one.
    const uint32_t found = config ? m_sources->FindCameraStream(config->name) : 0;
    // The arranger needs no second null check: old can differ from 0 only if there was an arranger
    // to ask.
    const bool same = old != 0 && m_arranger->GetCustomItemType(elementId) == static_cast<int>(StreamTypeCamera);
    // The element already shows this camera: only its configuration changes, the element stays as it is.
    if (same && found == old) return m_sources->UpdateCameraConfig(old, config);
    m_sources->ReleaseStream(old);
    stream = found != 0 ? found : NewStreamId();
    // The registry must have the mirror flags before the camera opens; SetMirror may have been
    // called when there was no registry to take them.
    m_sources->SetMirror(m_mirrorHorizontal.load(), m_mirrorVertical.load());
    result = m_sources->OpenCamera(stream, config);
  }
  if (m_arranger) {
    RECT layout{};
    const RECT* where = rect ? rect : m_arranger->GetLayoutRect(&layout);
    m_arranger->SetCustomItem(elementId, stream, where, static_cast<int>(StreamTypeCamera));
  }
  return result;
}

bool CSorvelStreams::BindWindowCaptureToRect(unsigned elementId, const RECT* rect, HWND window, const wchar_t* title) {
  uint32_t moveTo = 0;
  BindSteps steps;
  // The callbacks hold references to this method's locals and parameters. That works because
  // RunBind calls them before it returns and does not keep them.
  steps.find = [&] { return m_sources->FindWindowStream(window); };
  steps.update = [&](uint32_t old, uint32_t found) {
    // Another stream already captures this window, so the element moves to it and its own stream
    // is released. Retargeting the old stream instead would leave two streams on one window.
    if (found != 0 && found != old) {
      m_sources->ReleaseStream(old);
      moveTo = found;
      return false;
    }
    return m_sources->SetCaptureWindow(old, window, title);
  };
  steps.open = [&](uint32_t stream) { return m_sources->OpenWindowCapture(stream, window, title); };
  return RunBind(m_arranger, m_sources, elementId, rect, StreamTypeWindow, steps, &moveTo);
}

// An element that already shows a region keeps its stream and only has the region changed, so no
// search is made for it. Other elements first look for a stream with the same region to share.
bool CSorvelStreams::BindRegionCaptureToRect(unsigned elementId, const RECT* rect, const RECT* region) {
  uint32_t moveTo = 0;
  BindSteps steps;
  steps.findOnlyWhenNotSame = true;
  steps.find = [&] { return m_sources->FindDesktopRegionStream(region); };
  steps.update = [&](uint32_t old, uint32_t) { return m_sources->SetDesktopRegion(old, region); };
  steps.open = [&](uint32_t stream) { return m_sources->OpenDesktopRegion(stream, region); };
  return RunBind(m_arranger, m_sources, elementId, rect, StreamTypeDesktopRegion, steps, &moveTo);
}

// Works like the window bind: an element that shows a picture changes it in its own stream, unless
// another stream already has that path, in which case it moves there.
bool CSorvelStreams::BindImageToRect(unsigned elementId, const RECT* rect, const wchar_t* imagePath) {
  uint32_t moveTo = 0;
  BindSteps steps;
  steps.find = [&] { return m_sources->FindPictureStream(imagePath); };
  steps.update = [&](uint32_t old, uint32_t found) {
    if (found != 0 && found != old) {
      m_sources->ReleaseStream(old);
      moveTo = found;
      return false;
    }
    return m_sources->ChangePicture(old, imagePath);
  };
  steps.open = [&](uint32_t stream) { return m_sources->OpenPicture(stream, imagePath); };
  return RunBind(m_arranger, m_sources, elementId, rect, StreamTypePicture, steps, &moveTo);
}

// ---- engine-wide sources ----

void CSorvelStreams::OpenCamera(const CameraConfigs* config) {
  if (!m_sources) return;
  m_sources->SetMirror(m_mirrorHorizontal.load(), m_mirrorVertical.load());
  m_sources->SetRtmpStreamType(0);
  // An engine-wide source uses its type as its stream id, so there is one camera of this kind.
  // Streams bound to elements take their ids from NewStreamId or share a matching stream.
  m_sources->OpenCamera(StreamTypeCamera, config);
}

bool CSorvelStreams::OpenHookgrab(const char* gameName) {
  if (!m_sources) return false;
  m_sources->SetRtmpStreamType(0);
  return m_sources->OpenGameSource(StreamTypeGame, gameName);
}

bool CSorvelStreams::OpenMonitorCapture(unsigned monitorIndex) {
  if (!m_sources) return false;
  m_sources->SetRtmpStreamType(0);
  return m_sources->OpenMonitorCapture(StreamTypeMonitorCapture, monitorIndex);
}

// Opens an engine-wide source and makes its type the current one if the priority list of the
// present layout mode contains it. Callers must have checked m_sources, which is used here without
// a test. The arranger stays locked while open runs, so a slow open holds up the output pass.
bool CSorvelStreams::OpenAsCurrentSource(unsigned type, const std::function<bool()>& open) {
  // The output pass chooses its sources under the arranger's lock: it sees the new source current
  // from its first pass on.
  if (m_arranger) m_arranger->Lock();
  const int mode = m_arranger ? m_arranger->GetLayoutMode() : 0;
  const bool shown = m_priority && m_priority->Contains(mode, static_cast<int>(type));
  // Outside the priority list the source is still opened, but the current type is reset to 0.
  m_sources->SetRtmpStreamType(shown ? type : 0);
  const bool opened = open();
  // A source that did not open must not take the place of one that runs.
  if (!opened) m_sources->SetRtmpStreamType(0);
  if (m_arranger) m_arranger->Unlock();
  return opened;
}

bool CSorvelStreams::OpenWindowCapture(HWND window) {
  if (!m_sources) return false;
  // A running window capture is pointed at the new window in place, without the lock and without
  // touching the current source type.
  if (m_sources->IsStreamActive(StreamTypeWindow))
    return m_sources->SetCaptureWindow(StreamTypeWindow, window, nullptr);
  return OpenAsCurrentSource(StreamTypeWindow,
                             [&] { return m_sources->OpenWindowCapture(StreamTypeWindow, window, nullptr); });
}

bool CSorvelStreams::OpenRegionCapture(const RECT* region) {
  if (!m_sources) return false;
  if (m_sources->IsStreamActive(StreamTypeDesktopRegion))
    return m_sources->SetDesktopRegion(StreamTypeDesktopRegion, region);
  return OpenAsCurrentSource(StreamTypeDesktopRegion,
                             [&] { return m_sources->OpenDesktopRegion(StreamTypeDesktopRegion, region); });
}

// Opens under the id the caller gives and leaves the current source type alone, unlike
// OpenHookgrab, which resets it. Id 0 is refused.
bool CSorvelStreams::OpenHookgrabStream(unsigned streamId, unsigned /*reserved*/, const char* gameName) {
  return streamId != 0 && m_sources && m_sources->OpenGameSource(streamId, gameName);
}

bool CSorvelStreams::OpenMonitorCaptureStream(unsigned streamId, unsigned /*reserved*/, unsigned monitorIndex) {
  return streamId != 0 && m_sources && m_sources->OpenMonitorCapture(streamId, monitorIndex);
}

bool CSorvelStreams::SetFillRect(unsigned elementId, const RECT* rect) {
  // The background type serves as both stream id and type, and no source is opened for it.
  return m_arranger && rect && m_arranger->SetCustomItem(elementId, StreamTypeBackground, rect, StreamTypeBackground);
}

bool CSorvelStreams::OpenObsInput(unsigned elementId) {
  if (m_sources) m_sources->OpenObsInput(elementId);
  if (m_arranger) {
    const ArrangerSize output = m_arranger->GetArrangerSize();
    // The element is made to cover the whole output, whatever rectangle it had before.
    const RECT whole{0, 0, output.width, output.height};
    m_arranger->SetCustomItem(elementId, StreamTypeObsInput, &whole, StreamTypeObsInput);
  }
  return false;
}

// ---- queries ----

bool CSorvelStreams::IsRectStreamActive(unsigned elementId) {
  return m_sources && m_arranger && m_sources->IsStreamActive(m_arranger->GetCustomItemStreamId(elementId));
}

bool CSorvelStreams::GetRectFlag(unsigned elementId) { return m_arranger && m_arranger->GetCustomItemFlag(elementId); }

bool CSorvelStreams::GetSelectedRects(std::vector<LayoutItem>* out) {
  return m_arranger && m_arranger->GetSelectedItems(out);
}

bool CSorvelStreams::GetStreamRect(unsigned elementId, RECT* out) {
  if (!m_arranger || !out) return false;
  m_arranger->GetCustomItemRect(out, elementId);
  // Judges by the rectangle alone: one edge above 0 is enough. {-50, -20, 100, 80} counts as
  // present, while {0, 0, 0, 0} and {-200, -100, 0, 0} do not.
  return out->left > 0 || out->top > 0 || out->right > 0 || out->bottom > 0;
}

void CSorvelStreams::GetAllRects(std::vector<LayoutItem>* out) {
  if (m_arranger) m_arranger->GetCustomItems(out);
}

// Returns the caller's own pointer so that the call can be used inside an expression. Null gives
// null, and without an arranger the rectangle is zeroed.
RECT* CSorvelStreams::GetRect(RECT* out, unsigned elementId) {
  if (!out) return out;
  if (m_arranger) {
    m_arranger->GetCustomItemRect(out, elementId);
  } else {
    *out = ZeroRect();
  }
  return out;
}

int CSorvelStreams::GetRectType(unsigned elementId) {
  return m_arranger ? m_arranger->GetCustomItemType(elementId) : 0;
}

int CSorvelStreams::GetLayoutPageIndex() { return m_arranger ? m_arranger->GetPageIndex() : 0; }

unsigned CSorvelStreams::GetRectStreamId(unsigned elementId) {
  return m_arranger ? m_arranger->GetCustomItemStreamId(elementId) : 0;
}

RECT* CSorvelStreams::GetLayoutBounds(RECT* out) {
  if (!out) return out;
  *out = ZeroRect();
  if (!m_arranger) return out;
  // In custom mode the bounds come from asking for element 0; in the other modes they are the
  // layout rectangle.
  if (m_arranger->GetLayoutMode() == LAYOUT_CUSTOM) return m_arranger->GetCustomItemRect(out, 0);
  return m_arranger->GetLayoutRect(out);
}

SIZE* CSorvelStreams::GetStreamSize(SIZE* out, unsigned streamId) {
  if (!out) return out;
  *out = SIZE{0, 0};
  // The size was set to zero above, so it has a defined value even without a registry.
  if (m_sources) m_sources->GetStreamInfo(out, streamId);
  return out;
}

RECT* CSorvelStreams::GetMainRect(RECT* out, unsigned /*reserved*/) {
  if (!out) return out;
  if (m_arranger) return m_arranger->GetMainRect(out);
  *out = ZeroRect();
  return out;
}

int CSorvelStreams::GetRectCount() { return m_arranger ? m_arranger->GetSourceCount() : 0; }

void CSorvelStreams::GetStreamList(std::vector<std::pair<uint32_t, uint32_t>>* out) {
  if (m_sources && out) m_sources->GetAllStreams(out);
}

bool CSorvelStreams::GetCameraStreamInfo(unsigned streamId, CameraConfigs* out) {
  return m_sources && out && m_sources->GetCameraConfig(streamId, out);
}

// The registry writes at most kEngineTextCapacity bytes of the name and 256 characters of the title,
// terminated.
bool CSorvelStreams::GetHookgrabName(unsigned streamId, char* out) {
  return m_sources && m_sources->GetGameSourceName(streamId, out);
}

bool CSorvelStreams::GetMonitorCaptureIndex(unsigned streamId, unsigned* out) {
  return m_sources && m_sources->GetCaptureMonitor(streamId, out);
}

bool CSorvelStreams::GetWindowCaptureInfo(unsigned streamId, HWND* out, wchar_t* title) {
  return m_sources && m_sources->GetCaptureWindowInfo(streamId, out, title);
}

bool CSorvelStreams::GetRegionCaptureRect(unsigned streamId, RECT* out) {
  return m_sources && m_sources->GetCaptureRect(streamId, out);
}

bool CSorvelStreams::GetImageStreamPath(unsigned streamId, wchar_t* out) {
  // The registry writes at most MAX_PATH (kEngineTextCapacity) characters, terminated.
  return m_sources && out && m_sources->GetPicturePath(streamId, out);
}

void CSorvelStreams::Reserved67(unsigned, unsigned) {}

void CSorvelStreams::ReleaseStream(unsigned streamIdOrType) {
  if (m_sources) m_sources->ReleaseStream(streamIdOrType);
}

void CSorvelStreams::UpdateCameraStream(const CameraConfigs* config) {
  // Addresses the engine-wide camera by its type. A camera bound to an element under its own id is
  // updated through BindCameraToRect.
  if (m_sources) m_sources->UpdateCameraConfig(StreamTypeCamera, config);
}

bool CSorvelStreams::OpenImage(const wchar_t* path) {
  if (!m_sources) return false;
  // A running picture is exchanged in place and the current source type is kept; only a fresh open
  // resets that type to 0.
  if (m_sources->IsStreamActive(StreamTypePicture)) return m_sources->ChangePicture(StreamTypePicture, path);
  m_sources->SetRtmpStreamType(0);
  return m_sources->OpenPicture(StreamTypePicture, path);
}

bool CSorvelStreams::UseLandscapeDefaultImage() { return m_sources && m_sources->LoadDefaultPictures(1); }

void CSorvelStreams::SwitchScreens() {
  if (m_arranger) m_arranger->ToggleSwap();
}

// Switches the arranger first and then brings the sources into line with it. The order matters:
// frame rate, content rectangle and layout rectangle are read back from the arranger and must be
// those of the new mode.
void CSorvelStreams::SetLayoutMode(int mode) {
  if (!m_arranger || !m_sources) return;
  const ArrangerSize size = m_arranger->GetArrangerSize();
  m_arranger->SetOutputSize(size.width, size.height, 1);
  m_arranger->SetLayout(mode);
  m_sources->SetRtmpStreamType(0);
  m_sources->SetFps(m_arranger->GetFps());
  RECT content{};
  m_sources->SetStreamRect(StreamTypeCamera, m_arranger->GetContentRect(&content, 1));
  // Read again after the switch, so that the rectangles below use the size now in force and not
  // the one from before.
  const ArrangerSize output = m_arranger->GetArrangerSize();
  // The half layouts crop the default picture to the layout rectangle, and the custom layout gives
  // the OBS input the full output. Other modes need neither step.
  if (mode == LAYOUT_HALF || mode == LAYOUT_HALF70 || mode == LAYOUT_HALF80) {
    RECT layout{};
    const SIZE outputSize{output.width, output.height};
    m_sources->SetDefaultPictureCrop(m_arranger->GetLayoutRect(&layout), &outputSize);
  } else if (mode == LAYOUT_CUSTOM) {
    const RECT whole{0, 0, output.width, output.height};
    m_sources->SetStreamRect(StreamTypeObsInput, &whole);
  }
}

// Without an arranger this answers 1, whereas SetPrioritySource and OpenAsCurrentSource fall back
// to mode 0.
int CSorvelStreams::GetLayoutMode() { return m_arranger ? m_arranger->GetLayoutMode() : 1; }

bool CSorvelStreams::IsSourceActive(unsigned streamIdOrType) {
  return m_sources && m_sources->IsStreamActive(streamIdOrType);
}

bool CSorvelStreams::IsPrioritySourceActive() {
  if (!m_priority || !m_sources) return false;
  // Reads the priority list under 1 whatever layout mode is set, and stops at the first type with
  // an active stream. An empty list gives false.
  for (int i = 0; i < m_priority->GetCount(1); ++i) {
    if (m_sources->IsStreamActive(static_cast<uint32_t>(m_priority->GetType(1, i)))) return true;
  }
  return false;
}

void CSorvelStreams::SetPrioritySource(unsigned type) {
  const int mode = m_arranger ? m_arranger->GetLayoutMode() : 0;
  // A type outside the list of the present layout mode is ignored and the current source stays.
  // Whether a source of that type is running is not checked.
  if (m_priority && m_sources && m_priority->Contains(mode, static_cast<int>(type))) m_sources->SetRtmpStreamType(type);
}

void CSorvelStreams::SetGameBackgroundImage(const wchar_t* picture) {
  if (m_sources) m_sources->SetPictureSlot56(picture);
}

void CSorvelStreams::CheckCaptureMonitorSize() {
  // No size is compared here; each call resets the game source.
  if (m_sources) m_sources->ResetGameSource();
}

SIZE* CSorvelStreams::GetOutputSize(SIZE* out) {
  if (!out) return out;
  *out = SIZE{0, 0};
  if (m_arranger) {
    const ArrangerSize size = m_arranger->GetArrangerSize();
    *out = SIZE{size.width, size.height};
  }
  return out;
}

// 15 is the answer while there is no arranger, so callers that divide by the rate do not meet a 0
// from that case.
int CSorvelStreams::GetOutputFps() { return m_arranger ? m_arranger->GetFps() : 15; }

// Stores the flag and tells no other object, so it takes effect when the flag is next read.
void CSorvelStreams::SetCompareMode(bool on) { m_compare.store(on); }
