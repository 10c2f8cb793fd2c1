/*
 * Creates and deletes the engine for callers that hold only its interface; if its memory cannot be
 * allocated, they get null.
 */
#include "partner_streams/CSorvelStreamsFactory.h"

#include <new>

#include "engine/CSorvelStreams.h"

ISorvelStreams* CSorvelStreamsFactory::Create(HWND mainWindow, HWND previewWindow) {
  CSorvelStreams* engine = new (std::nothrow) CSorvelStreams(mainWindow, previewWindow);
  return engine ? static_cast<ISorvelStreams*>(engine) : nullptr;
}

void CSorvelStreamsFactory::Destroy(ISorvelStreams* engine) { delete engine; }
