// Pixel buffers on both paths (persistently mapped, and plain map-per-call), end to end through a
// frame-buffer object, plus sizes, callbacks, the fences and the no-mapping fallback.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "CPBO.h"
#include "GlTestSupport.h"

using texeltest::BufferStorage;
using texeltest::GLTest;
using texeltest::QuadPainter;
using texeltest::RandomBytes;
using texeltest::SamePixels;
using texeltest::Stride;
using texeltest::TextureBytes;
using texeltest::TextureSize;

namespace {

struct Capture {
  std::vector<uint8_t> bytes;
  int width = 0, height = 0, bits = 0, calls = 0;
  bool result = true;
  static bool Read(void* user, void* pixels, int width, int height, int bits) {
    auto* self = static_cast<Capture*>(user);
    ++self->calls;
    self->width = width;
    self->height = height;
    self->bits = bits;
    self->bytes.assign(static_cast<uint8_t*>(pixels),
                       static_cast<uint8_t*>(pixels) + static_cast<size_t>(Stride(bits, width)) * height);
    return self->result;
  }
  // Writes bytes (already padded) into the buffer.
  static bool Write(void* user, void* pixels, int width, int height, int bits) {
    auto* self = static_cast<Capture*>(user);
    ++self->calls;
    self->width = width;
    self->height = height;
    self->bits = bits;
    size_t n = std::min(self->bytes.size(), static_cast<size_t>(Stride(bits, width)) * height);
    if (n != 0) std::memcpy(pixels, self->bytes.data(), n);
    return self->result;
  }
};

GLuint NewTexture() { return CGLObjectFactory::CreateTexture(); }

// Both pixel-buffer paths; every test of this fixture runs on each.
class PboTest : public GLTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Persistent() const { return GetParam(); }
  IPBO* Make(EnumPBOType type, unsigned bits) {
    IPBO* pbo = CGLObjectFactory::CreatePBO(type, bits);
    made_.push_back(pbo);
    return pbo;
  }
  void SetUp() override {
    GLTest::SetUp();
    // After the context: GLEW fills its extension flags when it is first initialised.
    storage_.emplace(GetParam());
  }
  void TearDown() override {
    for (IPBO* pbo : made_) CGLObjectFactory::DestroyPBO(pbo);
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    storage_.reset();
    GLTest::TearDown();
  }
  GLuint Texture() {
    textures_.push_back(NewTexture());
    return textures_.back();
  }
  std::optional<BufferStorage> storage_;
  std::vector<IPBO*> made_;
  std::vector<GLuint> textures_;
};

// A picture goes up through an upload buffer into a texture, is drawn through a frame-buffer
// object, and comes back through a read-back buffer: the bytes that come back are the bytes that
// went up, rows padded to four bytes, bottom row first.
TEST_P(PboTest, PictureRoundTripsThroughUploadFramebufferAndReadBack) {
  for (auto [w, h] : {std::pair{67, 33}, std::pair{1280, 720}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const size_t size = static_cast<size_t>(Stride(24, w)) * h;
    const std::vector<uint8_t> picture = RandomBytes(size, static_cast<unsigned>(w));

    IPBO* upload = Make(PBO_UNPACK, 24);
    upload->Init(w, h);
    EXPECT_EQ(static_cast<CPBO*>(upload)->IsPersistent(), Persistent());
    GLuint source = Texture();
    ASSERT_TRUE(upload->UploadTextureFrom(source, picture.data(), static_cast<unsigned>(picture.size()), GL_BGR));

    IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB);
    fbo->Bind(w, h);
    {
      QuadPainter painter;
      painter.Draw(source);
    }

    IPBO* readback = Make(PBO_PACK, 24);
    readback->Init(640, 480);
    readback->Resize(w, h);
    EXPECT_EQ(static_cast<CPBO*>(readback)->IsPersistent(), Persistent());
    Capture seen;
    readback->SetReadCallback(&Capture::Read, &seen);
    EXPECT_TRUE(readback->ReadPixels(GL_BGR));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.width, w);
    EXPECT_EQ(seen.height, h);
    EXPECT_EQ(seen.bits, 24);
    ASSERT_EQ(seen.bytes.size(), size);
    EXPECT_TRUE(SamePixels(seen.bytes.data(), picture.data(), w, h, 3));

    // The same frame through ReadPixelsTo, into a destination shorter than the picture: only that
    // much is written.
    std::vector<uint8_t> copy(size + 16, 0xAB);
    EXPECT_TRUE(readback->ReadPixelsTo(copy.data(), static_cast<unsigned>(size), GL_BGR));
    EXPECT_TRUE(SamePixels(copy.data(), picture.data(), w, h, 3));
    std::vector<uint8_t> shorter(size, 0xAB);
    const unsigned half = static_cast<unsigned>(size / 2);
    EXPECT_TRUE(readback->ReadPixelsTo(shorter.data(), half, GL_BGR));
    EXPECT_EQ(std::memcmp(shorter.data(), seen.bytes.data(), half), 0);
    EXPECT_EQ(shorter[half], 0xAB);
    EXPECT_FALSE(readback->ReadPixelsTo(nullptr, 10, GL_BGR));
    EXPECT_FALSE(readback->ReadPixelsTo(shorter.data(), 0, GL_BGR));

    fbo->Unbind();
    CGLObjectFactory::DestroyFBO(fbo);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Frames read back one after another: the read callback sees each frame whole, never the previous
// one.
TEST_P(PboTest, EveryReadBackFrameIsTheOneJustDrawn) {
  const int w = 320, h = 180;
  IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB);
  fbo->Bind(w, h);
  IPBO* readback = Make(PBO_PACK, 24);
  readback->Init(w, h);
  Capture seen;
  readback->SetReadCallback(&Capture::Read, &seen);
  for (int frame = 0; frame < 6; ++frame) {
    const uint8_t level = static_cast<uint8_t>(40 * frame + 10);
    glClearColor(level / 255.0f, 0, (255 - level) / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(readback->ReadPixels(GL_BGR));
    bool whole = true;
    for (int y = 0; y < h && whole; ++y) {
      const uint8_t* row = seen.bytes.data() + static_cast<size_t>(y) * Stride(24, w);
      for (int x = 0; x < w; ++x) {
        if (row[3 * x] != 255 - level || row[3 * x + 1] != 0 || row[3 * x + 2] != level) whole = false;
      }
    }
    EXPECT_TRUE(whole) << "frame " << frame;
  }
  fbo->Unbind();
  CGLObjectFactory::DestroyFBO(fbo);
}

// Uploads one after another through the same buffer, by copy and by callback, with no flush
// between them: each texture gets its own picture.
TEST_P(PboTest, BackToBackUploadsEachKeepTheirOwnPicture) {
  const int w = 256, h = 128;
  const size_t size = static_cast<size_t>(Stride(32, w)) * h;
  IPBO* upload = Make(PBO_UNPACK, 32);
  upload->Init(w, h);
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<GLuint> targets;
  Capture writer;
  upload->SetWriteCallback(&Capture::Write, &writer);
  for (int i = 0; i < 8; ++i) {
    pictures.push_back(RandomBytes(size, 100 + i));
    targets.push_back(Texture());
    if (i % 2 == 0) {
      ASSERT_TRUE(
          upload->UploadTextureFrom(targets.back(), pictures.back().data(), static_cast<unsigned>(size), GL_BGRA));
    } else {
      writer.bytes = pictures.back();
      ASSERT_TRUE(upload->UploadTexture(targets.back(), GL_BGRA));
    }
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(SamePixels(TextureBytes(targets[i], GL_BGRA, 4).data(), pictures[i].data(), w, h, 4)) << "upload " << i;
  }
}

TEST_P(PboTest, SizesOfZeroOrBelowChangeNothing) {
  IPBO* pbo = Make(PBO_UNPACK, 24);
  pbo->Init(0, 720);
  pbo->Init(4, 2);
  pbo->Resize(1280, 0);
  pbo->Resize(-1, 5);
  Capture writer;
  pbo->SetWriteCallback(&Capture::Write, &writer);
  GLuint texture = Texture();
  EXPECT_TRUE(pbo->UploadTexture(texture, GL_BGR));
  EXPECT_EQ(writer.width, 4);
  EXPECT_EQ(writer.height, 2);
}

// 640 x 480 and 480 x 640 take 921600 bytes each at 24 bits: the buffer stays, the next upload
// specifies the new shape.
TEST_P(PboTest, ResizeToTheSameByteSizeKeepsTheBuffer) {
  IPBO* pbo = Make(PBO_UNPACK, 24);
  pbo->Init(640, 480);
  const GLuint buffer = static_cast<CPBO*>(pbo)->Buffer();
  pbo->Resize(480, 640);
  EXPECT_EQ(static_cast<CPBO*>(pbo)->Buffer(), buffer);
  GLuint texture = Texture();
  std::vector<uint8_t> picture = RandomBytes(921600, 7);
  EXPECT_TRUE(pbo->UploadTextureFrom(texture, picture.data(), 921600, GL_BGR));
  GLint w = 0, h = 0;
  TextureSize(texture, &w, &h);
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 640);
  EXPECT_TRUE(SamePixels(TextureBytes(texture, GL_BGR, 3).data(), picture.data(), 480, 640, 3));
  pbo->Resize(481, 640);  // 1444 bytes a row: another size, another buffer
  GLint size = 0;
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<CPBO*>(pbo)->Buffer());
  glGetBufferParameteriv(GL_PIXEL_UNPACK_BUFFER, GL_BUFFER_SIZE, &size);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  EXPECT_EQ(size, 1444 * 640);
}

TEST_P(PboTest, UploadFromCopiesAtMostTheByteSize) {
  const int w = 8, h = 4;  // 24 bits: 24-byte rows, 96 bytes
  IPBO* pbo = Make(PBO_UNPACK, 24);
  pbo->Init(w, h);
  GLuint texture = Texture();
  std::vector<uint8_t> larger = RandomBytes(500, 1);
  EXPECT_TRUE(pbo->UploadTextureFrom(texture, larger.data(), 500, GL_BGR));
  EXPECT_TRUE(SamePixels(TextureBytes(texture, GL_BGR, 3).data(), larger.data(), w, h, 3));

  std::vector<uint8_t> first = RandomBytes(96, 2);
  EXPECT_TRUE(pbo->UploadTextureFrom(texture, first.data(), 96, GL_BGR));
  std::vector<uint8_t> part = RandomBytes(30, 3);
  EXPECT_TRUE(pbo->UploadTextureFrom(texture, part.data(), 30, GL_BGR));
  auto got = TextureBytes(texture, GL_BGR, 3);
  EXPECT_EQ(std::memcmp(got.data(), part.data(), 30), 0);
  // Through a buffer the rest is what the buffer held before.
  EXPECT_EQ(std::memcmp(got.data() + 30, first.data() + 30, 66), 0);

  EXPECT_FALSE(pbo->UploadTextureFrom(0, first.data(), 96, GL_BGR));
  EXPECT_FALSE(pbo->UploadTextureFrom(texture, nullptr, 96, GL_BGR));
  EXPECT_FALSE(pbo->UploadTextureFrom(texture, first.data(), 0, GL_BGR));
  EXPECT_FALSE(pbo->UploadTexture(0, GL_BGR));
}

TEST_P(PboTest, SixteenBitObjectsSpecifyNoTextureButReportTheirResult) {
  IPBO* pbo = Make(PBO_UNPACK, 16);
  pbo->Init(4, 4);
  GLuint texture = Texture();
  Capture writer;
  writer.result = false;
  pbo->SetWriteCallback(&Capture::Write, &writer);
  EXPECT_FALSE(pbo->UploadTexture(texture, GL_BGR));
  writer.result = true;
  EXPECT_TRUE(pbo->UploadTexture(texture, GL_BGR));
  EXPECT_EQ(writer.bits, 16);
  std::vector<uint8_t> bytes(32, 1);
  EXPECT_TRUE(pbo->UploadTextureFrom(texture, bytes.data(), 32, GL_BGR));
  GLint w = -1, h = -1;
  TextureSize(texture, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(PboTest, CallbacksRunOnlyWithAUserPointerAndTheirResultDecides) {
  IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB);
  fbo->Bind(4, 4);
  IPBO* readback = Make(PBO_PACK, 24);
  readback->Init(4, 4);
  Capture seen;
  readback->SetReadCallback(&Capture::Read, nullptr);
  EXPECT_TRUE(readback->ReadPixels(GL_BGR));
  EXPECT_EQ(seen.calls, 0);
  seen.result = false;
  readback->SetReadCallback(&Capture::Read, &seen);
  EXPECT_FALSE(readback->ReadPixels(GL_BGR));
  EXPECT_EQ(seen.calls, 1);
  fbo->Unbind();
  CGLObjectFactory::DestroyFBO(fbo);

  // A refused write leaves the texture as it was.
  IPBO* upload = Make(PBO_UNPACK, 24);
  upload->Init(4, 4);
  GLuint texture = Texture();
  std::vector<uint8_t> before = RandomBytes(48, 9);
  ASSERT_TRUE(upload->UploadTextureFrom(texture, before.data(), 48, GL_BGR));
  Capture writer;
  writer.bytes = RandomBytes(48, 10);
  writer.result = false;
  upload->SetWriteCallback(&Capture::Write, &writer);
  EXPECT_FALSE(upload->UploadTexture(texture, GL_BGR));
  EXPECT_EQ(TextureBytes(texture, GL_BGR, 3), before);
  writer.result = true;
  EXPECT_TRUE(upload->UploadTexture(texture, GL_BGR));
  EXPECT_EQ(TextureBytes(texture, GL_BGR, 3), writer.bytes);
}

// Records the fence calls of the persistently mapped path while passing them on to the driver.
// llvmpipe copies pixels on the CPU inside glReadPixels and glTexImage2D, so on this driver a
// missing wait cannot tear a frame; the order of the calls shows what a GPU that works behind the
// caller's back would need: a read fence waited on (and signalled) before the callback sees the
// memory, and the previous upload's fence signalled before the next write into it.
class SyncSpy {
 public:
  SyncSpy() {
    events_ = &events;
    fence_ = __glewFenceSync;
    wait_ = __glewClientWaitSync;
    __glewFenceSync = &Fence;
    __glewClientWaitSync = &Wait;
  }
  ~SyncSpy() {
    __glewFenceSync = fence_;
    __glewClientWaitSync = wait_;
    events_ = nullptr;
  }
  static bool Note(void*, void*, int, int, int) {
    events_->push_back("pixels");
    return true;
  }
  std::vector<std::string> events;

 private:
  static GLsync GLAPIENTRY Fence(GLenum condition, GLbitfield flags) {
    events_->push_back("fence");
    return fence_(condition, flags);
  }
  static GLenum GLAPIENTRY Wait(GLsync sync, GLbitfield flags, GLuint64 timeout) {
    GLenum result = wait_(sync, flags, timeout);
    bool done = result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED;
    events_->push_back(done ? "signalled" : "not signalled");
    return result;
  }
  static inline std::vector<std::string>* events_ = nullptr;
  static inline PFNGLFENCESYNCPROC fence_ = nullptr;
  static inline PFNGLCLIENTWAITSYNCPROC wait_ = nullptr;
};

TEST_F(GLTest, PersistentMemoryIsTouchedOnlyAfterItsFenceIsSignalled) {
  BufferStorage persistent(true);
  IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB);
  fbo->Bind(64, 64);
  IPBO* readback = CGLObjectFactory::CreatePBO(PBO_PACK, 24);
  readback->Init(64, 64);
  IPBO* upload = CGLObjectFactory::CreatePBO(PBO_UNPACK, 24);
  upload->Init(64, 64);
  GLuint texture = CGLObjectFactory::CreateTexture();
  int user = 0;
  std::vector<uint8_t> picture(Stride(24, 64) * 64, 7);
  {
    SyncSpy spy;
    readback->SetReadCallback(&SyncSpy::Note, &user);
    ASSERT_TRUE(readback->ReadPixels(GL_BGR));
    EXPECT_EQ(spy.events, (std::vector<std::string>{"fence", "signalled", "pixels"}));

    spy.events.clear();
    upload->SetWriteCallback(&SyncSpy::Note, &user);
    ASSERT_TRUE(upload->UploadTexture(texture, GL_BGR));
    ASSERT_TRUE(upload->UploadTexture(texture, GL_BGR));
    ASSERT_TRUE(upload->UploadTextureFrom(texture, picture.data(), static_cast<unsigned>(picture.size()), GL_BGR));
    EXPECT_EQ(spy.events,
              (std::vector<std::string>{"pixels", "fence", "signalled", "pixels", "fence", "signalled", "fence"}));
  }
  EXPECT_EQ(TextureBytes(texture, GL_BGR, 3), picture);
  fbo->Unbind();
  CGLObjectFactory::DestroyFBO(fbo);
  CGLObjectFactory::DestroyPBO(readback);
  CGLObjectFactory::DestroyPBO(upload);
  glDeleteTextures(1, &texture);
}

INSTANTIATE_TEST_SUITE_P(Paths, PboTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Persistent" : "Plain"; });

// Memory whose end is followed by an unreadable page: reading one byte past it faults.
class GuardedBytes {
 public:
  explicit GuardedBytes(size_t n) : n_(n) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    pages_ = (n + page_ - 1) / page_ + 1;
    base_ = static_cast<uint8_t*>(
        mmap(nullptr, pages_ * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + (pages_ - 1) * page_, page_, PROT_NONE);
  }
  ~GuardedBytes() { munmap(base_, pages_ * page_); }
  uint8_t* data() { return base_ + (pages_ - 1) * page_ - n_; }

 private:
  size_t n_, page_, pages_;
  uint8_t* base_;
};

// Without any mapping (here the buffer is already mapped by someone else, so mapping it fails),
// uploads go through main memory; a source shorter than the picture is padded, never over-read.
TEST_F(GLTest, UploadWithoutAnyMappingNeverReadsPastTheSource) {
  BufferStorage plain(false);
  const int w = 64, h = 64;  // 24 bits: 12288 bytes
  IPBO* pbo = CGLObjectFactory::CreatePBO(PBO_UNPACK, 24);
  pbo->Init(w, h);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<CPBO*>(pbo)->Buffer());
  ASSERT_NE(glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY), nullptr);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

  GLuint texture = CGLObjectFactory::CreateTexture();
  for (size_t len : {size_t{1000}, size_t{12288}}) {
    SCOPED_TRACE(len);
    GuardedBytes source(len);
    std::vector<uint8_t> picture = RandomBytes(len, 11);
    std::memcpy(source.data(), picture.data(), len);
    EXPECT_TRUE(pbo->UploadTextureFrom(texture, source.data(), static_cast<unsigned>(len), GL_BGR));
    auto got = TextureBytes(texture, GL_BGR, 3);
    ASSERT_EQ(got.size(), 12288u);
    EXPECT_EQ(std::memcmp(got.data(), picture.data(), len), 0);
    EXPECT_EQ(std::count(got.begin() + static_cast<long>(len), got.end(), 0), static_cast<long>(12288 - len));
  }

  // The write callback fills main memory of the picture's size.
  Capture writer;
  writer.bytes = RandomBytes(12288, 12);
  pbo->SetWriteCallback(&Capture::Write, &writer);
  EXPECT_TRUE(pbo->UploadTexture(texture, GL_BGR));
  EXPECT_EQ(writer.calls, 1);
  EXPECT_EQ(TextureBytes(texture, GL_BGR, 3), writer.bytes);
  // A pixel format wider than the object's bits still reads only memory the object owns.
  EXPECT_TRUE(pbo->UploadTexture(texture, GL_BGRA));

  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<CPBO*>(pbo)->Buffer());
  glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  while (glGetError() != GL_NO_ERROR) {
  }
  CGLObjectFactory::DestroyPBO(pbo);
  glDeleteTextures(1, &texture);
}

TEST_F(GLTest, DestroyDeletesTheBuffer) {
  IPBO* pbo = CGLObjectFactory::CreatePBO(PBO_PACK, 24);
  pbo->Init(16, 16);
  const GLuint buffer = static_cast<CPBO*>(pbo)->Buffer();
  EXPECT_TRUE(glIsBuffer(buffer));
  CGLObjectFactory::DestroyPBO(pbo);
  EXPECT_FALSE(glIsBuffer(buffer));
}

}  // namespace
