/*
 * Runs and draws one subtitle object. Start fills the geometries, sets up or drops the movie, text
 * and panel layers, and last launches the playing thread, which waits on go_ until Signal opens a
 * round. In a round that thread moves the layers one step about every 33 ms and counts finished
 * passes; a movie with no motion and no cyclic play is counted from the host's event instead. The
 * output thread copies positions under the geometry locks and draws movie, panel and text in that
 * order. Stop joins the playing thread, so it must not be called from a callback made on that
 * thread.
 */
#include "CFlairtext.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "CPBOPixelSink.h"
#include "CSubtitleBackground.h"
#include "CTextRenderer.h"
#include "shadeworks/IGPUCombiner.h"
#include "texelcore/CGLObjectFactory.h"

namespace {

// PlayingProc paces its steps with this value and TakeMoving turns pixels per second into pixels
// per step with it; the two must agree or layers run at the wrong speed.
constexpr int kStepMs = 33;

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Rectangles that do not overlap give 0, 0, 0, 0 instead of crossed edges, so callers meet one
// form of empty.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (Empty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

// An empty side is ignored rather than merged: 0, 0, 0, 0 joined with 100, 100, 200, 150 gives the
// second rectangle, not one stretched to the origin. GetBounds relies on this when it starts from
// an empty result.
RECT Union(const RECT& a, const RECT& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Puts crossed edges in order, so left 800 and right 0 become 0 and 800. The wrap and end tests
// compare positions with particular edges and would misfire on a reversed rectangle.
RECT Normalised(const RECT& r) {
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}

RECT Offset(const RECT& r, POINT b) { return RECT{r.left + b.x, r.top + b.y, r.right + b.x, r.bottom + b.y}; }

// The visible part of a w x h image placed at q inside k: dst in target units, src in the image.
bool Visible(POINT q, int w, int h, const RECT& k, RECT* dst, RECT* src) {
  *dst = Intersect(RECT{q.x, q.y, q.x + w, q.y + h}, k);
  // Taking q away from dst gives image coordinates. An image 200 wide at x -50 in a clip from 0 to
  // 800 has dst 0 to 150 and src 50 to 200.
  if (Empty(*dst)) return false;
  *src = RECT{dst->left - q.x, dst->top - q.y, dst->right - q.x, dst->bottom - q.y};
  return !Empty(*src);
}

// Hands out slots in drawing order, not by layer: without a movie the panel or text gets slot 0.
// Textures and PBOs are made on first use and kept in the caller's list for later frames, so a GL
// context must be current.
LayerSlot& NextSlot(LayerSlotList* slots, size_t* index) {
  if (*index >= slots->size()) slots->push_back(LayerSlot{});
  LayerSlot& slot = (*slots)[(*index)++];
  if (!slot.texture) slot.texture = CGLObjectFactory::CreateTexture();
  if (!slot.pbo) slot.pbo = CGLObjectFactory::CreatePBO(PBO_UNPACK, 32);
  return slot;
}

}  // namespace

// An auto-reset event, initially unset: one Signal releases one wait, a Signal sent before the
// thread waits is remembered, and several sent before that wait count as one.
CFlairtext::CFlairtext() { go_ = CreateEventW(nullptr, FALSE, FALSE, nullptr); }

// Stop comes first because the playing thread uses the layers and go_; once it is joined they can
// be freed and the handle closed.
CFlairtext::~CFlairtext() {
  Stop();
  ISwfhost* host = nullptr;
  {
    std::lock_guard<std::mutex> lock(hostLock_);
    std::swap(host, host_);
  }
  DeleteSwfhost(host);  // outside the lock: the host's thread may be waiting for it in an event
  {
    std::lock_guard<std::mutex> lock(backgroundLock_);
    delete panel_;
    panel_ = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(rendererLock_);
    delete renderer_;
    renderer_ = nullptr;
  }
  CloseHandle(go_);
}

// Leaves pos and remainder alone, so the caller decides whether the layer restarts or travels on.
// A speed of 1000 pixels per second becomes 33 pixels per step.
void CFlairtext::TakeMoving(Geometry* g, const MovingInfo& m) {
  g->rect = Normalised(m.moving_rect);
  g->start = m.start_pos;
  g->direction = m.direction;
  g->speed = float(m.speed_in_pixels_per_sec * kStepMs / 1000);
  g->cyclic = m.is_cyclically_moving;
}

bool CFlairtext::Start(const FlairtextItem& item, bool loop) {
  ResetEvent(go_);
  // An object that is already started keeps its present content: the new item is ignored and the
  // call still succeeds.
  if (state_ != 0) return true;
  // A thread of an earlier round that is still leaving is joined before a new one starts.
  if (thread_.joinable()) {
    // The old thread may be waiting on go_, so it needs both the flag and the event to leave. The
    // join is required because assigning to a joinable std::thread ends the process, and stop_ may
    // be cleared only after it, or the old thread could carry on.
    stop_ = true;
    SetEvent(go_);
    thread_.join();
    ResetEvent(go_);
  }
  loop_ = loop;
  startTime_ = int64_t(std::time(nullptr));
  state_ = 1;
  stop_ = false;
  if (item.flash) {
    {
      std::lock_guard<std::mutex> lock(flashGeoLock_);
      TakeMoving(&flashGeo_, item.flash->moving_info);
      flashGeo_.pos = flashGeo_.start;
    }
    flashCyclicPlay_ = item.flash->is_cyclically_playing;
    std::lock_guard<std::mutex> lock(hostLock_);
    if (!host_) {
      host_ = CreateSwfhost();
      if (host_) host_->SetEventHandler(this);
    }
    std::error_code ec;
    // The length is bounded at 260 because the file name array may be filled to its end without a
    // terminator.
    const std::string path = WideToUtf8(std::wstring(item.flash->file, wcsnlen(item.flash->file, 260)));
    if (!std::filesystem::is_regular_file(path, ec)) {
      state_ = 0;
      return false;
    }
    // A malformed movie fails as a missing one does, instead of an object that never plays.
    if (host_ && !host_->Play(item.flash->file, 0, 0)) {
      state_ = 0;
      return false;
    }
  } else {
    ISwfhost* host = nullptr;
    {
      std::lock_guard<std::mutex> lock(hostLock_);
      // The pointer is taken out under the lock and the host deleted outside it, as its event
      // thread may be waiting for hostLock_ in OnPlayedOnce.
      std::swap(host, host_);
    }
    if (host) {
      host->Stop();
      DeleteSwfhost(host);
    }
  }
  if (item.subtitle) {
    std::lock_guard<std::mutex> rlock(rendererLock_);
    {
      std::lock_guard<std::mutex> lock(textGeoLock_);
      TakeMoving(&textGeo_, item.subtitle->moving_info);
      textGeo_.pos = textGeo_.start;
    }
    if (!renderer_) renderer_ = new CTextRenderer();
    renderer_->SetText(item.subtitle->text, &item.subtitle->font_info);
  } else {
    std::lock_guard<std::mutex> rlock(rendererLock_);
    delete renderer_;
    renderer_ = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(backgroundLock_);
    if (!item.background || item.background->opacity <= 0) {
      delete panel_;
      panel_ = nullptr;
      // Zero opacity makes the drawing and bounds code skip the panel.
      background_.opacity = 0;
    } else {
      background_ = *item.background;
      if (!panel_) panel_ = new CSubtitleBackground();
    }
  }
  playTimes_ = item.playTimes;
  remaining_ = item.playTimes;
  // Launched last, since PlayingProc reads the geometries and the presence of layers once at its
  // beginning to decide which layers count as moving.
  thread_ = std::thread([this] { PlayingProc(); });
  return true;
}

void CFlairtext::Stop() {
  // Set before the event, so a thread woken from its wait sees the flag and leaves instead of
  // starting a round.
  stop_ = true;
  {
    std::lock_guard<std::mutex> lock(hostLock_);
    if (host_) host_->Stop();
  }
  SetEvent(go_);
  if (thread_.joinable()) thread_.join();
  ResetEvent(go_);
  state_ = 0;
}

void CFlairtext::Signal() { SetEvent(go_); }

int CFlairtext::GetState() {
  std::lock_guard<std::mutex> lock(hostLock_);
  // With a host the movie has a say: 2 needs both a running thread and a playing movie, and
  // otherwise the answer is 1. Without a host state_ is reported as it is.
  if (host_) return state_ == 2 && host_->IsPlaying() ? 2 : 1;
  return state_;
}

void CFlairtext::SetText(const SubtitleInfo* text) {
  if (!text) return;
  std::lock_guard<std::mutex> rlock(rendererLock_);
  if (!renderer_) return;
  {
    std::lock_guard<std::mutex> lock(textGeoLock_);
    // Position and fraction survive the change, so new text continues from where the old one was
    // instead of jumping back to its start.
    const POINT pos = textGeo_.pos;
    const float remainder = textGeo_.remainder;
    TakeMoving(&textGeo_, text->moving_info);
    textGeo_.pos = pos;
    textGeo_.remainder = remainder;
  }
  renderer_->SetText(text->text, &text->font_info);
}

void CFlairtext::SetBackground(const BackgroundInfo* background) {
  if (!background) return;
  std::lock_guard<std::mutex> lock(backgroundLock_);
  background_ = *background;
  // A panel is created only once there is something to show. An existing one stays when opacity
  // falls to 0 and is merely skipped.
  if (!panel_ && background_.opacity > 0) panel_ = new CSubtitleBackground();
}

bool CFlairtext::FlashSize(int* w, int* h) {
  *w = *h = 0;
  std::lock_guard<std::mutex> lock(hostLock_);
  return host_ && host_->GetFrameSize(w, h) && *w > 0 && *h > 0;
}

void CFlairtext::TextSize(int* w, int* h) {
  *w = *h = 0;
  std::lock_guard<std::mutex> lock(rendererLock_);
  if (renderer_) renderer_->GetSize(w, h);
}

void CFlairtext::MoveLayer(bool flash) {
  {
    std::lock_guard<std::mutex> lock(hostLock_);
    // The movie moves only while it plays, and text beside a movie waits until that movie is ready
    // or playing, so it does not run ahead during loading.
    if (flash && (!host_ || !host_->IsPlaying())) return;
    if (!flash && host_ && !host_->IsReady() && !host_->IsPlaying()) return;
  }
  int w = 0, h = 0, ow = 0, oh = 0;
  if (flash) {
    FlashSize(&w, &h);
    TextSize(&ow, &oh);
  } else {
    TextSize(&w, &h);
    FlashSize(&ow, &oh);
  }
  // Both geometries are copied one after the other, so the two geometry locks are not held
  // together here and the sums below run without a lock.
  Geometry fg, tg;
  {
    std::lock_guard<std::mutex> lock(flashGeoLock_);
    fg = flashGeo_;
  }
  {
    std::lock_guard<std::mutex> lock(textGeoLock_);
    tg = textGeo_;
  }
  const Geometry& me = flash ? fg : tg;
  RECT rect = me.rect;
  // With a second layer present the travel area is widened to include this layer's own start,
  // which may lie outside its rectangle.
  if (ow != 0 && oh != 0) {
    rect.left = std::min(rect.left, me.start.x);
    rect.right = std::max(rect.right, me.start.x);
    rect.top = std::min(rect.top, me.start.y);
    rect.bottom = std::max(rect.bottom, me.start.y);
    if (fg.direction == tg.direction && fg.direction >= 1 && fg.direction <= 4 &&
        std::fabs(fg.speed - tg.speed) < 1e-5f && fg.speed != 0.f) {
      const int fw = flash ? w : ow, fh = flash ? h : oh, tw = flash ? ow : w, th = flash ? oh : h;
      const RECT u = Union(RECT{fg.start.x, fg.start.y, fg.start.x + fw, fg.start.y + fh},
                           RECT{tg.start.x, tg.start.y, tg.start.x + tw, tg.start.y + th});
      // Layers with equal direction and speed wrap as one block. Take a movie at x 0, 100 wide,
      // and text at 120, 200 wide: the union ends at 320, giving widths 320 and 200. Moving left
      // past edge 0, the movie wraps at -320 and the text at -200, which is the same step while
      // they stay 120 apart.
      w = u.right - me.start.x;
      h = u.bottom - me.start.y;
    }
  }
  if (w == 0 || h == 0 || me.speed <= 1e-5f || me.direction < 1 || me.direction > 4) return;
  std::lock_guard<std::mutex> lock(flash ? flashGeoLock_ : textGeoLock_);
  Geometry& g = flash ? flashGeo_ : textGeo_;
  // Positions are whole pixels, so the fraction is carried over: a speed of 2.5 moves 2, 3, 2, 3
  // pixels in successive steps.
  g.remainder += g.speed;
  int n = 0;
  if (g.remainder >= 1.0f) {
    n = int(g.remainder);
    g.remainder -= float(n);
  }
  POINT& p = g.pos;
  const RECT& r = rect;
  // Directions 1 to 4 are right, left, down and up. The first test stops a layer from lying
  // further out than just beyond its entry edge; the second sends a cyclic layer back there once
  // it has left. In a rectangle from 0 to 800, a layer 200 wide going right wraps at 800 to -200.
  switch (g.direction) {
    case 1:
      p.x += n;
      if (p.x < r.left - w) p.x = r.left - w;
      if (p.x >= r.right && g.cyclic) p.x = r.left - w;
      break;
    case 2:
      p.x -= n;
      if (p.x > r.right) p.x = r.right;
      if (p.x <= r.left - w && g.cyclic) p.x = r.right;
      break;
    case 3:
      p.y += n;
      if (p.y < r.top - h) p.y = r.top - h;
      if (p.y >= r.bottom && g.cyclic) p.y = r.top - h;
      break;
    case 4:
      p.y -= n;
      if (p.y > r.bottom) p.y = r.bottom;
      if (p.y <= r.top - h && g.cyclic) p.y = r.bottom;
      break;
  }
}

bool CFlairtext::EndReached(bool flash) {
  int w = 0, h = 0;
  if (flash) {
    {
      std::lock_guard<std::mutex> lock(hostLock_);
      // A busy host may not have a frame size yet, and the size test below would take that for a
      // finished layer.
      if (host_ && host_->IsBusy()) return false;
    }
    if (!FlashSize(&w, &h)) return true;
  } else {
    TextSize(&w, &h);
    if (w == 0 || h == 0) return true;
  }
  Geometry g;
  {
    std::lock_guard<std::mutex> lock(flash ? flashGeoLock_ : textGeoLock_);
    g = flash ? flashGeo_ : textGeo_;
  }
  // A cyclic or motionless layer has no end of its own, so it holds the pass open until something
  // else ends it.
  if (g.speed <= 1e-7f || g.direction < 1 || g.direction > 4 || w == 0 || h == 0 || g.cyclic) return false;
  switch (g.direction) {
    case 1:
      return g.pos.x >= g.rect.right;
    case 2:
      // The layer must be wholly outside: with left edge 0 and width 200, the pass ends at x -200.
      return g.pos.x <= g.rect.left - w;
    case 3:
      return g.pos.y >= g.rect.bottom;
    default:
      return g.pos.y <= g.rect.top - h;
  }
}

void CFlairtext::PlayingProc() {
  OutputDebugStringA("CFlairtext::PlayingProc() starts \r");
  OutputDebugStringA("CFlairtext::PlayingFSProc() starts \r");
  if (CFlairtextEventHandler* owner = owner_) owner->OnStart();
  state_ = 2;
  {
    bool hasHost, hasRenderer;
    {
      std::lock_guard<std::mutex> lock(hostLock_);
      hasHost = host_ != nullptr;
    }
    {
      std::lock_guard<std::mutex> lock(rendererLock_);
      hasRenderer = renderer_ != nullptr;
    }
    std::lock_guard<std::mutex> f(flashGeoLock_);
    std::lock_guard<std::mutex> t(textGeoLock_);
    // Decided once for the thread's life, not per round; a later SetText changes the speed but not
    // which layers decide the end of a pass.
    flashMoves_ = hasHost && flashGeo_.direction != 0 && flashGeo_.speed > 0;
    textMoves_ = hasRenderer && textGeo_.direction != 0 && textGeo_.speed > 0;
  }
  auto playsRemain = [this] {
    // Zero play times means no limit and a negative value means no pass at all; otherwise the
    // passes left decide.
    const int32_t pt = playTimes_;
    if (pt == 0) return true;
    if (pt < 0) return false;
    return remaining_ >= 1;
  };
  auto hostActive = [this] {
    std::lock_guard<std::mutex> lock(hostLock_);
    return host_ && (host_->IsBusy() || host_->IsPlaying());
  };
  do {
    // One Signal buys one round. With loop_ set, the thread comes back here after the round and
    // waits for the next.
    WaitForSingleObject(go_, INFINITE);
    if (stop_) break;
    // Refilled for each round, as the last one used the count up.
    remaining_ = int32_t(playTimes_);
    {
      std::lock_guard<std::mutex> lock(hostLock_);
      if (host_) host_->Restart();
    }
    inRound_ = true;
    while (!stop_ && playsRemain()) {
      {
        std::lock_guard<std::mutex> f(flashGeoLock_);
        flashGeo_.pos = flashGeo_.start;
      }
      {
        std::lock_guard<std::mutex> t(textGeoLock_);
        textGeo_.pos = textGeo_.start;
      }
      lastStep_ = GetTickCount64();
      // The count is tested again at every step because the host's thread can lower it through
      // OnPlayedOnce. With no moving layer, that or stop_ is the only way out.
      while (!stop_ && playsRemain()) {
        MoveLayer(true);
        MoveLayer(false);
        const uint64_t elapsed = GetTickCount64() - lastStep_;
        // Work time is taken off the sleep to hold the pace: a step that took 5 ms sleeps 28, and
        // one that took 33 or more does not sleep.
        if (elapsed < uint64_t(kStepMs)) Sleep(DWORD(kStepMs - elapsed));
        lastStep_ = GetTickCount64();
        bool end = false;
        if (flashMoves_ && textMoves_)
          end = (EndReached(true) && EndReached(false)) || !hostActive();
        else if (flashMoves_)
          end = EndReached(true) || !hostActive();
        else if (textMoves_)
          end = EndReached(false);
        if (end) break;
      }
      // Passes are counted here only for motion or cyclic play; for a plain movie OnPlayedOnce
      // counts them.
      if (flashMoves_ || textMoves_ || flashCyclicPlay_) --remaining_;
    }
    inRound_ = false;
    if (flashMoves_ || textMoves_ || flashCyclicPlay_) {
      {
        std::lock_guard<std::mutex> lock(hostLock_);
        if (host_) host_->Pause();
      }
      if (CFlairtextEventHandler* owner = owner_) owner->OnPlayedOnce();
    }
  } while (!stop_ && loop_);
  ISwfhost* host = nullptr;
  {
    std::lock_guard<std::mutex> lock(hostLock_);
    // A thread that ends by itself also drops the movie and text, so the next Start builds new
    // ones.
    std::swap(host, host_);
  }
  DeleteSwfhost(host);
  {
    std::lock_guard<std::mutex> lock(rendererLock_);
    delete renderer_;
    renderer_ = nullptr;
  }
  // From here Start accepts a new item although this thread still has OnFinish to call, which is
  // why Start joins first.
  state_ = 0;
  if (CFlairtextEventHandler* owner = owner_) owner->OnFinish();
  OutputDebugStringA("CFlairtext::PlayingFSProc() ends \r");
  OutputDebugStringA("CFlairtext::PlayingProc() ends \r");
}

void CFlairtext::OnPlayedOnce(ENUM_FILE_TYPE) {
  if (stop_ || !inRound_) return;  // a waiting object's movie is not its turn: it must not advance the player
  // PlayingProc counts these passes itself; counting the movie's as well would use the round up
  // twice as fast.
  if (flashMoves_ || textMoves_ || flashCyclicPlay_) return;
  // With two play times the first pass leaves 1 and the movie goes on; the second leaves 0 and
  // closes the round.
  if (--remaining_ <= 0) {
    if (!inRound_.exchange(false)) return;
    {
      std::lock_guard<std::mutex> lock(hostLock_);
      if (host_) host_->Pause();
    }
    if (CFlairtextEventHandler* owner = owner_) owner->OnPlayedOnce();
  }
}

bool CFlairtext::GetBounds(float scale, RECT* out) {
  if (state_ != 2 || !out) return false;
  RECT result{0, 0, 0, 0};
  int w = 0, h = 0;
  if (FlashSize(&w, &h)) {
    std::lock_guard<std::mutex> lock(flashGeoLock_);
    const POINT p = flashGeo_.pos;
    // Scale changes the size, not the position: 200 pixels at scale 0.5 count as 100 from the same
    // corner. What lies outside the layer's rectangle is cut off.
    result = Union(result, Intersect(RECT{p.x, p.y, p.x + LONG(w * scale), p.y + LONG(h * scale)}, flashGeo_.rect));
  }
  RECT textRect;
  {
    std::lock_guard<std::mutex> rlock(rendererLock_);
    w = h = 0;
    if (renderer_) renderer_->GetSize(&w, &h);
    std::lock_guard<std::mutex> lock(textGeoLock_);
    textRect = textGeo_.rect;
    if (w > 0 && h > 0) {
      const POINT p = textGeo_.pos;
      result = Union(result, Intersect(RECT{p.x, p.y, p.x + LONG(w * scale), p.y + LONG(h * scale)}, textGeo_.rect));
    }
  }
  {
    std::lock_guard<std::mutex> lock(backgroundLock_);
    if (background_.opacity > 0 && panel_) {
      RECT r;
      panel_->GetRect(&r, &textRect);
      result = Union(result, r);
    }
  }
  *out = result;
  return true;
}

bool CFlairtext::HitTest(POINT p, float scale) {
  RECT r;
  // Right and bottom edges are excluded, so an empty rectangle is never hit.
  return GetBounds(scale, &r) && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void CFlairtext::RenderToTexture(int W, int H, IGPUCombiner* combiner, LayerSlotList* slots, POINT b, float scale) {
  if (state_ != 2 || !combiner || !slots || scale <= 1e-7f) return;
  // Dividing the target by the scale lets rectangles stay in layer pixels: 1920 at scale 0.5
  // becomes 3840, of which 200 layer pixels take the share that 100 have of 1920.
  const int tw = int(W / scale), th = int(H / scale);
  size_t index = 0;
  {
    std::lock_guard<std::mutex> lock(hostLock_);
    if (host_) {
      LayerSlot& slot = NextSlot(slots, &index);
      int w = 0, h = 0;
      CPBOPixelSink sink(slot.pbo);
      if (host_->RenderToTexture(slot.texture, &w, &h, &sink) && w > 0 && h > 0) {
        Geometry g;
        {
          std::lock_guard<std::mutex> f(flashGeoLock_);
          g = flashGeo_;
        }
        RECT dst, src;
        if (Visible(POINT{g.pos.x + b.x, g.pos.y + b.y}, w, h, Offset(g.rect, b), &dst, &src)) {
          // The host's rows run top-down, where the combiner reads a texture's rows bottom-up (as
          // the text's): the source rectangle is given mirrored, so that the movie stands upright.
          const RECT rows{src.left, h - src.top, src.right, h - src.bottom};
          // With h 100, source rows 0 to 40 have become top 100 and bottom 60.
          combiner->SetDstRect(&dst, tw, th, false);
          combiner->SetSrcRect(&rows, w, h, false);
          combiner->Draw(slot.texture, true);
        }
      }
    }
  }
  // Held to the end, so SetText cannot change the text's size between GetSize and GetBits.
  std::lock_guard<std::mutex> rlock(rendererLock_);
  RECT box;
  POINT pos;
  {
    std::lock_guard<std::mutex> t(textGeoLock_);
    box = Offset(textGeo_.rect, b);
    pos = POINT{textGeo_.pos.x + b.x, textGeo_.pos.y + b.y};
  }
  int bw = 0, bh = 0;
  if (renderer_) renderer_->GetSize(&bw, &bh);
  {
    std::lock_guard<std::mutex> lock(backgroundLock_);
    if (background_.opacity != 0 && panel_ && renderer_) {
      // An overspread panel takes the width of the whole text rectangle; otherwise it follows the
      // text image as it moves.
      if (!background_.is_overspread) box = RECT{pos.x, pos.y, pos.x + bw, pos.y + bh};
      if (bw > 0 && bh > 0) {
        LayerSlot& slot = NextSlot(slots, &index);
        int pw = 0, ph = 0;
        POINT off{0, 0};
        panel_->DrawToTexture(slot.texture, &pw, &ph, &off, slot.pbo, box.right - box.left, bh, int(background_.color),
                              background_.opacity / 100.f);
        // A panel reaching above the target is pushed down, not cropped: top -5 with height 50
        // becomes 0 to 50.
        const LONG top = std::max<LONG>(box.top + off.y, 0);
        const RECT rect{box.left + off.x, top, box.left + off.x + pw, top + ph};
        combiner->SetDstRect(&rect, tw, th, true);
        combiner->Draw(slot.texture, true);
      }
    }
  }
  if (renderer_ && bw > 0 && bh > 0) {
    const size_t bytes = size_t(BufferStride(bw, 32)) * bh;
    // The buffer only grows and is reused between frames, so it can be larger than the image; pass
    // bytes on, not its size.
    if (stage_.size() < bytes) stage_.resize(bytes);
    renderer_->GetBits(stage_.data(), unsigned(bytes));
    LayerSlot& slot = NextSlot(slots, &index);
    slot.pbo->Resize(bw, bh);
    if (slot.pbo->UploadTextureFrom(slot.texture, stage_.data(), unsigned(bytes), GL_BGRA)) {
      RECT clip;
      {
        std::lock_guard<std::mutex> t(textGeoLock_);
        // Read afresh because box may have shrunk to the text image above, while clipping needs
        // the layer's full rectangle.
        clip = Offset(textGeo_.rect, b);
      }
      RECT dst, src;
      if (Visible(pos, bw, bh, clip, &dst, &src)) {
        combiner->SetDstRect(&dst, tw, th, false);
        combiner->SetSrcRect(&src, bw, bh, false);
        combiner->Draw(slot.texture, true);
      }
    }
  }
}

// Draws in the same order as RenderToTexture, but hands unclipped positions, clip rectangles and
// the scale to the layers, which write straight into frame.
void CFlairtext::RenderToBuffer(uint8_t* frame, int W, int H, POINT b, float scale) {
  if (!frame || W == 0 || H == 0 || state_ != 2) return;
  {
    std::lock_guard<std::mutex> lock(hostLock_);
    if (host_) {
      Geometry g;
      {
        std::lock_guard<std::mutex> f(flashGeoLock_);
        g = flashGeo_;
      }
      const RECT clip = Offset(g.rect, b);
      const POINT pos{g.pos.x + b.x, g.pos.y + b.y};
      host_->RenderToBuffer(frame, W, H, &clip, &pos, scale);
    }
  }
  std::lock_guard<std::mutex> rlock(rendererLock_);
  RECT box, clip;
  POINT pos;
  {
    std::lock_guard<std::mutex> t(textGeoLock_);
    // Two copies are kept: box may shrink to the text image for the panel, while clip stays the
    // full rectangle for the text.
    clip = box = Offset(textGeo_.rect, b);
    pos = POINT{textGeo_.pos.x + b.x, textGeo_.pos.y + b.y};
  }
  int bw = 0, bh = 0;
  if (renderer_) renderer_->GetSize(&bw, &bh);
  {
    std::lock_guard<std::mutex> lock(backgroundLock_);
    if (background_.opacity != 0) {
      if (!background_.is_overspread) box = RECT{pos.x, pos.y, pos.x + bw, pos.y + bh};
      if (panel_ && renderer_)
        panel_->DrawToBuffer(frame, W, H, &box, bh, int(background_.color), background_.opacity / 100.f, scale);
    }
  }
  if (renderer_) renderer_->DrawToBuffer(frame, W, H, &clip, &pos, scale);
}
