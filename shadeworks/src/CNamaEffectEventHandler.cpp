#include "shadeworks/CNamaEffectEventHandler.h"

// Empty defaults: a sink overrides the events it wants.
void CNamaEffectEventHandler::OnLoadingFile(const char*, bool) {}
void CNamaEffectEventHandler::OnGetFace(int) {}
void CNamaEffectEventHandler::OnError(int, const char*) {}
void CNamaEffectEventHandler::OnStartPlayingAR(const char*, int) {}
void CNamaEffectEventHandler::OnStopPlayingAR(const char*, int) {}
CNamaEffectEventHandler::~CNamaEffectEventHandler() = default;
