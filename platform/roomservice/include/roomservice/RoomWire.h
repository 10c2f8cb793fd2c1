// The room service's wire format, shared by the service and the stand-in SDKs' client side.
// A message is a header {uint32 type, uint32 length} followed by `length` payload bytes, all
// little-endian. Payload fields are int32/uint32/uint8, texts (uint32 length + bytes) and byte
// blocks (the same). A reader never trusts a length: every read is bounded by the payload, and a
// message longer than kMaxPayload ends the connection.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace roomwire {

// The largest picture carried: a co-host's picture is drawn at most over the whole output picture,
// and the largest output pictures are 1920 x 1440 and 1080 x 1920; so no side beyond 1920 and no
// more pixels than 1920 x 1440, of at most 4 bytes each.
constexpr int kMaxPictureSide = 1920;
constexpr size_t kMaxPicturePixels = 1920 * 1440;
constexpr size_t kMaxPictureBytes = kMaxPicturePixels * 4;
// The largest message: a picture with its fields (uid, format, width, height, byte count).
constexpr uint32_t kMaxPayload = kMaxPictureBytes + 20;

enum Vendor : uint8_t { kVendorZego = 0, kVendorAgora = 1 };

enum Type : uint32_t {
  // client -> service
  kHello = 1,       // u8 vendor, text app id, bytes sign (Zego: 32 bytes; Agora: empty)
  kJoin = 10,       // text room, i32 uid
  kLeave = 12,      // -
  kPublish = 14,    // text extra info
  kUnpublish = 15,  // -
  kFrame = 30,      // u32 format, i32 width, i32 height, bytes picture
  kControl = 40,    // u32 op, i32 argument, text room (only when the service runs with test controls)
  // service -> client
  kWelcome = 2,         // -
  kRefused = 3,         // i32 reason
  kJoined = 11,         // u32 count, per member {i32 uid, u8 publishing, text extra info}
  kLeft = 13,           // - (the confirmation of kLeave)
  kStreamAdded = 16,    // i32 uid, text extra info
  kStreamRemoved = 17,  // i32 uid, text extra info
  kMemberJoined = 18,   // i32 uid
  kMemberLeft = 19,     // i32 uid, i32 reason (kLeftQuit or kLeftDropped)
  kKicked = 20,         // i32 reason (kKickSameUser)
  kRemoteFrame = 31,    // i32 uid, u32 format, i32 width, i32 height, bytes picture
};

enum RefuseReason : int32_t { kRefusedCredentials = 1, kRefusedMalformed = 2 };
enum LeftReason : int32_t { kLeftQuit = 0, kLeftDropped = 1 };
constexpr int32_t kKickSameUser = 63000001;

enum FrameFormat : uint32_t { kFormatI420 = 1, kFormatRgba = 2, kFormatBgra = 3 };

enum ControlOp : uint32_t {
  kControlWithholdLeft = 1,  // argument 1: stop confirming leaves; 0: confirm again
  kControlDropMember = 2,    // close the connection of member `argument` in `room`
};

// True for a picture size the service carries.
inline bool PictureSizeCarried(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         static_cast<size_t>(width) * static_cast<size_t>(height) <= kMaxPicturePixels;
}

// Bytes a picture of this format and size holds; 0 for a size not carried or an unknown format.
inline size_t PictureBytes(uint32_t format, int width, int height) {
  if (!PictureSizeCarried(width, height)) return 0;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  switch (format) {
    case kFormatI420:
      return w * h + 2 * (((w + 1) / 2) * ((h + 1) / 2));
    case kFormatRgba:
    case kFormatBgra:
      return w * h * 4;
    default:
      return 0;
  }
}

class Writer {
 public:
  explicit Writer(uint32_t type) {
    U32(type);
    U32(0);
  }
  Writer& U8(uint8_t v) {
    out_.push_back(v);
    return *this;
  }
  Writer& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Writer& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  Writer& Bytes(const void* data, size_t n) {
    U32(static_cast<uint32_t>(n));
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
    return *this;
  }
  Writer& Text(const std::string& s) { return Bytes(s.data(), s.size()); }
  // The whole message, with the payload length filled in.
  std::vector<uint8_t> Done() {
    const uint32_t n = static_cast<uint32_t>(out_.size() - 8);
    for (int i = 0; i < 4; ++i) out_[4 + i] = static_cast<uint8_t>(n >> (8 * i));
    return std::move(out_);
  }

 private:
  std::vector<uint8_t> out_;
};

// Reads fields from one payload; any read past the end sets the failed flag and yields zeros.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  uint8_t U8() { return Need(1) ? *p_++ : 0; }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p_[i]) << (8 * i);
    p_ += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  // A pointer into the payload and its size; null when malformed.
  const uint8_t* Bytes(size_t* size) {
    const uint32_t n = U32();
    if (failed_ || !Need(n)) {
      *size = 0;
      return nullptr;
    }
    const uint8_t* at = p_;
    p_ += n;
    *size = n;
    return at;
  }
  std::string Text() {
    size_t n = 0;
    const uint8_t* at = Bytes(&n);
    return at ? std::string(reinterpret_cast<const char*>(at), n) : std::string();
  }
  bool ok() const { return !failed_; }

 private:
  bool Need(size_t n) {
    if (failed_ || static_cast<size_t>(end_ - p_) < n) {
      failed_ = true;
      return false;
    }
    return true;
  }
  const uint8_t* p_;
  const uint8_t* end_;
  bool failed_ = false;
};

// Reads one whole message from a blocking socket: false on end of stream, error or an oversized
// length.
bool ReadMessage(int fd, uint32_t* type, std::vector<uint8_t>* payload);
// Writes all of `bytes` to a blocking socket (no SIGPIPE); false when the peer is gone.
bool WriteAll(int fd, const uint8_t* bytes, size_t size);

}  // namespace roomwire
