/*
 * Maps request paths to member functions and dispatches to them. The constructor fills the route
 * map once; Handle then looks up the whole path and calls the route found, which does its own
 * method and body checks. Messages a route has left pending go out in Complete, or at the start of
 * the next Handle if Complete was not called.
 */
#include "httpserver/CAssistHttpHandler.h"

#include "core/CAssistConfig.h"
#include "httpserver/RestRoute.h"
#include "log.h"

namespace {

// Every edition's prefix: the API answers under all five, whatever the build's edition.
constexpr const char* kPrefixes[] = {"/caddow", "/quintar", "/tolpen", "/brame", "/marvo"};

}  // namespace

// The push hosts are copied once into a const member, so settings changed later do not reach this
// handler.
CAssistHttpHandler::CAssistHttpHandler() : pushHosts_(CAssistConfig::GetPushHosts()) { RegisterRoutes(); }

CAssistHttpHandler::~CAssistHttpHandler() = default;

void CAssistHttpHandler::RegisterRoutes() {
  // To add an endpoint, add one row here; the loops below produce its path under every prefix in
  // both forms.
  const std::pair<const char*, Route> endpoints[] = {
      {"/lensfeed", &CAssistHttpHandler::OnCamera},
      {"/meeting", &CAssistHttpHandler::OnMeeting},
      {"/assist/heartbeat", &CAssistHttpHandler::OnHeartbeat},
      {"/stream", &CAssistHttpHandler::OnPushStream},
      {"/argift", &CAssistHttpHandler::OnArGift},
      {"/pcinfo", &CAssistHttpHandler::OnPcInfo},
      {"/assist/status", &CAssistHttpHandler::OnAssistStatus},
      {"/game/rebroadcast", &CAssistHttpHandler::OnGameRebroadcast},
      {"/video/layout", &CAssistHttpHandler::OnVideoLayout},
      {"/video/master", &CAssistHttpHandler::OnVideoMaster},
      {"/audio/volume", &CAssistHttpHandler::OnAudioVolume},
      {"/video/rect", &CAssistHttpHandler::OnVideoRect},
      {"/flash/operation", &CAssistHttpHandler::OnFlash},
      {"/flash/option", &CAssistHttpHandler::OnSetFlashOptions},
      {"/game", &CAssistHttpHandler::OnGame},
  };
  for (const char* prefix : kPrefixes) {
    for (const auto& [path, route] : endpoints) routes_.emplace(std::string(prefix) + path, route);
  }
  // The "/211" forms; only the computer description answers differently there.
  for (const char* prefix : kPrefixes) {
    for (const auto& [path, route] : endpoints) {
      // "/caddow/pcinfo" thus goes to OnPcInfo and "/caddow/211/pcinfo" to OnPcInfo2, while
      // "/caddow/game" and "/caddow/211/game" share OnGame.
      const Route target = route == &CAssistHttpHandler::OnPcInfo ? &CAssistHttpHandler::OnPcInfo2 : route;
      routes_.emplace(std::string(prefix) + "/211" + path, target);
    }
  }
}

void CAssistHttpHandler::Handle(HttpRequest& request, HttpResponse& response) {
  rest::SendPending();  // a caller that skipped Complete: the earlier request's sends go first
  // The match is exact and case-sensitive: a path with a trailing slash, for example, finds no
  // route and is answered with 400.
  auto it = routes_.find(request.uri);
  if (it == routes_.end()) {
    LOGE("no handler match this url'%s'", request.uri.c_str());
    response.status = 400;
    response.reason = "didn't found handler";
    return;
  }
  LOGT("%s %s", request.method.c_str(), request.uri.c_str());
  (this->*it->second)(request, response);
}

// Neither argument is used; what is sent was queued by the route beforehand.
void CAssistHttpHandler::Complete(HttpRequest&, HttpResponse&) { rest::SendPending(); }
