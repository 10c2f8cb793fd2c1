// What the REST server asks of its request handler: one call per request, for every method except
// a preflight ("OPTIONS"), which the server answers itself.
#pragma once

#include "HttpRequest.h"

class CHttpHandler {
 public:
  virtual ~CHttpHandler() = default;
  // Called by the server's worker threads, never two calls at once. The response arrives with its
  // defaults; errors go into status and reason.
  virtual void Handle(HttpRequest& request, HttpResponse& response) = 0;
};
