// The assistant's REST routes: every endpoint under the five edition prefixes, each also with
// "/211" between prefix and endpoint (150 paths). A route checks its request, turns it into a queue
// message for the control thread (to the own queue; "/game" to the game's and the desktop
// application's queues), and fills the answer; the heartbeat, status and computer-description
// routes answer from state read under its owners' locks.
// Threads: constructed and destroyed by the process's main thread; Handle runs on the REST server's
// loop threads, one call at a time (the server serialises them). The route map is read-only
// after construction.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "httpserver/CHttpHandler.h"
#include "httpserver/HeartbeatReply.h"

class CAssistHttpHandler : public CHttpHandler {
 public:
  // Reads the push hosts of the computer description from the assistant's settings.
  CAssistHttpHandler();
  ~CAssistHttpHandler() override;
  CAssistHttpHandler(const CAssistHttpHandler&) = delete;
  CAssistHttpHandler& operator=(const CAssistHttpHandler&) = delete;

  void Handle(HttpRequest& request, HttpResponse& response) override;
  // Sends the messages the route left for after the one-at-a-time section (the heartbeat's).
  void Complete(HttpRequest& request, HttpResponse& response) override;

  size_t RouteCount() const { return routes_.size(); }

 private:
  using Route = void (CAssistHttpHandler::*)(HttpRequest&, HttpResponse&);

  void RegisterRoutes();

  // Camera, meeting and co-host routes.
  void OnCamera(HttpRequest& request, HttpResponse& response);
  void OnMeeting(HttpRequest& request, HttpResponse& response);
  void OnVideoLayout(HttpRequest& request, HttpResponse& response);
  void OnVideoMaster(HttpRequest& request, HttpResponse& response);
  void OnAudioVolume(HttpRequest& request, HttpResponse& response);
  void OnVideoRect(HttpRequest& request, HttpResponse& response);
  // Heartbeat and status.
  void OnHeartbeat(HttpRequest& request, HttpResponse& response);
  void OnAssistStatus(HttpRequest& request, HttpResponse& response);
  // Publishing, game and rebroadcast.
  void OnPushStream(HttpRequest& request, HttpResponse& response);
  void OnGameRebroadcast(HttpRequest& request, HttpResponse& response);
  void OnGame(HttpRequest& request, HttpResponse& response);
  // Play sources and AR gifts.
  void OnFlash(HttpRequest& request, HttpResponse& response);
  void OnSetFlashOptions(HttpRequest& request, HttpResponse& response);
  void OnArGift(HttpRequest& request, HttpResponse& response);
  // Computer description.
  void OnPcInfo(HttpRequest& request, HttpResponse& response);
  void OnPcInfo2(HttpRequest& request, HttpResponse& response);

  std::map<std::string, Route> routes_;
  const std::vector<std::string> pushHosts_;
  std::string pushHostText_;  // built by the first "/pcinfo", then reused
  bool pushHostTextBuilt_ = false;
  HeartbeatReply heartbeatReply_;  // the last heartbeat answer, kept while the state stays
};
