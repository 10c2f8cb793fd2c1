// What the REST server asks of its request handler: one call per request, for every method except
// a preflight ("OPTIONS"), which the server answers itself.
#pragma once

#include "httpserver/HttpRequest.h"

class CHttpHandler {
 public:
  virtual ~CHttpHandler() = default;
  // Called by the server's loop threads, never two calls at once. The response arrives with its
  // defaults; errors go into status and reason.
  virtual void Handle(HttpRequest& request, HttpResponse& response) = 0;
  // Called after each Handle on the same thread, before the answer is written, but outside the
  // one-at-a-time section: calls for different requests may overlap each other and Handle. For
  // work the client must see done when it hears back that need not keep other requests waiting.
  virtual void Complete(HttpRequest& request, HttpResponse& response) {
    (void)request;
    (void)response;
  }
};
