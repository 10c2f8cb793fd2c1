/*
 * Serves the picture of a shared-memory channel in two ways: copied into a frame's pixels, or
 * written by a callback into an upload buffer that fills a texture. Both refuse work until Open
 * has made the channel and raised the opened flag. The size kept here is given to the channel at
 * Open and sets the size of texture uploads, while the CPU path takes its size from the rectangle.
 */
#include "core/sources/CObsInput.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "CShmVideoChannel.h"

namespace {
// The plug-in's contract: the mapping carries the "_MUTEX" name, its mutex that name + "_MUTEX".
constexpr const wchar_t* kChannelName = L"OBS_DIDODA_SHARED_MEMORY_MUTEX";
constexpr const wchar_t* kDefaultPicture = L"OBS_DIDODA_SHARED_MEMORY";
constexpr unsigned kGlBgr = 0x80E0;
}  // namespace

CObsInput::~CObsInput() {
  if (m_channel) m_channel->Close();
  delete m_channel;
  m_channel = nullptr;
  m_opened.store(false);
}

bool CObsInput::Open() {
  if (!m_channel) m_channel = new CShmVideoChannel();
  m_channel->Open(kChannelName, kDefaultPicture, m_width.load(), m_height.load());
  m_opened.store(true);
  return true;
}

bool CObsInput::Close() {
  // Lowered before the channel closes, so a frame request that starts after this point is refused
  // without touching it.
  m_opened.store(false);
  if (m_channel) m_channel->Close();
  return true;
}

void CObsInput::SetSize(const RECT* rect) {
  if (!rect) return;
  m_width.store(rect->right - rect->left);
  m_height.store(rect->bottom - rect->top);
}

HRESULT CObsInput::GetFrame(CFrameBuffer* composed, const RECT* rect) {
  if (!m_channel || !m_opened.load() || !composed || !composed->pixels || !rect) return E_FAIL;
  // The element covers the whole canvas; a rectangle larger than the frame is cut to it, so the
  // picture never runs past the frame's pixels.
  const int bits = composed->bitsPerPixel == 32 ? 32 : 24;
  int w = std::min<int>(rect->right - rect->left, composed->width);
  int h = std::min<int>(rect->bottom - rect->top, composed->height);
  // At 640 x 480 and 24 bits a row takes 1920 bytes, so the frame needs a capacity of 921600.
  if (w < 1 || h < 1 || FrameStride(w, bits) * h > composed->capacity) return E_FAIL;
  m_channel->Read(composed->pixels, static_cast<unsigned>(w), static_cast<unsigned>(h), bits);
  return S_OK;
}

HRESULT CObsInput::RenderTexture(unsigned* texture, IPBO* uploadBuffer, SIZE* size) {
  if (!texture || *texture == 0 || !uploadBuffer || !m_opened.load()) return E_FAIL;
  const int w = m_width.load(), h = m_height.load();
  uploadBuffer->Resize(w, h);
  uploadBuffer->SetWriteCallback(&CObsInput::WriteFrameCallback, this);
  const bool ok = uploadBuffer->UploadTexture(*texture, kGlBgr);
  if (size) *size = ok ? SIZE{w, h} : SIZE{0, 0};
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  return ok ? S_OK : E_FAIL;
}

bool CObsInput::WriteFrameCallback(void* user, void* buffer, int w, int h, int bitsPerPixel) {
  auto* self = static_cast<CObsInput*>(user);
  if (!self || !buffer || w < 1 || h < 1 || (bitsPerPixel != 24 && bitsPerPixel != 32) || !self->m_channel)
    return false;
  // Reads 24 bits whatever the depth passed in, to match the BGR format given to UploadTexture.
  return self->m_channel->Read(buffer, static_cast<unsigned>(w), static_cast<unsigned>(h), 24) != 0;
}
