// Vertex buffers: uploads only on real change, index checks, resizing, and the lock from Bind to
// Unbind across two threads with shared contexts.
#include <atomic>
#include <chrono>
#include <thread>

#include "CVBO.h"
#include "GlTestSupport.h"

using texeltest::GLTest;

namespace {

std::vector<GLVertex> BufferContents(IVBO* vbo) {
  std::vector<GLVertex> vertices(static_cast<size_t>(vbo->GetVertexCount()));
  vbo->Bind();
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(GLVertex)), vertices.data());
  vbo->Unbind();
  return vertices;
}

class VboTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    vbo_ = CGLObjectFactory::CreateVBO(4, GL_STREAM_DRAW);
    ASSERT_NE(vbo_, nullptr);
  }
  void TearDown() override {
    CGLObjectFactory::DestroyVBO(vbo_);
    GLTest::TearDown();
  }
  CVBO* Impl() { return static_cast<CVBO*>(vbo_); }
  IVBO* vbo_ = nullptr;
};

TEST_F(VboTest, AnUnchangedQuadUploadsNothing) {
  EXPECT_TRUE(Impl()->IsDirty()) << "a new buffer starts dirty";
  vbo_->SetPosition(0, -1, -1, 0, 1);
  vbo_->SetTexCoord(0, 0.25f, 0.75f);
  vbo_->SetColor(1, 0.5f, 0.5f, 0.5f, 1);
  vbo_->SetNormal(2, 0, 0, 1);
  vbo_->Update();
  EXPECT_FALSE(Impl()->IsDirty());
  auto uploaded = BufferContents(vbo_);
  EXPECT_EQ(uploaded[0].position[0], -1.0f);
  EXPECT_EQ(uploaded[0].texCoord[1], 0.75f);
  EXPECT_EQ(uploaded[0].texCoord[2], 0.0f);
  EXPECT_EQ(uploaded[1].color[0], 0.5f);
  EXPECT_EQ(uploaded[2].normal[2], 1.0f);
  EXPECT_EQ(uploaded[2].normal[3], 1.0f) << "SetNormal sets the fourth float to 1";

  // Within 1e-5 of what is stored: nothing changes, nothing is uploaded.
  vbo_->SetPosition(0, -1 + 0.000005f, -1 + 0.000005f, 0.000005f, 1 + 0.000005f);
  vbo_->SetTexCoord(0, 0.25f + 0.000005f, 0.75f);
  EXPECT_FALSE(Impl()->IsDirty());
  EXPECT_EQ(vbo_->GetVertex(0)->position[0], -1.0f);

  // One component off by more: all given components are stored.
  vbo_->SetPosition(0, -1, -1, 0.5f, 1);
  EXPECT_TRUE(Impl()->IsDirty());
  vbo_->Update();
  EXPECT_EQ(BufferContents(vbo_)[0].position[2], 0.5f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VboTest, IndicesOutsideTheArrayAreIgnored) {
  vbo_->Update();
  for (int index : {-1, 4, 1000}) {
    vbo_->SetPosition(index, 1, 2, 3, 4);
    vbo_->SetColor(index, 1, 2, 3, 4);
    vbo_->SetTexCoord(index, 1, 2);
    vbo_->SetNormal(index, 1, 2, 3);
    EXPECT_EQ(vbo_->GetVertex(index), nullptr);
  }
  EXPECT_FALSE(Impl()->IsDirty());
  EXPECT_NE(vbo_->GetVertex(3), nullptr);
}

TEST_F(VboTest, ResizeToTheSameCountKeepsEverythingAndAnotherCountStartsAfresh) {
  vbo_->SetPosition(3, 7, 7, 7, 7);
  vbo_->Update();
  GLint before = 0;
  vbo_->Bind();
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &before);
  vbo_->Unbind();
  vbo_->Resize(4, GL_STREAM_DRAW);
  vbo_->Resize(-2, GL_STREAM_DRAW);
  EXPECT_EQ(vbo_->GetVertexCount(), 4);
  EXPECT_EQ(vbo_->GetVertex(3)->position[0], 7.0f);
  EXPECT_TRUE(glIsBuffer(static_cast<GLuint>(before)));

  vbo_->Resize(6, GL_STATIC_DRAW);
  EXPECT_EQ(vbo_->GetVertexCount(), 6);
  EXPECT_EQ(vbo_->GetVertex(3)->position[0], 0.0f);
  vbo_->Bind();
  GLint size = 0, usage = 0;
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
  vbo_->Unbind();
  EXPECT_EQ(size, 6 * 64);
  EXPECT_EQ(usage, GL_STATIC_DRAW);
  vbo_->SetPosition(5, 1, 1, 1, 1);
  vbo_->Update();
  EXPECT_EQ(BufferContents(vbo_)[5].position[0], 1.0f);
}

TEST_F(VboTest, DestroyDeletesTheBuffer) {
  IVBO* vbo = CGLObjectFactory::CreateVBO(4, GL_STREAM_DRAW);
  GLint buffer = 0;
  vbo->Bind();
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
  vbo->Unbind();
  ASSERT_TRUE(glIsBuffer(static_cast<GLuint>(buffer)));
  CGLObjectFactory::DestroyVBO(vbo);
  EXPECT_FALSE(glIsBuffer(static_cast<GLuint>(buffer)));
}

// Two drawing threads on one buffer: the second Bind waits until the first thread's Unbind, and a
// stray Unbind from a thread that holds nothing releases nothing.
TEST_F(VboTest, BindHoldsTheBufferUntilUnbindOnTheSameThread) {
  auto& main = texeltest::GLContext::Get();
  HGLRC second = wglCreateContext(main.dc);
  ASSERT_NE(second, nullptr);
  // Shared objects need a fresh context joined before use; the main one already has objects, so
  // the second joins its space.
  ASSERT_TRUE(wglShareLists(main.rc, second));

  vbo_->Bind();
  vbo_->Bind();  // re-entrant on the holder's thread
  std::atomic<bool> entered{false};
  std::atomic<bool> strayDone{false};
  std::thread other([&] {
    wglMakeCurrent(nullptr, second);
    vbo_->Unbind();  // holds nothing: must not release the main thread's hold
    strayDone = true;
    vbo_->Bind();
    entered = true;
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_NE(bound, 0);
    vbo_->Unbind();
    wglMakeCurrent(nullptr, nullptr);
  });
  while (!strayDone) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);
  vbo_->Unbind();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered) << "one Unbind for two Binds still holds";
  vbo_->Unbind();
  other.join();
  EXPECT_TRUE(entered);
  EXPECT_TRUE(wglDeleteContext(second));
}

}  // namespace
