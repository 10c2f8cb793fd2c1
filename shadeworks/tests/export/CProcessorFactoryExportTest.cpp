// The exported surface alone, through the shared library: the factory hands out the combiner and
// the rectangle filters, and they draw through their interfaces.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

#include "shadeworks/CProcessorFactory.h"
#include "texelcore/CGLObjectFactory.h"
#include "wgl/wgl.h"

namespace {

TEST(ShadeworksExportTest, FactoryObjectsDrawThroughTheirInterfaces) {
  HDC dc = WglCreateHiddenDC(16, 16);
  HGLRC rc = dc ? wglCreateContext(dc) : nullptr;
  ASSERT_TRUE(rc && wglMakeCurrent(dc, rc) && WglInitGlew() == 0) << "no GL context (run under xvfb-run)";

  IGPUCombiner* combiner = CProcessorFactory::CreateCombiner();
  IGPUFillRectangleFilter* fill = CProcessorFactory::CreateFillRectFilter();
  IGPUDrawRectangleFilter* outline = CProcessorFactory::CreateDrawRectFilter();
  ASSERT_TRUE(combiner && fill && outline);
  combiner->Init();
  fill->Init();
  outline->Init();

  IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB);
  fbo->Bind(4, 2);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const RECT left{0, 0, 2, 2}, right{2, 0, 4, 2};
  fill->SetColor(0x0000FF);
  fill->SetRect(&left, 4, 2);
  fill->Draw();
  // A green 2 x 2 texture for the combiner.
  const unsigned texture = CGLObjectFactory::CreateTexture();
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const unsigned char rows[2 * 2 * 3] = {0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_BGR, GL_UNSIGNED_BYTE, rows);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  combiner->DrawTextureInRect(texture, &right, 4, 2, false);
  outline->SetRect(&left, 4, 2);
  outline->Draw();

  std::vector<unsigned char> out(4 * 2 * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 4, 2, GL_BGR, GL_UNSIGNED_BYTE, out.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  fbo->Unbind();
  // Right half green from the combiner; the left half red or the outline's white, never black.
  EXPECT_EQ(out[3 * 3 + 1], 255);
  EXPECT_EQ(out[3 * 3 + 2], 0);
  EXPECT_EQ(out[2], 255);

  glDeleteTextures(1, &texture);
  CGLObjectFactory::DestroyFBO(fbo);
  combiner->Uninit();
  fill->Uninit();
  outline->Uninit();
  CProcessorFactory::DestroyCombiner(combiner);
  CProcessorFactory::DestroyFillRectFilter(fill);
  CProcessorFactory::DestroyDrawRectangleFilter(outline);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  WglReleaseDC(dc);
}

}  // namespace
