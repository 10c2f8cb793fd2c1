// One REST request as the server hands it to the handler, and the answer the handler fills. Both
// live on the server's loop thread for one request.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct HttpRequest {
  std::string method;                          // exactly as received
  std::string uri;                             // the path without the query, not percent-decoded
  std::string version;                         // "HTTP/1.1"
  std::map<std::string, std::string> headers;  // the first 40; names case-sensitive; later wins
  std::string body;
  std::string query;  // after "?", without it
};

struct HttpResponse {
  std::string version = "HTTP/1.1";
  int32_t status = 200;
  std::string reason = "OK";  // error texts go here, not into the body
  std::map<std::string, std::string> headers;
  std::string body;  // text without NUL bytes
};
