/*
 * Moves pictures through one GL buffer, reached by a persistent mapping, by glMapBuffer for each
 * operation, or, for uploads that cannot map, through main memory. Init or Resize sets the size
 * and storage that the later reads and uploads rely on. A read-back fills the buffer first and
 * then gives its bytes to the callback or copies them out; an upload writes the bytes first and
 * then specifies the texture from them. With the persistent mapping, fences keep the CPU and GPU
 * from using the same bytes at once.
 */
#include "CPBO.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "CGLFence.h"

namespace {

// Paces the read-back loop after each flush.
constexpr auto kReadPause = std::chrono::milliseconds(8);

// Components per pixel, used to size client memory. Unknown formats count as 4 so that the
// estimate errs on the large side; too small a value would let glTexImage2D read past the end.
int Components(GLenum format) {
  switch (format) {
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_RED_INTEGER:
      return 1;
    case GL_RG:
    case GL_LUMINANCE_ALPHA:
      return 2;
    case GL_RGB:
    case GL_BGR:
      return 3;
    default:
      return 4;  // GL_RGBA, GL_BGRA, and the most any other format can read
  }
}

}  // namespace

CPBO::CPBO(EnumPBOType type, unsigned bitsPerPixel) : type_(type), bitsPerPixel_(bitsPerPixel) {
  glGenBuffers(1, &buffer_);
}

CPBO::~CPBO() {
  if (uploadFence_) glDeleteSync(uploadFence_);
  if (buffer_ != 0) glDeleteBuffers(1, &buffer_);
  std::free(fallback_);
}

// Example: 24 bits and width 5 give 120 bits, rounded up to 128, so 16 bytes a row and 32 bytes
// for height 2. At 32 bits, 30000 x 30000 needs 3,600,000,000 bytes, more than INT_MAX, and gives
// -1.
long long CPBO::ByteSize(unsigned bitsPerPixel, int width, int height) {
  if (width < 0 || height < 0) return -1;
  long long stride = ((static_cast<long long>(bitsPerPixel) * width + 31) & ~31LL) / 8;
  long long size = stride * height;
  return size > INT_MAX ? -1 : size;
}

GLenum CPBO::Target() const { return type_ == PBO_PACK ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER; }

GLint CPBO::InternalFormat() const {
  switch (bitsPerPixel_) {
    case 8:
      return GL_R8;
    case 24:
      return GL_RGB;
    case 32:
      return GL_RGBA;
    default:
      return 0;
  }
}

// Depends on the format passed in, not on bitsPerPixel_: an object of 8 bits and width 10 has rows
// of 12 bytes, but GL_RGBA reads 40 for each row.
long long CPBO::ClientBytes(GLenum format) const {
  return ByteSize(static_cast<unsigned>(Components(format)) * 8, width_, height_);
}

void CPBO::Init(int width, int height) {
  if (width <= 0 || height <= 0) return;
  long long size = ByteSize(bitsPerPixel_, width, height);
  if (size <= 0) return;
  if (hasStorage_) {
    // Immutable storage cannot be given again: a second Init starts a new buffer.
    if (uploadFence_) glDeleteSync(uploadFence_);
    uploadFence_ = nullptr;
    uploadPending_ = false;
    glDeleteBuffers(1, &buffer_);
    glGenBuffers(1, &buffer_);
    persistent_ = nullptr;
    hasStorage_ = false;
  }
  width_ = width;
  height_ = height;
  byteSize_ = static_cast<int>(size);

  const GLenum target = Target();
  // ByteSize counts rows padded to four bytes, so GL has to use the same alignment. This is
  // context state, and read-backs and mapped uploads do not set it again.
  glPixelStorei(type_ == PBO_PACK ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, 4);
  glBindBuffer(target, buffer_);
  if (GLEW_ARB_buffer_storage) {
    // Persistent lets the pointer stay mapped while GL uses the buffer; coherent makes writes
    // visible to the other side without an explicit flush or barrier. Neither replaces waiting on
    // a fence.
    const GLbitfield flags =
        (type_ == PBO_PACK ? GL_MAP_READ_BIT : GL_MAP_WRITE_BIT) | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glBufferStorage(target, byteSize_, nullptr, flags);
    persistent_ = glMapBufferRange(target, 0, byteSize_, flags);
  } else {
    glBufferData(target, byteSize_, nullptr, type_ == PBO_PACK ? GL_STREAM_READ : GL_STREAM_DRAW);
    persistent_ = nullptr;
  }
  hasStorage_ = true;
  glBindBuffer(target, 0);
}

void CPBO::Resize(int width, int height) {
  if (width < 1 || height < 1) return;
  long long size = ByteSize(bitsPerPixel_, width, height);
  if (size < 0) return;
  // Only the byte size matters for keeping the buffer: at 32 bits, 640 x 480 and 320 x 960 both
  // take 1,228,800 bytes, so just the dimensions change and a pending fence stays valid.
  if (hasStorage_ && size == byteSize_) {
    width_ = width;
    height_ = height;
    return;
  }
  // Deleting the buffer ends its mapping; commands already issued keep their own reference.
  if (uploadFence_) glDeleteSync(uploadFence_);
  uploadFence_ = nullptr;
  uploadPending_ = false;
  glDeleteBuffers(1, &buffer_);
  glGenBuffers(1, &buffer_);
  persistent_ = nullptr;
  // Cleared so that Init does not replace the new buffer a second time.
  hasStorage_ = false;
  Init(width, height);
}

void CPBO::SetReadCallback(PBOCallback fn, void* user) {
  readFn_ = fn;
  readUser_ = user;
}

void CPBO::SetWriteCallback(PBOCallback fn, void* user) {
  writeFn_ = fn;
  writeUser_ = user;
}

bool CPBO::CallRead(void* pixels) {
  if (!readFn_ || !readUser_) return true;
  return readFn_(readUser_, pixels, width_, height_, static_cast<int>(bitsPerPixel_));
}

bool CPBO::CallWrite(void* pixels) {
  if (!writeFn_ || !writeUser_) return true;
  return writeFn_(writeUser_, pixels, width_, height_, static_cast<int>(bitsPerPixel_));
}

// With an unpack buffer bound, data is an offset into it and null means its start; with none
// bound, data is a main-memory pointer. The texture stays bound, and the callers unbind it.
void CPBO::Specify(unsigned texture, GLenum format, const void* data) {
  const GLint internalFormat = InternalFormat();
  if (internalFormat == 0) return;
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width_, height_, 0, format, GL_UNSIGNED_BYTE, data);
}

// Leaves the pack buffer bound, because the callers may still have to map it and then unbind it
// themselves.
void CPBO::ReadIntoBuffer(GLenum format) {
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer_);
  glReadPixels(0, 0, width_, height_, format, GL_UNSIGNED_BYTE, nullptr);
  // The mapping is read straight after: it must hold the finished read, not a torn one.
  GLsync fence = persistent_ ? CGLFence::Insert() : nullptr;
  // The fence is inserted before this flush so that it is sent to the GPU along with the read.
  glFlush();
  // Both routes pause here, so each read-back holds up the calling thread for at least this long.
  std::this_thread::sleep_for(kReadPause);
  if (persistent_) CGLFence::WaitAndDelete(fence);
}

void CPBO::WaitForUpload() {
  if (uploadFence_) {
    // Finishing the earlier upload first keeps new bytes from reaching a picture the GPU is still
    // reading.
    CGLFence::WaitAndDelete(uploadFence_);
  } else if (uploadPending_) {
    // Pending without a fence means that none could be inserted, so the wait covers all issued GL
    // commands instead.
    glFinish();
  }
  uploadPending_ = false;
}

// Has to follow Specify: a fence placed before the texture command would not cover its reads from
// the mapping.
void CPBO::FenceUpload() {
  uploadFence_ = CGLFence::Insert();
  uploadPending_ = true;
}

bool CPBO::EnsureFallback(long long bytes) {
  if (bytes <= 0 || bytes > UINT_MAX) return false;
  // Memory that is large enough is reused with its old contents; growing drops them and starts
  // from zeros.
  if (fallback_ && fallbackCapacity_ >= bytes) return true;
  std::free(fallback_);
  fallback_ = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(bytes), 1));
  // After a failed allocation both pointer and capacity are empty, so the next call tries again.
  fallbackCapacity_ = fallback_ ? static_cast<unsigned>(bytes) : 0;
  return fallback_ != nullptr;
}

bool CPBO::ReadPixels(GLenum format) {
  ReadIntoBuffer(format);
  bool result = false;
  if (persistent_) {
    result = CallRead(persistent_);
  } else if (void* mapped = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY)) {
    // This pointer is valid only during the callback, since the buffer is unmapped right after it.
    result = CallRead(mapped);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  return result;
}

bool CPBO::ReadPixelsTo(void* dst, unsigned dstLen, GLenum format) {
  if (!dst || dstLen == 0) return false;
  ReadIntoBuffer(format);
  // For a picture of 1200 bytes, a dstLen of 1000 copies 1000 bytes; a dstLen of 2000 copies 1200
  // and leaves the rest of dst untouched.
  const size_t n = std::min<size_t>(dstLen, static_cast<size_t>(byteSize_));
  bool copied = false;
  if (persistent_) {
    std::memcpy(dst, persistent_, n);
    copied = true;
  } else if (void* mapped = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY)) {
    std::memcpy(dst, mapped, n);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    copied = true;
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  return copied;
}

bool CPBO::UploadTexture(unsigned texture, GLenum format) {
  if (texture == 0) return false;
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer_);
  bool result = false;
  if (persistent_) {
    WaitForUpload();
    result = CallWrite(persistent_);
    // When the callback returns false the texture keeps its old picture, although the mapped bytes
    // may have changed. An unsupported depth issues no texture command, so there is nothing to
    // fence.
    if (result && InternalFormat() != 0) {
      Specify(texture, format, nullptr);
      FenceUpload();
    }
  } else if (void* mapped = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY)) {
    result = CallWrite(mapped);
    // GL may not read from a buffer while it has an ordinary mapping, so the unmap comes before
    // Specify.
    glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    if (result) Specify(texture, format, nullptr);
  } else {
    // No mapping at all: the picture goes through main memory, which must hold every byte
    // glTexImage2D reads for this size and format.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const long long needed = std::max<long long>(byteSize_, ClientBytes(format));
    result = true;
    if (writeFn_ && writeUser_) {
      result = EnsureFallback(needed) && CallWrite(fallback_);
    } else if (fallback_ && !EnsureFallback(needed)) {
      result = false;
    }
    if (result) Specify(texture, format, fallback_);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  return result;
}

bool CPBO::UploadTextureFrom(unsigned texture, const void* src, unsigned len, GLenum format) {
  if (texture == 0 || !src || len == 0) return false;
  const size_t n = std::min<size_t>(len, static_cast<size_t>(byteSize_));
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer_);
  if (persistent_) {
    WaitForUpload();
    // With a short src, the bytes after the first n keep what the mapping held before.
    std::memcpy(persistent_, src, n);
    if (InternalFormat() != 0) {
      Specify(texture, format, nullptr);
      FenceUpload();
    }
  } else if (void* mapped = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY)) {
    std::memcpy(mapped, src, n);
    glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    Specify(texture, format, nullptr);
  } else {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const long long needed = ClientBytes(format);
    if (InternalFormat() != 0 && needed >= 0) {
      // For 5 x 2 pixels in GL_RGB, needed is 32: a len of 40 uploads straight from src, while a
      // len of 30 goes through the fallback with two zero bytes at the end.
      if (static_cast<long long>(len) >= needed) {
        Specify(texture, format, src);
      } else if (EnsureFallback(std::max<long long>(needed, byteSize_))) {
        // A short source is padded with zeros rather than read past its end.
        std::memset(fallback_, 0, static_cast<size_t>(needed));
        std::memcpy(fallback_, src, len);
        Specify(texture, format, fallback_);
      }
    }
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  // True means the arguments were accepted; it is also returned when the depth has no internal
  // format or fallback memory could not be had.
  return true;
}
