/*
 * Parses HTTP requests out of a growing buffer and reads no socket itself. ParseHead starts again
 * from the first byte at each call and fills a Head through ParseRequestLine and TakeHeader; a
 * chunked body goes through ChunkedDecoder, which keeps its place between calls. Both split lines
 * with NextLine and leave an unfinished line unconsumed, so the caller must keep those bytes and
 * offer them again with more behind them. Length limits are checked on unfinished lines too, so an
 * endless line is refused rather than awaited.
 */
#include "httpserver/HttpWire.h"

#include <strings.h>

#include <algorithm>
#include <charconv>

namespace httpwire {

namespace {

// A chunk-size line or a trailer line longer than this is no client's.
constexpr size_t kMaxChunkLine = 1024;
constexpr size_t kMaxTrailerBytes = 8192;

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (const char* p = "!#$%&'*+-.^_`|~"; *p; ++p)
    if (c == *p) return true;
  return false;
}

bool IsToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar); }

// Control characters and blanks end a request target; bytes from 0x80 up are taken as they are.
bool IsTarget(std::string_view text) {
  return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

bool IsFieldValue(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    // The cast matters where char is signed: a byte such as 0x80 would otherwise compare as
    // negative and be refused as a control character.
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7F;
  });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// True when the comma-separated list holds `token` (compared without case).
bool ListHas(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    if (SameNoCase(Trim(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// Takes plain digits only, so signs, blanks and lists such as "5, 5" fail. Eighteen digits stay
// below the largest long long, about 9.22e18, so the sum cannot overflow.
bool ParseLength(std::string_view text, long long* length) {
  if (text.empty() || text.size() > 18) return false;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *length = value;
  return true;
}

// The line at `pos` without its end ("\r\n" or "\n"); false when its end has not come yet. `*next`
// is where the following line starts.
bool NextLine(std::string_view in, size_t pos, std::string_view* line, size_t* next) {
  const size_t end = in.find('\n', pos);
  if (end == std::string_view::npos) return false;
  *line = in.substr(pos, end - pos);
  if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
  *next = end + 1;
  return true;
}

// "GET /a?b=1 HTTP/1.1" splits at its first two blanks. A third blank ends up in the version,
// which must match exactly, so the line is malformed; two blanks in a row leave an empty target,
// which is refused as well.
HeadResult ParseRequestLine(std::string_view line, Head* head) {
  const size_t first = line.find(' ');
  const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos) return HeadResult::kMalformed;
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (!IsToken(method) || !IsTarget(target) || (version != "HTTP/1.1" && version != "HTTP/1.0"))
    return HeadResult::kMalformed;
  head->method = method;
  head->target = target;
  head->version = version;
  return HeadResult::kComplete;
}

HeadResult TakeHeader(std::string_view line, Head* head, bool* close, bool* keepAlive, bool* transferCoding) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return HeadResult::kMalformed;
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = Trim(line.substr(colon + 1));
  if (!IsToken(name) || !IsFieldValue(value)) return HeadResult::kMalformed;
  if (SameNoCase(name, "Content-Length")) {
    long long length = 0;
    // Two lengths that differ leave the body's end in doubt.
    if (!ParseLength(value, &length) || (head->contentLength >= 0 && head->contentLength != length))
      return HeadResult::kMalformed;
    head->contentLength = length;
  } else if (SameNoCase(name, "Transfer-Encoding")) {
    // Decode undoes chunking alone, so "gzip, chunked" or a second Transfer-Encoding line is
    // refused.
    if (*transferCoding || !SameNoCase(value, "chunked")) return HeadResult::kUnsupported;
    *transferCoding = true;
    head->chunked = true;
  } else if (SameNoCase(name, "Connection")) {
    *close = *close || ListHas(value, "close");
    *keepAlive = *keepAlive || ListHas(value, "keep-alive");
  } else if (SameNoCase(name, "Expect")) {
    head->expectContinue = SameNoCase(value, "100-continue");
  }
  head->headers.emplace_back(name, value);
  return HeadResult::kComplete;
}

}  // namespace

HeadResult ParseHead(std::string_view in, size_t maxBytes, size_t maxHeaders, Head* head, size_t* headBytes) {
  *head = Head{};
  // Blank lines before a request line are passed over (some clients end a body with one more).
  size_t start = 0;
  while (start < in.size() && (in[start] == '\r' || in[start] == '\n')) ++start;
  // Sizes count from start, so skipped blank lines do not use up maxBytes, while line ends and the
  // closing blank line do. *headBytes counts from the beginning of the input and so includes the
  // skipped ones.
  size_t pos = start;
  bool close = false, keepAlive = false, transferCoding = false;
  for (bool first = true;; first = false) {
    std::string_view line;
    size_t next = 0;
    if (!NextLine(in, pos, &line, &next))
      return in.size() - start > maxBytes ? HeadResult::kTooLarge : HeadResult::kIncomplete;
    if (next - start > maxBytes) return HeadResult::kTooLarge;
    pos = next;
    HeadResult result;
    if (first) {
      result = ParseRequestLine(line, head);
    } else if (line.empty()) {
      break;
    } else if (line.front() == ' ' || line.front() == '\t') {
      result = HeadResult::kMalformed;  // a folded header line
    } else if (head->headers.size() >= maxHeaders) {
      result = HeadResult::kTooLarge;
    } else {
      result = TakeHeader(line, head, &close, &keepAlive, &transferCoding);
    }
    if (result != HeadResult::kComplete) return result;
  }
  // A length beside a chunked body would let two readers see different ends.
  if (head->chunked && head->contentLength >= 0) return HeadResult::kMalformed;
  // Close wins when both are named. HTTP/1.1 stays open by default, HTTP/1.0 only with an explicit
  // keep-alive.
  head->keepAlive = !close && (head->version == "HTTP/1.1" || keepAlive);
  *headBytes = pos;
  return HeadResult::kComplete;
}

// Cycles through size line, data and line end until a size of zero leads to the trailers. Fed
// "5\r\nhel", it appends "hel", keeps left_ at 2 and returns kMore; the next call goes on with
// "lo". Each body needs a fresh decoder, since kDone is final.
ChunkedDecoder::Result ChunkedDecoder::Decode(std::string_view in, size_t* pos, std::string* body, size_t maxBody) {
  for (;;) {
    std::string_view line;
    size_t next = 0;
    switch (state_) {
      case State::kSize: {
        if (!NextLine(in, *pos, &line, &next))
          return in.size() - *pos > kMaxChunkLine ? Result::kMalformed : Result::kMore;
        const std::string_view digits = Trim(line.substr(0, line.find(';')));
        size_t size = 0;
        // Fifteen hex digits make at most 60 bits. from_chars stops at the first character it
        // cannot read, so the end check below refuses "12g" and "0x10"; "1a;name=x" gives 26.
        if (digits.empty() || digits.size() > 15) return Result::kMalformed;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
        if (error != std::errc() || end != digits.data() + digits.size()) return Result::kMalformed;
        *pos = next;
        if (size == 0) {
          state_ = State::kTrailer;
          break;
        }
        // Checked before the chunk's data is taken. With maxBody 65536 and 65000 bytes held, 536
        // remain: a chunk size of 218 (hex) passes, 219 gives kTooLarge. std::min keeps the
        // difference from wrapping if the body is already longer than maxBody.
        if (size > maxBody - std::min(maxBody, body->size())) return Result::kTooLarge;
        left_ = size;
        state_ = State::kData;
        break;
      }
      case State::kData: {
        const size_t take = std::min(left_, in.size() - *pos);
        body->append(in.substr(*pos, take));
        *pos += take;
        left_ -= take;
        if (left_ > 0) return Result::kMore;
        state_ = State::kDataEnd;
        break;
      }
      case State::kDataEnd:
        // One leftover byte may be the "\r" of a line end still on its way; two bytes without "\n"
        // cannot be an empty line.
        if (!NextLine(in, *pos, &line, &next)) return in.size() - *pos > 1 ? Result::kMalformed : Result::kMore;
        if (!line.empty()) return Result::kMalformed;
        *pos = next;
        state_ = State::kSize;
        break;
      case State::kTrailer:
        if (!NextLine(in, *pos, &line, &next))
          return in.size() - *pos > kMaxChunkLine ? Result::kMalformed : Result::kMore;
        *pos = next;
        if (line.empty()) {
          state_ = State::kDone;
          return Result::kDone;
        }
        trailerBytes_ += line.size();
        if (trailerBytes_ > kMaxTrailerBytes) return Result::kTooLarge;
        break;
      case State::kDone:
        return Result::kDone;
    }
  }
}

}  // namespace httpwire
