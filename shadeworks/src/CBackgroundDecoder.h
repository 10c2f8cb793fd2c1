// Decodes the chroma-key background's picture on a thread of its own, so that the processor's
// passes never wait for a decode: a pass takes the picture once it is there and draws without it
// until then. Only the picture asked for last is wanted; one asked before it and not yet started is
// dropped.
//
// Threads: Request, Take and WaitForDecode from any thread (the setters' thread and the processor's
// thread). The decoding thread starts at the first request; when the destructor returns it has
// ended (a decode under way is finished first, which the picture size limit keeps short).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "src/BgrPicture.h"

class CBackgroundDecoder {
 public:
  CBackgroundDecoder() = default;
  ~CBackgroundDecoder();
  CBackgroundDecoder(const CBackgroundDecoder&) = delete;
  CBackgroundDecoder& operator=(const CBackgroundDecoder&) = delete;

  // Decodes path's picture unless it is the one decoded or decoding already.
  void Request(const std::string& path);

  enum class State {
    kPending,  // being decoded, or never asked for
    kReady,    // decoded: *picture holds it
    kFailed,   // cannot be decoded (missing, unreadable, more pixels than a picture may have)
  };
  State Take(const std::string& path, std::shared_ptr<const BgrPicture>* picture);
  // Blocks until the picture asked for last is decoded or found undecodable.
  void WaitForDecode();

  // For tests: while held, no decoding thread starts a decode.
  static void HoldDecodesForTesting(bool hold);

 private:
  void Run();

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::thread m_thread;
  bool m_stop = false;
  std::string m_wanted;  // asked for last
  bool m_wantedDone = true;
  std::string m_donePath;  // decoded last, with its outcome
  std::shared_ptr<const BgrPicture> m_done;
};
