/*
 * Runs a source pin's worker thread and the one-slot mailbox through which the filter's state
 * changes steer it. Active starts the thread with CMD_INIT and then CMD_PAUSE, Run sends CMD_RUN,
 * and Inactive sends CMD_STOP and CMD_EXIT before it joins. Each command goes through CallWorker,
 * which blocks until the worker calls Reply. Between commands the worker fills buffers and
 * delivers them downstream, and looks for a pending request before each new buffer.
 */
#include "dshow/CSourceStream.h"

#include "dshow/CAutoLock.h"
#include "dshow/CSource.h"

CSourceStream::CSourceStream(LPCWSTR objectName, HRESULT* phr, CSource* filter, LPCWSTR pinName)
    : CBaseOutputPin(objectName, filter, filter->pStateLock(), phr, pinName), m_pSourceFilter(filter) {
  // The base constructor may already have stored a failure in *phr, so the result of AddPin is
  // written only when it is a failure itself; a plain assignment could turn that failure into
  // success.
  const HRESULT hr = filter->AddPin(this);
  if (phr && FAILED(hr)) *phr = hr;
}

CSourceStream::~CSourceStream() {
  // A derived pin stops its thread before its own members go; this is the last safety net.
  if (ThreadExists()) {
    CallWorker(CMD_STOP);
    CallWorker(CMD_EXIT);
    m_thread.join();
  }
  m_pSourceFilter->RemovePin(this);
}

HRESULT CSourceStream::Active() {
  CAutoLock lock(m_pLock);
  if (!IsConnected()) return S_OK;
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  if (ThreadExists()) return S_OK;
  // Assigning to a std::thread that is still joinable ends the process, so each path that ends the
  // worker also joins it, including the failed CMD_INIT below.
  m_thread = std::thread(&CSourceStream::ThreadProc, this);
  hr = CallWorker(CMD_INIT);
  if (FAILED(hr)) {
    m_thread.join();
    return hr;
  }
  // The worker enters the buffer loop on CMD_PAUSE just as on CMD_RUN, so samples already flow
  // while the filter is paused.
  return CallWorker(CMD_PAUSE);
}

HRESULT CSourceStream::Inactive() {
  CAutoLock lock(m_pLock);
  if (!IsConnected()) return S_OK;
  // Decommit first: a thread waiting for a buffer wakes up and sees the stop.
  HRESULT hr = CBaseOutputPin::Inactive();
  if (ThreadExists()) {
    CallWorker(CMD_STOP);
    CallWorker(CMD_EXIT);
    m_thread.join();
  }
  return hr;
}

HRESULT CSourceStream::Run(REFERENCE_TIME start) {
  // Active starts no thread for an unconnected pin, so there is nothing to command here and the
  // filter can still run.
  if (!ThreadExists()) return S_OK;
  const HRESULT hr = CallWorker(CMD_RUN);
  return FAILED(hr) ? hr : CBaseOutputPin::Run(start);
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* type) {
  if (!type) return E_POINTER;
  CMediaType preferred;
  // Anything but S_OK counts as having no type, including success codes that mean the list has
  // ended. Only the type at position 0 is accepted.
  if (GetMediaType(0, &preferred) != S_OK) return E_INVALIDARG;
  return preferred == *type ? S_OK : E_INVALIDARG;
}

HRESULT CSourceStream::QueryId(LPWSTR* id) { return CBasePin::QueryId(id); }

HRESULT CSourceStream::CallWorker(Command command) {
  // There is one slot for the request and one for the reply, so m_commandLock is held for the
  // whole exchange; a second caller would otherwise overwrite a command that has not been
  // answered.
  std::lock_guard<std::mutex> one(m_commandLock);
  std::unique_lock<std::mutex> lock(m_mailLock);
  m_request = command;
  m_replied = false;
  // Both sides wait on the same condition variable with different predicates, hence notify_all
  // here and in Reply.
  m_mail.notify_all();
  m_mail.wait(lock, [this] { return m_replied; });
  return m_reply;
}

CSourceStream::Command CSourceStream::GetRequest() {
  std::unique_lock<std::mutex> lock(m_mailLock);
  m_mail.wait(lock, [this] { return m_request != CMD_NONE; });
  // The request stays in the slot until Reply clears it, so reading it twice gives the same
  // command.
  return m_request;
}

bool CSourceStream::CheckRequest(Command* command) {
  std::lock_guard<std::mutex> lock(m_mailLock);
  if (m_request == CMD_NONE) return false;
  if (command) *command = m_request;
  return true;
}

void CSourceStream::Reply(HRESULT result) {
  std::lock_guard<std::mutex> lock(m_mailLock);
  m_request = CMD_NONE;
  m_reply = result;
  m_replied = true;
  m_mail.notify_all();
}

void CSourceStream::ThreadProc() {
  Command command;
  while ((command = GetRequest()) != CMD_INIT) Reply(E_UNEXPECTED);
  const HRESULT created = OnThreadCreate();
  // A failed start answers CMD_INIT with the error and ends the thread; Active then joins it and
  // returns that error.
  if (FAILED(created)) {
    OnThreadDestroy();
    Reply(created);
    return;
  }
  Reply(S_OK);
  do {
    command = GetRequest();
    switch (command) {
      case CMD_RUN:
      case CMD_PAUSE:
        // The reply goes out before the loop starts, because the loop returns only on a stop, an
        // error or the end of the stream, and the caller would block until then.
        Reply(S_OK);
        DoBufferProcessingLoop();
        break;
      case CMD_STOP:
      case CMD_EXIT:
        Reply(S_OK);
        break;
      default:
        Reply(E_NOTIMPL);
        break;
    }
  } while (command != CMD_EXIT);
  OnThreadDestroy();
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
  OnThreadStartPlay();
  Command command = CMD_NONE;
  do {
    while (!CheckRequest(&command)) {
      IMediaSample* sample = nullptr;
      HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
      if (FAILED(hr)) {
        // GetDeliveryBuffer also fails once the allocator is decommitted. The short sleep keeps
        // the thread from spinning until the stop request shows up in CheckRequest.
        Sleep(1);
        continue;
      }
      hr = FillBuffer(sample);
      if (hr == S_OK) {
        hr = Deliver(sample);
        sample->Release();
        // Downstream refused: stop delivering until told otherwise.
        if (hr != S_OK) return S_OK;
      } else {
        sample->Release();
        DeliverEndOfStream();
        return hr == S_FALSE ? S_OK : hr;
      }
    }
    // CMD_STOP and CMD_EXIT are left unanswered on purpose: they stay in the slot, and ThreadProc
    // picks them up with its next GetRequest and replies there.
    if (command == CMD_RUN || command == CMD_PAUSE)
      Reply(S_OK);
    else if (command != CMD_STOP && command != CMD_EXIT)
      Reply(E_UNEXPECTED);
  } while (command != CMD_STOP && command != CMD_EXIT);
  return S_FALSE;
}
