/*
 * Takes a frame through geometry, the face kit and the colour effects, as a texture or in the
 * caller's byte buffer, and keeps the result texture for another thread to copy. Init makes the GL
 * objects this needs and Uninit releases them. The face kit decides the outcome: if it is not
 * ready or fails, the colour effects are skipped and the call returns false. The result record and
 * lock_ are shared with the colour effects and CopyResultToTexture.
 */
#include "src/CShadeworks.h"

#include <GL/glew.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "shadeworks/ShadeworksMessages.h"
#include "src/CColorEffects.h"
#include "src/CGPUBase.h"
#include "src/CGPUDecoderMgr.h"
#include "src/CGPUSwapRBFilter.h"
#include "src/CGeometryEffects.h"
#include "src/CNamaColorEffects.h"
#include "src/WaitForGPU.h"
#include "texelcore/CGLObjectFactory.h"
#include "win32/messages.h"

CShadeworks::CShadeworks(HWND notifyWindow) : notifyWindow_(notifyWindow) {
  // Made whole or not at all: a failed allocation frees what was made before it.
  auto geometry = std::make_unique<CGeometryEffects>(notifyWindow);
  auto nama = std::make_unique<CNamaColorEffects>(notifyWindow);
  auto colorEffects = std::make_unique<CColorEffects>(notifyWindow);
  auto decoderMgr = std::make_unique<CGPUDecoderMgr>();
  auto passThrough = std::make_unique<CGPUBase>();
  geometry_ = geometry.release();
  nama_ = nama.release();
  colorEffects_ = colorEffects.release();
  decoderMgr_ = decoderMgr.release();
  passThrough_ = passThrough.release();
}

// Frees heap objects only; the GL names went in Uninit. swapFilter_ may still be null here, which
// delete accepts.
CShadeworks::~CShadeworks() {
  delete colorEffects_;
  delete nama_;
  delete geometry_;
  delete swapFilter_;
  delete decoderMgr_;
  delete passThrough_;
}

IColorEffect* CShadeworks::GetColorEffect() { return colorEffects_; }
INamaEffects* CShadeworks::GetNamaEffects() { return nama_; }
IGeometryEffects* CShadeworks::GetGeometryEffects() { return geometry_; }
IGPUDecoderMgr* CShadeworks::GetDecoderMgr() { return decoderMgr_; }

int CShadeworks::ParseGLVersion(const char* text) {
  // Five characters are needed because text[4] is read below. glGetString gives null without a
  // current context, so that case ends as -1 too.
  if (!text || std::strlen(text) < 5) return -1;
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : 0; };
  // "4.5 (Compatibility Profile) Mesa ..." has no release number: its fifth character is not one.
  const int major = digit(text[0]);
  const int minor = text[1] == '.' ? digit(text[2]) : 0;
  // Only one digit is read: "3.3.12" gives 3 x 100 + 3 x 10 + 1 = 331.
  const int release = text[1] == '.' && text[3] == '.' ? digit(text[4]) : 0;
  return major * 100 + minor * 10 + release;
}

void CShadeworks::Init(int width, int height) {
  const int version = ParseGLVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  // On -1 the earlier glVersion_ stays and no message is posted.
  if (version >= 0) {
    glVersion_ = version;
    PostMessageW(notifyWindow_, UWM_SHADEWORKS_GL_VERSION, static_cast<WPARAM>(version), 0);
  }
  if (!fbo_) fbo_ = CGLObjectFactory::CreateFBO(FBO_PINGPONG, GL_RGB);
  if (fbo_) {
    // A second Init binds again at the new size (a Bind inside a Bind changes nothing).
    if (fboBound_) fbo_->Unbind();
    fbo_->Bind(width, height);
    fboBound_ = true;
  }
  if (!pbo_) {
    pbo_ = CGLObjectFactory::CreatePBO(PBO_UNPACK, 24);
    if (pbo_) pbo_->Init(width, height);
  } else {
    pbo_->Resize(width, height);
  }
  {
    // CopyResultToTexture may be reading this record on its own thread.
    std::lock_guard<Utils::CCritSec> guard(lock_);
    if (result_.texture == 0) {
      result_.texture = CGLObjectFactory::CreateTexture();
      result_.width = width;
      result_.height = height;
    }
  }
  if (workTexture_ == 0) workTexture_ = CGLObjectFactory::CreateTexture();
  colorEffects_->Init(width, height);
  // The colour effects receive addresses of members, so record and lock must outlive them; the
  // destructor deletes them in its body, before the members go.
  colorEffects_->SetResultTarget(&result_, &lock_);
  nama_->SetUp();
  geometry_->Init(width, height);
  passThrough_->Init();
  if (!swapFilter_) swapFilter_ = new CGPUSwapRBFilter();
  swapFilter_->Init();
}

void CShadeworks::Uninit() {
  // The colour effects point at result_, so they are shut down before its texture is deleted.
  colorEffects_->Uninit();
  nama_->TearDown();
  geometry_->Uninit();
  decoderMgr_->UninitDecoders();
  passThrough_->Uninit();
  if (swapFilter_) swapFilter_->Uninit();
  if (fbo_) {
    if (fboBound_) fbo_->Unbind();
    fboBound_ = false;
    CGLObjectFactory::DestroyFBO(fbo_);
    fbo_ = nullptr;
  }
  CGLObjectFactory::DestroyPBO(pbo_);
  pbo_ = nullptr;
  {
    std::lock_guard<Utils::CCritSec> guard(lock_);
    if (result_.texture != 0) glDeleteTextures(1, &result_.texture);
    // Clearing the record under the same lock makes a later CopyResultToTexture find texture 0 and
    // return false.
    result_ = ResultTextureRecord();
  }
  if (workTexture_ != 0) glDeleteTextures(1, &workTexture_);
  workTexture_ = 0;
  // With the context still current; the destructor has none.
  if (yuvTexture_ != 0) glDeleteTextures(1, &yuvTexture_);
  yuvTexture_ = 0;
}

// Each stage passes on a texture name: geometry's output is the face kit's input, and the kit's
// output feeds the colour effects. False means either geometry or the kit did not deliver.
bool CShadeworks::ProcessTexture(unsigned texture, int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
  int geometryOut = 0;
  if (!geometry_->Process(&geometryOut, texture, srcWidth, srcHeight, dstWidth, dstHeight, fbo_)) return false;
  int faceOut = geometryOut;
  const bool face = nama_->IsReady() && nama_->Render(&faceOut, geometryOut, dstWidth, dstHeight);
  // Without the kit nothing reaches the result texture; the caller keeps its unprocessed frame.
  if (face) colorEffects_->Process(static_cast<unsigned>(faceOut), dstWidth, dstHeight, fbo_);
  return face;
}

// Geometry writes dst, and the later stages change it in place. When the kit is missing, dst still
// holds the geometry and swap output although the result is false.
bool CShadeworks::ProcessBuffer(const unsigned char* src, int srcWidth, int srcHeight, unsigned char* dst, int dstWidth,
                                int dstHeight) {
  // A geometry pass that could not write dst leaves nothing worth processing.
  if (!geometry_->ProcessBuffer(src, srcWidth, srcHeight, dst, dstWidth, dstHeight)) return false;
  // Only exactly 1 swaps; any other setting leaves the byte order alone.
  if (swapRedBlue_ == 1) {
    if (!swapFilter_) {
      swapFilter_ = new CGPUSwapRBFilter();
      swapFilter_->Init();
    }
    swapFilter_->ProcessBuffer(dst, dstWidth, dstHeight);
  }
  const bool face = nama_->IsReady() && nama_->Transform(dst, dstWidth, dstHeight);
  if (face) colorEffects_->ProcessBuffer(dst, dstWidth, dstHeight);
  return face;
}

bool CShadeworks::ProcessYUVFrame(const unsigned* textures, int textureCount, int layout, int width, int height,
                                  int dstWidth, int dstHeight) {
  if (!decoderMgr_ || !fbo_) return false;
  if (yuvTexture_ == 0) yuvTexture_ = CGLObjectFactory::CreateTexture();
  // With an unpack buffer bound, the null pointer below would mean offset 0 in that buffer instead
  // of storage without an upload.
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, yuvTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glViewport(0, 0, width, height);
  fbo_->AttachTexture(yuvTexture_);
  decoderMgr_->DrawFrame(textures, textureCount, layout, width, height);
  // Detached before ProcessTexture, which reads yuvTexture_ while using the same fbo_ for its own
  // passes.
  fbo_->RestoreTexture();
  return ProcessTexture(yuvTexture_, width, height, dstWidth, dstHeight);
}

// The caller brings its own fbo because GL contexts do not share frame-buffer objects, only
// textures and similar data. The width and height pointers are optional, and stay untouched when
// the copy is refused.
bool CShadeworks::CopyResultToTexture(unsigned dstTexture, int* width, int* height, IFBO* fbo) {
  if (!fbo || !passThrough_) return false;
  std::lock_guard<Utils::CCritSec> guard(lock_);
  // Before Init there is no result to copy.
  if (result_.texture == 0) return false;
  if (width) *width = result_.width;
  if (height) *height = result_.height;
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, dstTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, result_.width, result_.height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glViewport(0, 0, result_.width, result_.height);
  fbo->AttachTexture(dstTexture);
  passThrough_->Draw(result_.texture, false);
  fbo->RestoreTexture();
  // Done on the GPU before the lock lets the writer draw into the result texture again.
  Utils::WaitForGPU();
  return true;
}
