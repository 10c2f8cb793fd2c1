// Frame-buffer objects on a real context: binding pairs, ping-pong textures, resizing, drawing into
// an outside texture, and the completeness texts.
#include "GlTestSupport.h"

using texeltest::GLTest;
using texeltest::LogCapture;
using texeltest::TextureSize;

namespace {

// Starts from -1, which is no framebuffer name, so a failed query cannot look like the default
// framebuffer 0.
GLint Bound() {
  GLint framebuffer = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  return framebuffer;
}

// Asks about the framebuffer bound now, so the object under test has to be bound when this is
// called.
GLuint AttachedTexture() {
  GLint name = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                        &name);
  return static_cast<GLuint>(name);
}

void Viewport(GLint out[4]) { glGetIntegerv(GL_VIEWPORT, out); }

// Clears the attached texture to one colour. Components of 0 and 1 come back as exactly 0 and 255,
// which allows the tests to compare bytes for equality.
void Fill(float r, float g, float b) {
  glClearColor(r, g, b, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

// The colour of the texture's first pixel.
std::vector<uint8_t> FirstPixel(GLuint texture) {
  auto bytes = texeltest::TextureBytes(texture, GL_RGB, 3);
  return bytes.empty() ? bytes : std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3);
}

// Holds the one frame-buffer object of a test and destroys it afterwards, even when an assertion
// ends the test early.
class FboTest : public GLTest {
 protected:
  void TearDown() override {
    // Runs before the base class's own teardown. A test that never called Make passes null here,
    // which DestroyFBO accepts.
    CGLObjectFactory::DestroyFBO(fbo_);
    GLTest::TearDown();
  }
  // Call it once per test: a second call would overwrite fbo_, and TearDown would then destroy
  // only the later object.
  IFBO* Make(EnumFBOType type) {
    fbo_ = CGLObjectFactory::CreateFBO(type, GL_RGB);
    return fbo_;
  }
  IFBO* fbo_ = nullptr;
};

TEST_F(FboTest, NestedBindsRestoreTheBindingFromBeforeTheFirst) {
  GLuint outer = 0;
  glGenFramebuffers(1, &outer);
  // Binding a framebuffer other than 0 first shows that Unbind restores the earlier binding and
  // does not simply bind 0.
  glBindFramebuffer(GL_FRAMEBUFFER, outer);
  IFBO* fbo = Make(FBO_SINGLE);
  fbo->Bind(8, 8);
  const GLint own = Bound();
  EXPECT_NE(own, static_cast<GLint>(outer));
  fbo->Bind(8, 8);
  EXPECT_EQ(Bound(), own);
  fbo->Unbind();
  EXPECT_EQ(Bound(), own) << "the inner pair changes nothing";
  fbo->Unbind();
  EXPECT_EQ(Bound(), static_cast<GLint>(outer));
  fbo->Unbind();  // nothing left to undo
  EXPECT_EQ(Bound(), static_cast<GLint>(outer));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &outer);
}

// Red goes into the first texture and blue into the second, so reading both back proves that the
// swap moved drawing to the other texture and kept the finished one intact.
TEST_F(FboTest, PingPongHandsOutTheDrawnTextureAndDrawsIntoTheOther) {
  IFBO* fbo = Make(FBO_PINGPONG);
  EXPECT_EQ(fbo->SwapTexture(8, 8), 0u) << "before the first Bind";
  EXPECT_EQ(fbo->GetTexture(), 0u);
  fbo->Bind(8, 8);
  const GLuint first = fbo->GetTexture();
  ASSERT_NE(first, 0u);
  EXPECT_EQ(AttachedTexture(), first);
  Fill(1, 0, 0);

  // Returns the texture drawn so far; from here on GetTexture names the other one, which is now
  // attached.
  EXPECT_EQ(fbo->SwapTexture(8, 8), first);
  const GLuint second = fbo->GetTexture();
  EXPECT_NE(second, first);
  EXPECT_EQ(AttachedTexture(), second);
  Fill(0, 0, 1);
  EXPECT_EQ(FirstPixel(first), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(FirstPixel(second), (std::vector<uint8_t>{0, 0, 255}));

  // A new size replaces the next texture and leaves the one handed out alone.
  GLint viewport[4];
  Viewport(viewport);
  // Hands out the 8 x 8 blue texture, while the one attached next becomes 16 x 4. The checks below
  // make sure that the resize did not touch the texture just handed out.
  EXPECT_EQ(fbo->SwapTexture(16, 4), second);
  GLint w = 0, h = 0;
  TextureSize(fbo->GetTexture(), &w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 4);
  TextureSize(second, &w, &h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(FirstPixel(second), (std::vector<uint8_t>{0, 0, 255}));
  GLint after[4];
  Viewport(after);
  EXPECT_EQ(std::vector<GLint>(after, after + 4), std::vector<GLint>(viewport, viewport + 4)) << "viewport stays";
  fbo->Unbind();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// With one texture there is nothing to alternate with, so the swap returns the same id that stays
// attached. Before the first Bind it gives 0, as for a ping-pong object.
TEST_F(FboTest, SingleObjectSwapReturnsItsOneTexture) {
  IFBO* fbo = Make(FBO_SINGLE);
  EXPECT_EQ(fbo->SwapTexture(4, 4), 0u);
  fbo->Bind(4, 4);
  const GLuint only = fbo->GetTexture();
  EXPECT_NE(only, 0u);
  EXPECT_EQ(fbo->SwapTexture(4, 4), only);
  EXPECT_EQ(fbo->GetTexture(), only);
  fbo->Unbind();
}

TEST_F(FboTest, ResizeBeforeTheFirstBindOrBelowOnePixelChangesNothing) {
  // A size that no other step uses, so a change made by the early Resize would show in the
  // viewport.
  glViewport(0, 0, 5, 5);
  IFBO* fbo = Make(FBO_PINGPONG);
  fbo->Resize(32, 32);  // no texture yet
  GLint viewport[4];
  Viewport(viewport);
  EXPECT_EQ(viewport[2], 5);
  EXPECT_EQ(fbo->GetTexture(), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  fbo->Bind(8, 6);
  Viewport(viewport);
  EXPECT_EQ(viewport[2], 8);
  EXPECT_EQ(viewport[3], 6);
  const GLuint texture = fbo->GetTexture();
  // Zero width, zero height and negative sizes are each tried on a live 8 x 6 object; viewport and
  // texture have to stay at that size.
  for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{-3, -3}}) {
    fbo->Resize(w, h);
    Viewport(viewport);
    EXPECT_EQ(viewport[2], 8);
    GLint tw = 0, th = 0;
    TextureSize(texture, &tw, &th);
    EXPECT_EQ(tw, 8);
    EXPECT_EQ(th, 6);
  }
  // A valid Resize on a bound object changes the viewport and the texture together, unlike
  // SwapTexture, which leaves the viewport alone.
  fbo->Resize(20, 10);
  Viewport(viewport);
  EXPECT_EQ(viewport[2], 20);
  EXPECT_EQ(viewport[3], 10);
  GLint tw = 0, th = 0;
  TextureSize(fbo->GetTexture(), &tw, &th);
  EXPECT_EQ(tw, 20);
  EXPECT_EQ(th, 10);
  EXPECT_EQ(AttachedTexture(), fbo->GetTexture());
  fbo->Unbind();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FboTest, AttachTextureDrawsIntoAnOutsideTextureUntilRestored) {
  IFBO* fbo = Make(FBO_SINGLE);
  fbo->Bind(4, 4);
  const GLuint own = fbo->GetTexture();
  Fill(0, 1, 0);

  // Attaching 0 is refused with a return of 0 and the own texture stays attached. Attaching the
  // own texture returns its id and changes nothing.
  EXPECT_EQ(fbo->AttachTexture(0), 0u);
  EXPECT_EQ(AttachedTexture(), own);
  EXPECT_EQ(fbo->AttachTexture(own), own);
  EXPECT_EQ(AttachedTexture(), own);

  GLuint outside = CGLObjectFactory::CreateTexture();
  glBindTexture(GL_TEXTURE_2D, outside);
  // Without storage the attachment would be incomplete and could not be drawn into.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(fbo->AttachTexture(outside), own);
  EXPECT_EQ(fbo->GetTexture(), own) << "the object's own records stay";
  // Yellow must land in the outside texture only. The own one was filled green before and has to
  // be green still after RestoreTexture.
  Fill(1, 1, 0);
  fbo->RestoreTexture();
  EXPECT_EQ(AttachedTexture(), own);
  EXPECT_EQ(FirstPixel(outside), (std::vector<uint8_t>{255, 255, 0}));
  EXPECT_EQ(FirstPixel(own), (std::vector<uint8_t>{0, 255, 0}));
  fbo->Unbind();
  glDeleteTextures(1, &outside);
}

// The complete case comes first, so the single line found later must stem from attaching the empty
// texture.
TEST_F(FboTest, IncompleteAttachmentIsLoggedWithItsText) {
  IFBO* fbo = Make(FBO_SINGLE);
  LogCapture log;
  fbo->Bind(4, 4);
  EXPECT_TRUE(log.Lines().empty()) << "a complete framebuffer logs nothing";
  GLuint empty = CGLObjectFactory::CreateTexture();  // no storage: an incomplete attachment
  fbo->AttachTexture(empty);
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[ERROR] utils[", 0), 0u) << lines[0];
  const std::string tail = "|GetFBOError|if any of the framebuffer attachment points are framebuffer incomplete\n";
  ASSERT_GE(lines[0].size(), tail.size());
  EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
  // Empties the capture, so the check after RestoreTexture sees only what that call logs.
  log.Clear();
  fbo->RestoreTexture();
  EXPECT_TRUE(log.Lines().empty());
  fbo->Unbind();
  glDeleteTextures(1, &empty);
}

TEST_F(FboTest, DestroyDeletesTheTexturesAndTheFramebuffer) {
  // Kept in a local instead of going through Make, because this test destroys the object itself
  // and TearDown would otherwise destroy it a second time.
  IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_PINGPONG, GL_RGB);
  fbo->Bind(4, 4);
  // The names are collected while the object still exists and is bound; after DestroyFBO there is
  // nothing left to ask.
  GLint framebuffer = Bound();
  GLuint first = fbo->SwapTexture(4, 4);
  GLuint second = fbo->GetTexture();
  fbo->Unbind();
  CGLObjectFactory::DestroyFBO(fbo);
  EXPECT_FALSE(glIsTexture(first));
  EXPECT_FALSE(glIsTexture(second));
  EXPECT_FALSE(glIsFramebuffer(static_cast<GLuint>(framebuffer)));
}

}  // namespace
