// All play sources of the assistant, ordered by key; owns them.
// Threads: Add, Remove, SetOption and Clear on the control thread, Draw on the frame thread; every
// operation holds the list's lock for its whole work, so a source is never drawn while it is being
// replaced or destroyed. When Remove, Clear or the destructor returns, the removed sources' capture
// objects are deleted and none of their callbacks runs.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/CLock.h"
#include "core/CPlayDataBase.h"
#include "protocol/QueueMessages.h"

class PlaySourceList {
 public:
  explicit PlaySourceList(const int32_t* fps);
  ~PlaySourceList();
  PlaySourceList(const PlaySourceList&) = delete;
  PlaySourceList& operator=(const PlaySourceList&) = delete;

  // height and width: the size the assistant's camera was opened with. A record of an unknown file
  // type is refused (logged) and leaves the list as it was.
  void Add(FlashOperationRecord record, int32_t height, int32_t width);
  void Remove(const char* key);
  void SetOption(const char* key, const void* data, int32_t length);
  // Draws the sources whose view_to_other flag equals visibleToOthers into a 24-bit bottom-up frame.
  void Draw(uint8_t* frame, int32_t width, int32_t height, bool visibleToOthers, int32_t fps);
  void Clear();
  size_t Count();
  // The source under key, or null; for callers holding no reference past the next list call.
  CPlayDataBase* Find(const std::string& key);

 private:
  std::string MakeKey();

  std::map<std::string, CPlayDataBase*> sources_;
  int32_t fps_;
  assist::CLock lock_;
};
