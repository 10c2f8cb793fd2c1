#include "RestRoute.h"

#include "CAssistant.h"

namespace rest {

void MethodNotAllowed(const HttpRequest& request, HttpResponse& response) {
  response.status = 405;
  response.reason = "Method Not Allowed : " + request.method;
}

void JsonError(HttpResponse& response) {
  response.status = 400;
  response.reason = "Json error";
}

void PostSelf(int id, const void* data, int length) { CAssistant::GetInstance()->PostSelfMessage(id, data, length); }

}  // namespace rest
