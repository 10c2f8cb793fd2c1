// The output pin of a source filter, with the worker thread that makes its samples: created when the
// filter leaves the stopped state, it runs OnThreadCreate, then on the first pause or run
// OnThreadStartPlay and a loop of {GetDeliveryBuffer, FillBuffer, Deliver} until stopped, then
// OnThreadDestroy when the filter stops. When Inactive returns, the thread has been joined: no
// FillBuffer runs and none will follow until the next Active.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "dshow/CBaseOutputPin.h"

class CSource;

class DSHOW_API CSourceStream : public CBaseOutputPin {
 public:
  // Adds itself to the filter's pins; removed again by the destructor.
  CSourceStream(LPCWSTR objectName, HRESULT* phr, CSource* filter, LPCWSTR pinName);
  ~CSourceStream() override;

  // Worker thread. FillBuffer: S_OK delivers the sample, S_FALSE ends the stream, an error aborts it.
  virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
  virtual HRESULT OnThreadCreate() { return S_OK; }
  virtual HRESULT OnThreadDestroy() { return S_OK; }
  virtual HRESULT OnThreadStartPlay() { return S_OK; }

  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Run(REFERENCE_TIME start) override;
  // A source offers and accepts its first preferred type only, unless the derived pin says more.
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT QueryId(LPWSTR* id) override;

 protected:
  enum Command { CMD_NONE, CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };

  HRESULT CallWorker(Command command);  // sends one command and waits for the thread's reply
  Command GetRequest();                 // worker: waits for a command
  bool CheckRequest(Command* command);  // worker: a pending command, without taking it
  void Reply(HRESULT result);           // worker: answers the pending command
  bool ThreadExists() const { return m_thread.joinable(); }
  void ThreadProc();
  virtual HRESULT DoBufferProcessingLoop();

  CSource* m_pSourceFilter;

 private:
  std::thread m_thread;
  std::mutex m_commandLock;  // one command at a time from the controlling threads
  std::mutex m_mailLock;
  std::condition_variable m_mail;
  Command m_request = CMD_NONE;
  bool m_replied = false;
  HRESULT m_reply = S_OK;
};
