// HTTP/1.1 requests as the REST server reads them off a connection: the head (request line and
// header lines) and a chunked body, each parsed from the bytes received so far, within fixed
// bounds. Lines end in "\r\n" (a bare "\n" is taken too). Any thread; no state but the decoder's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httpwire {

struct Head {
  std::string method;                                        // as received
  std::string target;                                        // as received: path and query, not decoded
  std::string version;                                       // "HTTP/1.0" or "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // every header line, in order
  long long contentLength = -1;                              // -1: none given
  bool chunked = false;
  bool keepAlive = false;       // the connection stays open after the answer
  bool expectContinue = false;  // "Expect: 100-continue"
};

enum class HeadResult {
  kIncomplete,  // no whole head yet (and what came is within the bounds)
  kComplete,
  kMalformed,    // 400
  kTooLarge,     // longer than maxBytes or more header lines than maxHeaders: 431
  kUnsupported,  // a transfer coding other than chunked: 501
};

// Looks for a whole head at the start of `in`. On kComplete, `*headBytes` is its length with the
// blank line that ends it.
HeadResult ParseHead(std::string_view in, size_t maxBytes, size_t maxHeaders, Head* head, size_t* headBytes);

// A chunked body, decoded as its bytes come.
class ChunkedDecoder {
 public:
  enum class Result { kMore, kDone, kMalformed, kTooLarge };
  // Decodes from `in` at `*pos`, moving `*pos` past what it used and appending the data to `body`;
  // kTooLarge once `body` would pass maxBody.
  Result Decode(std::string_view in, size_t* pos, std::string* body, size_t maxBody);

 private:
  enum class State { kSize, kData, kDataEnd, kTrailer, kDone };
  State state_ = State::kSize;
  size_t left_ = 0;          // data bytes of the current chunk still to come
  size_t trailerBytes_ = 0;  // trailer lines are read and dropped, within a bound
};

}  // namespace httpwire
