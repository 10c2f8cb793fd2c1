// Messages between the desktop application and the live assistant: the engine sends on the
// application's behalf and its receive thread turns the assistant's messages into engine actions
// and window messages for the main window; the camera configuration switches the output between
// landscape and portrait.
//
// Any process of this user can reach the application's queue, so a message is never trusted: its
// payload must be as long as its id's record, texts must end inside their fields, sizes must fit the
// frame channel and a capture rectangle must lie on the desktop. Anything else is logged and dropped.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "ShmFrameHeader.h"
#include "core/argift/CArGiftManager.h"
#include "core/layouts/CArrangerManager.h"
#include "core/sources/CSourceStreamsManager.h"
#include "engine/CSorvelStreams.h"
#include "log.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/StreamsMessages.h"
#include "protocol/QueueMessages.h"
#include "quorel/quorel.h"
#include "win32/messages.h"
#include "win32/screen.h"

namespace {

constexpr unsigned kReceiveIntervalMs = 20;
const char kHandler[] = "CSorvelStreams::HandleQUORELMessge";
const char kUpdater[] = "CSorvelStreams::UpdateCameraConfig";

// The payload length the queue library keeps in its own bytes of the record (at offset 4).
int32_t PayloadLength(const QueueMessage& message) {
  int32_t length = 0;
  std::memcpy(&length, message.library, sizeof(length));
  return length;
}

// The shortest payload the engine accepts for an id it handles; 0 for ids without payload.
int32_t RequiredPayload(int32_t id) {
  switch (id) {
    case MSG_ASSISTANT_AR_GIFT:
      return static_cast<int32_t>(sizeof(ArGiftRecord));
    case MSG_ASSISTANT_CAMERA_CONFIG:
      return static_cast<int32_t>(sizeof(CameraConfigRecord));
    case MSG_GAME_REBROADCAST_START:
      return static_cast<int32_t>(sizeof(RECT));
    case MSG_ASSISTANT_3D_STREAM:
    case MSG_ASSISTANT_AR:
      return static_cast<int32_t>(sizeof(int32_t));
    default:
      return 0;
  }
}

int32_t PayloadInt(const QueueMessage& message) {
  int32_t value = 0;
  std::memcpy(&value, message.payload, sizeof(value));
  return value;
}

// The rectangle of message 4022 with its corners in order and cut to the desktop; false when
// nothing of it is on the desktop.
bool DesktopRectangle(const QueueMessage& message, RECT* out) {
  int32_t v[4];
  std::memcpy(v, message.payload, sizeof(v));
  RECT r{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int right = left + GetSystemMetrics(SM_CXVIRTUALSCREEN), bottom = top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  r.left = std::clamp<int32_t>(r.left, left, right);
  r.right = std::clamp<int32_t>(r.right, left, right);
  r.top = std::clamp<int32_t>(r.top, top, bottom);
  r.bottom = std::clamp<int32_t>(r.bottom, top, bottom);
  *out = r;
  return r.right > r.left && r.bottom > r.top;
}

}  // namespace

unsigned CSorvelStreams::QueueReceiveThreadProc(CSorvelStreams* engine) {
  if (!engine) return 0;
  engine->m_queueThreadRole.Bind();
  // At most one message per interval: the assistant's bursts are spread over the engine's passes.
  do {
    QueueMessage message;
    if (QuorelReceive(&message, 0, 0) == 0) engine->HandleQUORELMessge(&message);
  } while (!engine->SleepUnlessStopping(engine->m_queueStop, kReceiveIntervalMs));
  return 0;
}

int CSorvelStreams::SendQueueMessage(const wchar_t* queueName, int id, int reserved, const void* data, int length) {
  LC_CHECK_THREAD(m_uiThreadRole);
  return QuorelSend(queueName, id, reserved, data, length);
}

void CSorvelStreams::HandleQUORELMessge(const QueueMessage* message) {
  LC_CHECK_THREAD(m_queueThreadRole);
  if (!message) return;
  const int32_t id = message->id;
  const int32_t length = PayloadLength(*message);
  if (length < RequiredPayload(id) || length > kQueuePayloadMax) {
    WriteLog(LOG_WARN, __FILE__, __LINE__, kHandler, "message %d dropped: payload of %d bytes", id, length);
    return;
  }
  switch (id) {
    case MSG_MEETING_JOIN:
      PostMessageW(m_mainWindow, UWM_STREAMS_MEETING_JOINED, 0, 0);
      break;
    case MSG_ASSISTANT_AR_GIFT: {
      ArGiftRecord gift;
      std::memcpy(&gift, message->payload, sizeof(gift));
      if (!std::memchr(gift.url, 0, sizeof(gift.url)) || gift.play_num < 0) {
        WriteLog(LOG_WARN, __FILE__, __LINE__, kHandler, "message %d dropped: unterminated URL or negative count", id);
        break;
      }
      if (m_arGiftManager) {
        m_arGiftManager->WriteArLog("收到 MSG_ASSISTANT_AR_GIFT 消息");
        m_arGiftManager->AppendARData(*message);
      }
      break;
    }
    case MSG_ASSISTANT_3D_STREAM:
      m_assistant3D.store(PayloadInt(*message) == 1);
      break;
    case MSG_ASSISTANT_CAMERA_CONFIG: {
      CameraConfigRecord config;
      std::memcpy(&config, message->payload, sizeof(config));
      if (m_arranger) UpdateCameraConfig(&config);
      WriteLog(LOG_INFO, __FILE__, __LINE__, kHandler, "收到 MSG_ASSISTANT_CAMERA_CONFIG");
      break;
    }
    case MSG_GAME_REBROADCAST_START: {
      RECT region;
      if (!DesktopRectangle(*message, &region)) {
        WriteLog(LOG_WARN, __FILE__, __LINE__, kHandler, "message %d dropped: rectangle off the desktop", id);
        break;
      }
      if (m_sources) {
        if (m_sources->IsStreamActive(StreamTypeDesktopRegion))
          m_sources->SetDesktopRegion(StreamTypeDesktopRegion, &region);
        else
          m_sources->OpenDesktopRegion(StreamTypeDesktopRegion, &region);
      }
      PostMessageW(m_mainWindow, UWM_STREAMS_REBROADCAST_START, 0, 0);
      WriteLog(LOG_INFO, __FILE__, __LINE__, kHandler, "收到 MSG_GAME_REBROADCAST_START");
      break;
    }
    case MSG_GAME_REBROADCAST_STOP:
      PostMessageW(m_mainWindow, UWM_STREAMS_REBROADCAST_STOP, 0, 0);
      WriteLog(LOG_INFO, __FILE__, __LINE__, kHandler, "收到 MSG_GAME_REBROADCAST_STOP");
      break;
    case MSG_GUIDANCE_ALL_LAYOUT:
      PostMessageW(m_mainWindow, UWM_STREAMS_GUIDANCE_ALL_LAYOUT, 0, 0);
      WriteLog(LOG_INFO, __FILE__, __LINE__, kHandler, "收到 MSG_GUIDANCE_ALL_LAYOUT");
      break;
    case MSG_ASSISTANT_AR: {
      const bool playing = PayloadInt(*message) == 1;
      if (m_arGiftManager)
        m_arGiftManager->WriteArLog(playing ? "收到 MSG_ASSISTANT_AR 消息 true" : "收到 MSG_ASSISTANT_AR 消息 false");
      PostMessageW(m_mainWindow, UWM_STREAMS_AR_STATE, playing ? 1 : 0, 0);
      break;
    }
    case MSG_ASSISTANT_COCOS_START:
      PostMessageW(m_mainWindow, UWM_STREAMS_GAME_START, 0, 0);
      WriteLog(LOG_INFO, __FILE__, __LINE__, kHandler, "收到 MSG_ASSISTANT_COCOS_START");
      break;
    case UWM_STREAMS_ASSISTANT_END:
      PostMessageW(m_mainWindow, UWM_STREAMS_GAME_END, 0, 0);
      WriteLog(LOG_INFO, __FILE__, __LINE__, kHandler, "收到 UWM_STREAMS_ASSISTANT_END");
      break;
    default:
      break;
  }
}

void CSorvelStreams::UpdateCameraConfig(const CameraConfigRecord* config) {
  if (!m_arranger || !config) return;
  std::lock_guard<std::mutex> lock(m_cameraConfigLock);
  CameraConfigRecord& last = m_lastCameraConfig;
  const int32_t width = config->width, height = config->height, fps = config->fps;
  if (width == last.width && height == last.height && fps == last.fps) return;
  // A size whose picture would not fit the frame channel is refused like one without area.
  if (width >= 1 && height >= 1 && fps >= 1 && ShmFrameFits(width, height)) {
    const int landscape = width > height ? 1 : 0;
    WriteLog(LOG_INFO, __FILE__, __LINE__, kUpdater, landscape ? "当前处于横屏模式" : "当前处于竖屏模式");
    const ArrangerSize current = m_arranger->GetArrangerSize();
    if (int64_t{current.width} * height != int64_t{current.height} * width && m_sources)
      m_sources->LoadDefaultPictures(landscape);
    m_arranger->UpdateResolution(width, height);
    m_arranger->SetFpsFromCamera(fps);
    m_arranger->SetLandscape(landscape);
    if (m_sources) {
      m_sources->SetOrientation(landscape);
      m_sources->SetFps(m_arranger->GetFps());
      RECT content{};
      m_sources->SetStreamRect(StreamTypeCamera, m_arranger->GetContentRect(&content, 0));
    }
    const int mode = m_arranger->GetLayoutMode();
    if (mode != LAYOUT_GAME && mode != LAYOUT_GAME_CAMERA && mode != LAYOUT_GAME_CAMERA2)
      PostMessageW(m_mainWindow, UWM_STREAMS_ORIENTATION_CHANGED, 0, landscape);
    WriteLog(LOG_INFO, __FILE__, __LINE__, kUpdater, "收到 横竖屏切换消息");
  } else if (width >= 1 && height >= 1 && fps >= 1) {
    WriteLog(LOG_WARN, __FILE__, __LINE__, kUpdater, "camera size %d x %d refused: larger than the frame channel",
             width, height);
  }
  last = *config;
}

void CSorvelStreams::ApplyCameraConfig(const wchar_t* name, int width, int height, int fps) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (width < 1 || height < 1 || fps < 1) return;
  CameraConfigRecord config;
  // The record carries UTF-16; wchar_t is wider here, so characters outside the first plane are cut
  // to their low unit, which only the assistant's display of the name would show.
  for (size_t i = 0; name && name[i] && i < 255; ++i) config.name[i] = static_cast<char16_t>(name[i]);
  config.width = width;
  config.height = height;
  config.fps = fps;
  UpdateCameraConfig(&config);
}
