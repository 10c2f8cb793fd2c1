// Everything the assistant draws from its own side: the local camera, the default picture shown when
// there is no camera, the play sources laid over the picture and, while co-hosting, the meeting
// backend's data manager (remote pictures in, the local picture out). ComposeFrame builds one output
// frame from the per-user rectangles: the local picture runs through the AR gift effect before it is
// placed and sent, and the game picture is drawn over the finished output.
// Threads: OpenCamera, CloseCamera, SetMeetingDataManager, RemoveRemoteUser and the play-source
// calls on the control thread; ComposeFrame (and what it calls) on the stream manager's frame
// thread, with the stream manager's lock held. The manager's own lock is taken after that one and
// guards the camera object, the data manager and the composition, so the frame thread never reads
// a camera or a data manager that is being replaced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/CLock.h"
#include "core/CPictureDump.h"
#include "core/IMeetingManager.h"
#include "protocol/QueueMessages.h"
#include "win32/base.h"

namespace cap {
class Capture;
}
class PlaySourceList;

// The part of the desktop application's camera picture (cw x ch) that its guidance area covers: the
// area is given in that program's output pixels (pw x ph) and mapped onto the camera picture the way
// the program fits its output into it. False, with nothing written, when the output size is unknown
// or the area covers nothing of the picture (the whole picture is read then).
bool PartnerCameraRegion(int cw, int ch, int pw, int ph, const RECT& area, int* x, int* y, int* w, int* h);

class CSourceStreamManager {
 public:
  // Opens the default picture beside the program ("Skin/img/AssistDefault.png").
  CSourceStreamManager();
  virtual ~CSourceStreamManager();
  CSourceStreamManager(const CSourceStreamManager&) = delete;
  CSourceStreamManager& operator=(const CSourceStreamManager&) = delete;

  // Opens and starts the camera at that format; a camera already running with exactly that device
  // and format is kept. False when the camera cannot be made, opened or started.
  bool OpenCamera(const wchar_t* device, int width, int height, int fps);
  void CloseCamera();
  bool IsCameraRunning();

  // Null detaches it. Not owned.
  void SetMeetingDataManager(IMeetingDataManager* dm);
  void RemoveRemoteUser(uint32_t uid);

  // Adding and removing need a running camera (otherwise nothing happens); options do not.
  void AddPlaySource(FlashOperationRecord record);
  void RemovePlaySource(const char* key);
  void SetPlaySourceOption(const PlaySourceOption* option);
  // The drawing rate the play sources move and count down by (the output frame rate).
  void SetFrameRate(int32_t fps);

  // One output frame of W x H (24-bit, bottom-up rows padded to 4 bytes) from the rectangles, whose y
  // counts buffer rows. Parts of a rectangle outside the frame are not drawn. Always true.
  bool ComposeFrame(uint8_t* frame, int W, int H, const std::vector<UserRect>& rects);

  // The camera picture, scaled into the rectangle (x, y, w, h) of the frame and processed as the local
  // picture; false when no camera picture could be read.
  virtual bool GetCameraFrame(uint8_t* frame, int W, int H, int x, int y, int w, int h);
  // The AR effect, the play sources seen by the other co-hosts, and the send to the meeting.
  virtual void ProcessLocalFrame(uint8_t* picture, int w, int h);
  // The play sources seen only here, then the game picture, over the finished output.
  virtual void ProcessOutputFrame(uint8_t* frame, int W, int H);

 private:
  bool IsCameraRunningLocked();
  // The default picture into the rectangle; true when it was drawn.
  bool DrawDefaultPicture(uint8_t* frame, int W, int H, int x, int y, int w, int h);
  void DrawBorder(uint8_t* frame, int W, int x, int y, int w, int h);

  IMeetingDataManager* dataManager_ = nullptr;
  PlaySourceList* playSources_ = nullptr;
  cap::Capture* camera_ = nullptr;
  cap::Capture* defaultPicture_ = nullptr;
  bool defaultShown_ = false;
  uint32_t borderColor_ = 0x00FFFFFF;
  bool inMeeting_ = false;
  assist::CLock lock_;
  int32_t fps_ = 15;
  int32_t requestedWidth_ = 0;
  int32_t requestedHeight_ = 0;
  // The frame size the default picture was last drawn at, so a size change draws it anew.
  int shownWidth_ = 0;
  int shownHeight_ = 0;
  // The camera picture at its rectangle's size; grows, never shrinks; the frame thread only.
  std::vector<uint8_t> scratch_;
  // The whole frame, each time the default picture is drawn into an entry, as "image.bmp".
  CPictureDump dump_;
};
