/*
 * Turns the bytes of a Flash movie into its header facts and its unpacked body. A file is read
 * into memory first, then DecodeSwf picks the decompressor by signature, reads stage size, frame
 * rate and frame count from the front of the body, and searches the first frame's tags for the
 * stage colour. The callers that want just the facts take the same path and drop the body.
 * Failures return false through Fail, and the caller's info is written at the very end, so a
 * refused movie leaves it as it was.
 */
#include "swfhost/SwfHeader.h"

#ifdef SWFHOST_HAVE_LZMA
#include <lzma.h>
#endif
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "SwfFile.h"
#include "win32/file_read.h"

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// Input and output are each handed over whole, so one inflate call does the work. At most want
// bytes come out; a stream that is longer, or cut after giving some output, counts as success with
// what it gave.
bool Inflate(const uint8_t* src, size_t len, size_t want, std::vector<uint8_t>* out) {
  out->resize(want);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<uint8_t*>(src);
  z.avail_in = static_cast<uInt>(len);
  z.next_out = out->data();
  z.avail_out = static_cast<uInt>(want);
  const int rc = inflate(&z, Z_SYNC_FLUSH);
  out->resize(want - z.avail_out);
  inflateEnd(&z);
  return rc == Z_OK || rc == Z_STREAM_END || (rc == Z_BUF_ERROR && !out->empty());
}

// ZWS: bytes 8..11 the compressed length, 12..16 the LZMA properties, then the raw LZMA data. The
// ".lzma" container the decoder reads wants the properties followed by the unpacked size.
#ifdef SWFHOST_HAVE_LZMA
bool Unlzma(const uint8_t* data, size_t size, uint64_t unpacked, size_t want, std::vector<uint8_t>* out) {
  if (size < 17) return false;
  // 13 is 5 property bytes plus the 8-byte unpacked size; 17 is where the raw data starts in the
  // movie.
  std::vector<uint8_t> alone(13 + (size - 17));
  std::memcpy(alone.data(), data + 12, 5);
  for (int i = 0; i < 8; ++i) alone[5 + i] = uint8_t(unpacked >> (8 * i));
  std::memcpy(alone.data() + 13, data + 17, size - 17);
  lzma_stream s = LZMA_STREAM_INIT;
  // The decoder may use at most 256 MiB, whatever dictionary size the properties ask for.
  if (lzma_alone_decoder(&s, uint64_t(256) << 20) != LZMA_OK) return false;
  out->resize(want);
  s.next_in = alone.data();
  s.avail_in = alone.size();
  s.next_out = out->data();
  s.avail_out = want;
  const lzma_ret rc = lzma_code(&s, LZMA_FINISH);
  out->resize(want - s.avail_out);
  lzma_end(&s);
  return rc == LZMA_OK || rc == LZMA_STREAM_END || (rc == LZMA_BUF_ERROR && !out->empty());
}
#endif

}  // namespace

bool DecodeSwf(const uint8_t* data, size_t size, SwfMovieInfo* info, SwfBody* out, std::string* error) {
  if (!data || !info || !out) return Fail(error, "no data");
  if (size < 8) return Fail(error, "file too short for a Flash header");
  const bool plain = std::memcmp(data, "FWS", 3) == 0;
  const bool zlib = std::memcmp(data, "CWS", 3) == 0;
  const bool lzma = std::memcmp(data, "ZWS", 3) == 0;
  if (!plain && !zlib && !lzma) return Fail(error, "not a Flash movie (no FWS, CWS or ZWS signature)");
  const uint32_t fileLength = Le32(data + 4);
  // The smallest body is a one-byte RECT (field width 0) and four bytes of rate and count. The
  // check also keeps the subtraction below from wrapping.
  if (fileLength < 8 + 5) return Fail(error, "declared length too small");
  const size_t bodyLength = fileLength - 8;
  const size_t want = std::min(bodyLength, kSwfBodyLimit);

  std::vector<uint8_t> body;
  if (plain) {
    // Bytes past the declared length are dropped; a file shorter than declared gives what it has.
    body.assign(data + 8, data + 8 + std::min(size - 8, want));
  } else if (zlib) {
    if (!Inflate(data + 8, size - 8, want, &body)) return Fail(error, "corrupt zlib data");
  } else {
#ifdef SWFHOST_HAVE_LZMA
    if (!Unlzma(data, size, bodyLength, want, &body)) return Fail(error, "corrupt LZMA data");
#else
    return Fail(error, "LZMA-compressed movies (ZWS) are not supported by this build");
#endif
  }

  // RECT: 5 bits of field width, then xmin, xmax, ymin, ymax, signed.
  if (body.empty()) return Fail(error, "truncated header");
  const int nbits = body[0] >> 3;
  // Rounded up to whole bytes: a width of 15 gives 5 + 60 = 65 bits, so 9 bytes.
  const size_t rectBytes = (5 + 4 * size_t(nbits) + 7) / 8;
  if (body.size() < rectBytes + 4) return Fail(error, "truncated header");
  size_t bit = 5;
  // Each call moves the shared bit position on, so the calls must follow the order of the fields.
  // The top bit is the sign: with 4 bits, 1111 reads as 15 - 16 = -1.
  auto field = [&]() {
    int64_t v = 0;
    for (int i = 0; i < nbits; ++i, ++bit) v = (v << 1) | ((body[bit / 8] >> (7 - bit % 8)) & 1);
    if (nbits > 0 && (v >> (nbits - 1)) & 1) v -= int64_t(1) << nbits;
    return v;
  };
  const int64_t xmin = field(), xmax = field(), ymin = field(), ymax = field();
  const uint8_t* p = body.data() + rectBytes;
  // Fixed point with the fraction first: bytes 128, 24 give 24.5.
  const double rate = p[1] + p[0] / 256.0;
  const int frames = Le16(p + 2);
  // The RECT counts twentieths of a pixel, and a remainder is cut off: 6400 is 320 pixels, 19 is 0
  // and refused.
  const int64_t w = (xmax - xmin) / 20, h = (ymax - ymin) / 20;
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return Fail(error, "stage size out of range");
  if (rate <= 0.0) return Fail(error, "frame rate is zero");
  if (frames <= 0) return Fail(error, "movie has no frames");

  SwfMovieInfo movie;
  movie.version = data[3];
  movie.width = int(w);
  movie.height = int(h);
  movie.frameRate = rate;
  movie.frameCount = frames;
  // The buffer is given away here, so every header field has to be read before this.
  out->bytes = std::move(body);
  out->tagsAt = rectBytes + 4;
  out->originX = xmin;
  out->originY = ymin;
  // The background colour is set before the first frame is shown.
  ForEachFirstFrameTag(*out, [&](unsigned code, const uint8_t* tag, size_t length) {
    // The colour is three bytes, red first: 10 20 30 in hex becomes 0x102030. A shorter tag is
    // passed over.
    if (code != 9 || length < 3) return true;
    movie.hasBackground = true;
    movie.background = (uint32_t(tag[0]) << 16) | (tag[1] << 8) | tag[2];
    return false;
  });
  *info = movie;
  return true;
}

bool LoadSwfFile(const std::string& utf8Path, SwfMovieInfo* info, SwfBody* body, std::string* error) {
  // Only a regular file: a pipe at the path would hold the reader until some writer came.
  const int in = OpenRegularFile(utf8Path);
  if (in < 0) return Fail(error, "cannot open the file");
  // A compressed body is unpacked only up to its limit, so the packed data needed is bounded too; a
  // plain body is read as far as the limit.
  struct stat st {};
  const size_t limit = kSwfBodyLimit + 64;
  const size_t expected = fstat(in, &st) == 0 && st.st_size >= 0 ? std::min(size_t(st.st_size), limit) : limit;
  std::vector<uint8_t> data(expected);
  size_t got = 0;
  // Ends at a full buffer, at the end of the file or at an error other than an interrupted call;
  // what was read until then still goes to the decoder.
  for (ssize_t n; got < data.size() && (n = read(in, data.data() + got, data.size() - got)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got += size_t(n);
  }
  close(in);
  // Drops the unread tail, whose zeros would otherwise pass for movie data.
  data.resize(got);
  return DecodeSwf(data.data(), data.size(), info, body, error);
}

bool ParseSwfMovie(const uint8_t* data, size_t size, SwfMovieInfo* info, std::string* error) {
  SwfBody body;
  return DecodeSwf(data, size, info, &body, error);
}

bool ReadSwfMovie(const std::string& utf8Path, SwfMovieInfo* info, std::string* error) {
  SwfBody body;
  return LoadSwfFile(utf8Path, info, &body, error);
}
