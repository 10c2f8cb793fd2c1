// The shared library as other modules see it: only the factory and the interfaces are reachable,
// and they are enough to upload a picture, draw it through a frame buffer and read it back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "texelcore/CGLObjectFactory.h"
#include "wgl/wgl.h"

namespace {

// The two input names are the ones CShader looks up for position and texture coordinate; with
// other names the attributes would not be fed.
constexpr const char* kVertex =
    "#version 330\nin vec4 position;\nin vec4 inputTextureCoordinate;\nout vec2 uv;\n"
    "void main() { gl_Position = position; uv = inputTextureCoordinate.xy; }\n";
constexpr const char* kFragment =
    "#version 330\nin vec2 uv;\nuniform sampler2D inputImageTexture;\nout vec4 c;\n"
    "void main() { c = texture(inputImageTexture, uv); }\n";

// Copies the rows with their padding, so the result can match the uploaded picture in size. The
// stride rounds a row up to whole 32-bit words. Returning true lets ReadPixels report success.
bool CopyOut(void* user, void* pixels, int width, int height, int bits) {
  auto* out = static_cast<std::vector<uint8_t>*>(user);
  const size_t stride = static_cast<size_t>(((bits * width + 31) & ~31) / 8);
  out->assign(static_cast<uint8_t*>(pixels), static_cast<uint8_t*>(pixels) + stride * height);
  return true;
}

TEST(TexelcoreLibrary, ExportedFactoryCarriesAPictureThroughTheGpuAndBack) {
  HDC dc = WglCreateHiddenDC(8, 8);
  HGLRC rc = dc ? wglCreateContext(dc) : nullptr;
  ASSERT_TRUE(rc && wglMakeCurrent(dc, rc)) << "no GL context (run under xvfb-run)";

  // A row has 50 * 24 = 1200 bits, rounded up to 1216, which is 152 bytes: 150 of pixels and 2 of
  // padding.
  const int w = 50, h = 30, stride = ((24 * w + 31) & ~31) / 8;
  std::vector<uint8_t> picture(static_cast<size_t>(stride) * h);
  // The fixed seed gives the same picture on every run.
  std::mt19937 random(5);
  for (auto& b : picture) b = static_cast<uint8_t>(random());

  IPBO* upload = CGLObjectFactory::CreatePBO(PBO_UNPACK, 24);
  upload->Init(w, h);
  GLuint texture = CGLObjectFactory::CreateTexture();
  ASSERT_TRUE(upload->UploadTextureFrom(texture, picture.data(), static_cast<unsigned>(picture.size()), GL_BGR));

  IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB);
  fbo->Bind(w, h);
  IShader* shader = CGLObjectFactory::CreateShader(kVertex, kFragment);
  IVBO* quad = CGLObjectFactory::CreateVBO(4, GL_STREAM_DRAW);
  const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    // Maps corner values 0 and 1 to clip coordinates -1 and 1, so the quad covers the whole
    // viewport. The texture coordinates keep 0 to 1, which puts each texel on one pixel.
    quad->SetPosition(i, corners[i][0] * 2 - 1, corners[i][1] * 2 - 1, 0, 1);
    quad->SetTexCoord(i, corners[i][0], corners[i][1]);
  }
  quad->Update();
  shader->SetTexture("inputImageTexture", texture);
  // Bind comes before Use because the attribute pointers refer to the array buffer bound when they
  // are set.
  quad->Bind();
  shader->Use();
  glDrawArrays(GL_TRIANGLE_STRIP, 0, quad->GetVertexCount());
  shader->Unuse();
  quad->Unbind();
  CGLObjectFactory::GetGLError("export test");

  IPBO* readback = CGLObjectFactory::CreatePBO(PBO_PACK, 24);
  readback->Init(w, h);
  std::vector<uint8_t> seen;
  readback->SetReadCallback(&CopyOut, &seen);
  // The frame buffer is still bound here, so the pixels read are those just drawn.
  ASSERT_TRUE(readback->ReadPixels(GL_BGR));
  ASSERT_EQ(seen.size(), picture.size());
  for (int y = 0; y < h; ++y) {
    // Compares only the 150 pixel bytes of each row, as the padding carries no picture data.
    EXPECT_EQ(std::memcmp(seen.data() + y * stride, picture.data() + y * stride, static_cast<size_t>(w) * 3), 0)
        << "row " << y;
  }
  fbo->Unbind();

  // The GL objects go while the context is still current; only then are the context and its device
  // context released.
  CGLObjectFactory::DestroyPBO(readback);
  CGLObjectFactory::DestroyShader(shader);
  CGLObjectFactory::DestroyVBO(quad);
  CGLObjectFactory::DestroyFBO(fbo);
  CGLObjectFactory::DestroyPBO(upload);
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_TRUE(WglReleaseDC(dc));
}

}  // namespace
