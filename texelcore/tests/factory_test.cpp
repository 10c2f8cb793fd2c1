// The factory's textures, its null-tolerant Destroy operations, and the GL error texts.
#include <functional>

#include "GlTestSupport.h"

using texeltest::GLTest;
using texeltest::LogCapture;

// ASan refuses the huge allocation that provokes GL_OUT_OF_MEMORY unless told to return null, as the
// plain allocator does.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// The binding is checked first, before the test binds the texture itself to query it. Starting
// bound at -1 keeps a query that wrote nothing from passing as 0. A width of 0 at level 0 shows
// that no storage has been specified.
TEST_F(GLTest, CreateTextureGivesALinearClampedTextureWithoutStorageAndLeavesItUnbound) {
  GLuint texture = CGLObjectFactory::CreateTexture();
  ASSERT_NE(texture, 0u);
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
  EXPECT_EQ(value, GL_LINEAR);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
  EXPECT_EQ(value, GL_LINEAR);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
  EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
  EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
  EXPECT_EQ(value, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTest, DestroyAcceptsNull) {
  CGLObjectFactory::DestroyFBO(nullptr);
  CGLObjectFactory::DestroyPBO(nullptr);
  CGLObjectFactory::DestroyShader(nullptr);
  CGLObjectFactory::DestroyVBO(nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// One way to raise a GL error and the text expected for it. provoke is a std::function because one
// of the lambdas captures a framebuffer name.
struct ErrorCase {
  const char* name;
  GLenum code;
  std::function<void()> provoke;
  const char* text;
};

// Each error made for real by a GL call, then logged once by GetGLError, with and without a
// where-text in front.
TEST_F(GLTest, GetGLErrorLogsEachErrorOnceWithItsText) {
  // Never gets an attachment, so it is incomplete once bound, and clearing it raises the
  // framebuffer error.
  GLuint incomplete = 0;
  glGenFramebuffers(1, &incomplete);
  const ErrorCase cases[] = {
      {"enum", GL_INVALID_ENUM, [] { glEnable(0x7FFF); }, "存在非法枚举参数"},
      {"value", GL_INVALID_VALUE,
       [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, -1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr); }, "存在非法值参数"},
      {"operation", GL_INVALID_OPERATION, [] { glEndQuery(GL_SAMPLES_PASSED); }, "命令的状态集合对于指定的参数非法"},
      {"overflow", GL_STACK_OVERFLOW,
       [] {
         GLint depth = 0;
         glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &depth);
         glMatrixMode(GL_MODELVIEW);
         // The stack starts with one matrix, so the last of these pushes overflows. With a limit
         // of 32, 31 pushes succeed and the 32nd fails; the 31 pops below then bring the stack
         // back to one matrix, which the underflow case relies on.
         for (int i = 0; i < depth; ++i) glPushMatrix();
         for (int i = 0; i < depth - 1; ++i) glPopMatrix();
       },
       "压栈操作超出堆栈大小"},
      {"underflow", GL_STACK_UNDERFLOW, [] { glPopMatrix(); }, "出栈操作达到堆栈底部"},
      {"memory", GL_OUT_OF_MEMORY,
       [] {
         GLuint buffer = 0;
         glGenBuffers(1, &buffer);
         glBindBuffer(GL_ARRAY_BUFFER, buffer);
         // Asks for 2 to the power 46 bytes, 64 TiB, so that the allocation fails.
         glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(1) << 46, nullptr, GL_STATIC_DRAW);
         glBindBuffer(GL_ARRAY_BUFFER, 0);
         glDeleteBuffers(1, &buffer);
       },
       "不能分配足够内存"},
      {"framebuffer", GL_INVALID_FRAMEBUFFER_OPERATION,
       [incomplete] {
         glBindFramebuffer(GL_FRAMEBUFFER, incomplete);
         glClear(GL_COLOR_BUFFER_BIT);
         glBindFramebuffer(GL_FRAMEBUFFER, 0);
       },
       "未准备好帧缓冲区"},
  };
  for (const ErrorCase& c : cases) {
    // The cast gives both list elements the same type, which the braced list needs to be deduced.
    for (const char* where : {"ProcessTexImage2D::drawing", static_cast<const char*>(nullptr)}) {
      SCOPED_TRACE(std::string(c.name) + (where ? " with where" : " without where"));
      LogCapture log;
      c.provoke();
      CGLObjectFactory::GetGLError(where);
      CGLObjectFactory::GetGLError(where);  // the error was read: nothing more to log
      auto lines = log.Lines();
      ASSERT_EQ(lines.size(), 1u);
      // The code is printed in decimal: GL_INVALID_ENUM, 0x0500, appears as "Ecode=1280". With a
      // where-text, that text and a space come first.
      std::string expected = "Ecode=" + std::to_string(c.code) + " " + c.text + "\n";
      if (where) expected = std::string(where) + " " + expected;
      // Only the start and the end of the line are compared; what stands between them, after the
      // opening bracket, is left open.
      EXPECT_EQ(lines[0].rfind("[ERROR] utils[", 0), 0u) << lines[0];
      const std::string tail = "|GetGLError|" + expected;
      // The min keeps the start position from going below zero when the line is shorter than the
      // tail, so the check fails with a readable message instead of substr throwing.
      EXPECT_EQ(lines[0].substr(lines[0].size() - std::min(lines[0].size(), tail.size())), tail);
      // Clears any further error flags, so that the next round starts with only its own error.
      while (glGetError() != GL_NO_ERROR) {
      }
    }
  }
  glDeleteFramebuffers(1, &incomplete);
}

// Covers both forms of the call, with a where-text and with null, when no error is pending.
TEST_F(GLTest, GetGLErrorLogsNothingWithoutAnError) {
  LogCapture log;
  CGLObjectFactory::GetGLError("quiet");
  CGLObjectFactory::GetGLError(nullptr);
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
