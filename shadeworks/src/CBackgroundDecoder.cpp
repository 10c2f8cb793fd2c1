/*
 * Keeps one wanted path and one finished outcome under m_lock, with a worker thread that turns the
 * first into the second. Request records the path and starts the worker once; Run decodes with the
 * lock released, then publishes path and picture together, so Take can match an outcome to its
 * path. m_changed wakes both the worker and WaitForDecode, while a process-wide hold can park
 * workers before they decode.
 */
#include "src/CBackgroundDecoder.h"

#include "log.h"

namespace {

std::mutex g_holdLock;
std::condition_variable g_holdChanged;
bool g_hold = false;

}  // namespace

CBackgroundDecoder::~CBackgroundDecoder() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
  }
  m_changed.notify_all();
  {
    // Passing through g_holdLock after m_stop is set means a held worker either sees the stop in
    // its predicate or is already waiting when the notify comes.
    std::lock_guard<std::mutex> hold(g_holdLock);  // wakes a decode held for a test
  }
  g_holdChanged.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void CBackgroundDecoder::Request(const std::string& path) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (path == m_wanted) return;
    m_wanted = path;
    m_wantedDone = path == m_donePath;
    if (!m_thread.joinable()) m_thread = std::thread(&CBackgroundDecoder::Run, this);
  }
  m_changed.notify_all();
}

CBackgroundDecoder::State CBackgroundDecoder::Take(const std::string& path,
                                                   std::shared_ptr<const BgrPicture>* picture) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (path.empty() || path != m_donePath) return State::kPending;
  if (picture) *picture = m_done;
  return m_done ? State::kReady : State::kFailed;
}

void CBackgroundDecoder::WaitForDecode() {
  std::unique_lock<std::mutex> hold(m_lock);
  m_changed.wait(hold, [this] { return m_stop || m_wantedDone; });
}

void CBackgroundDecoder::HoldDecodesForTesting(bool hold) {
  {
    std::lock_guard<std::mutex> guard(g_holdLock);
    g_hold = hold;
  }
  g_holdChanged.notify_all();
}

void CBackgroundDecoder::Run() {
  std::unique_lock<std::mutex> hold(m_lock);
  for (;;) {
    m_changed.wait(hold, [this] { return m_stop || !m_wantedDone; });
    if (m_stop) return;
    hold.unlock();
    {
      std::unique_lock<std::mutex> held(g_holdLock);
      g_holdChanged.wait(held, [this] {
        std::lock_guard<std::mutex> guard(m_lock);
        return !g_hold || m_stop;
      });
    }
    hold.lock();
    if (m_stop) return;
    // Read only after the hold, so the newest request is the one decoded.
    const std::string path = m_wanted;
    hold.unlock();
    auto picture = std::make_shared<BgrPicture>();
    const bool decoded = LoadBgrPicture(path.c_str(), picture.get());
    if (!decoded) LOGE("chroma-key background cannot be loaded: \"%s\"", path.c_str());
    hold.lock();
    m_donePath = path;
    m_done = decoded ? std::move(picture) : nullptr;
    // If another path was requested meanwhile, m_wantedDone stays false and the loop decodes
    // again.
    if (path == m_wanted) m_wantedDone = true;
    m_changed.notify_all();
  }
}
