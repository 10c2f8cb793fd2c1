// Shader programs: build failures logged (never thrown), kept textures and uniforms applied by Use
// in name order, and a failed program on which everything still works.
#include "GlTestSupport.h"

using texeltest::GLTest;
using texeltest::kPassFragment;
using texeltest::kPassVertex;
using texeltest::LogCapture;
using texeltest::QuadPainter;

namespace {

// Two samplers and two uniforms: red from the first texture, green from the second, blue and alpha
// from the uniforms.
constexpr const char* kMixFragment =
    "#version 330\n"
    "in vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D inputImageTexture2;\n"
    "uniform vec4 tint;\n"
    "uniform float alpha;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  fragColor = vec4(texture(inputImageTexture, textureCoordinate).r,\n"
    "                   texture(inputImageTexture2, textureCoordinate).g, tint.b, alpha);\n"
    "}\n";

// Makes a 4x4 opaque texture filled with one colour, so a sample gives the same value wherever the
// quad is hit. The caller owns the returned name and deletes it with glDeleteTextures.
GLuint SolidTexture(uint8_t r, uint8_t g, uint8_t b) {
  GLuint texture = CGLObjectFactory::CreateTexture();
  // 16 texels of four bytes, 64 in total; the loop steps one texel at a time.
  std::vector<uint8_t> rgba(4 * 4 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = r;
    rgba[i + 1] = g;
    rgba[i + 2] = b;
    rgba[i + 3] = 255;
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // Leaves the active unit without a 2D texture, so later binding checks don't pick up this
  // helper's own binding.
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// Reads the texture unit stored in a sampler uniform. The value belongs to the program object, so
// this works even after Unuse. An unknown name makes the GL query fail and leaves -1, which no
// expected unit equals.
GLint SamplerUnit(IShader* shader, const char* name) {
  GLint unit = -1;
  glGetUniformiv(shader->GetProgram(), glGetUniformLocation(shader->GetProgram(), name), &unit);
  return unit;
}

TEST_F(GLTest, CompileAndLinkFailuresAreLoggedAndLeaveProgramZero) {
  LogCapture log;
  const char* broken = "#version 330\nout vec4 c;\nvoid main() { c = undefinedThing; }\n";
  IShader* shader = CGLObjectFactory::CreateShader(kPassVertex, broken);
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->GetProgram(), 0u);
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 can match only at the very start, so this is a prefix check.
  EXPECT_EQ(lines[0].rfind("[ERROR] shader[", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("|CShader::CompileShader|Compile Shader fail error log : "), std::string::npos);
  EXPECT_NE(lines[0].find("undefinedThing"), std::string::npos) << "the driver's log names the fault";
  // The source already ends in a newline, so the logged entry ends in three. LogCapture still
  // counts the entry as one line despite the newlines inside it.
  const std::string tail = std::string(" \nshader code :\n") + broken + "\n\n";
  // Guards the subtraction below: with a shorter entry the unsigned difference would wrap and
  // substr would throw.
  ASSERT_GE(lines[0].size(), tail.size());
  EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail) << "the whole source follows the log";
  CGLObjectFactory::DestroyShader(shader);

  // Both stages compile, but the program has no fragment entry point.
  log.Clear();
  const char* lonely = "#version 330\nout vec4 c;\nvoid notMain() { c = vec4(1.0); }\n";
  // Neither stage passes anything to the other, which leaves the absent main as the one reason for
  // the link to fail.
  const char* vertex = "#version 330\nin vec4 position;\nvoid main() { gl_Position = position; }\n";
  shader = CGLObjectFactory::CreateShader(vertex, lonely);
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->GetProgram(), 0u);
  lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("|CShader::CreateProgram|create gpu program fail,link error : "), std::string::npos)
      << lines[0];
  CGLObjectFactory::DestroyShader(shader);

  // A missing source compiles nothing and logs nothing.
  log.Clear();
  // Only the first pair spells out its type; the second braced pair takes it from there, which
  // turns nullptr into a const char*.
  for (auto [vs, fs] : {std::pair<const char*, const char*>{kPassVertex, ""}, {nullptr, kPassFragment}}) {
    shader = CGLObjectFactory::CreateShader(vs, fs);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetProgram(), 0u);
    CGLObjectFactory::DestroyShader(shader);
  }
  EXPECT_TRUE(log.Lines().empty());
  // GL holds an error until it is read, so this single read also covers the failed compile and
  // link above.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTest, AFailedProgramStillTakesEveryCallQuietly) {
  IShader* shader = CGLObjectFactory::CreateShader(kPassVertex, "");
  GLuint texture = SolidTexture(1, 2, 3);
  // 0 means that no texture was replaced. A first set on a working program returns the same, so
  // the value alone doesn't tell a kept texture from an ignored one.
  EXPECT_EQ(shader->SetTexture("inputImageTexture", texture), 0u);
  shader->SetUniform1f("alpha", 1);
  shader->SetUniform4f("tint", 1, 2, 3, 4);
  shader->Use();
  // Starts at -1 so that a query which wrote nothing can't pass for program 0.
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  shader->Unuse();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  CGLObjectFactory::DestroyShader(shader);
  glDeleteTextures(1, &texture);
}

// Kept textures take units in name order ("inputImageTexture" before "inputImageTexture2",
// whatever order they were set in), and the draw samples each from its own unit.
TEST_F(GLTest, UseAppliesTexturesByNameOrderAndTheKeptUniforms) {
  // The shader is borrowed from the painter, so this test does not destroy it as it would one from
  // CreateShader.
  QuadPainter painter(kMixFragment);
  IShader* shader = painter.shader();
  ASSERT_NE(shader->GetProgram(), 0u);
  // The colours tell mistakes apart: swapped units would give 0 in both red and green, and a
  // leftover "other" would show as 90 in red.
  GLuint red = SolidTexture(200, 0, 0), green = SolidTexture(0, 150, 0), other = SolidTexture(90, 90, 90);

  // The later name is set first: units handed out in call order would give it 0, and the check for
  // unit 1 below would fail.
  EXPECT_EQ(shader->SetTexture("inputImageTexture2", green), 0u);
  EXPECT_EQ(shader->SetTexture("inputImageTexture", other), 0u);
  EXPECT_EQ(shader->SetTexture("inputImageTexture", red), other) << "returns the texture it replaces";
  // The texture kept under this name is red at this point, yet the call returns 0: passing texture
  // 0 does not count as a replacement.
  EXPECT_EQ(shader->SetTexture("inputImageTexture", 0), 0u);
  EXPECT_EQ(shader->SetTexture("", red), 0u);
  EXPECT_EQ(shader->SetTexture("inputImageTexture3", red), 0u) << "no such uniform";
  // The fragment shader reads only tint.b, so the zero alpha here has no effect on the pixel; its
  // alpha comes from the separate uniform.
  shader->SetUniform4f("tint", 0, 0, 100 / 255.0f, 0);
  shader->SetUniform1f("alpha", 1.0f);
  shader->SetUniform1f("missing", 3.0f);
  GLfloat alpha = -1;
  glGetUniformfv(shader->GetProgram(), glGetUniformLocation(shader->GetProgram(), "alpha"), &alpha);
  // Linking sets uniforms to zero, so 0 rather than 1 shows that the value is still held on the
  // C++ side.
  EXPECT_EQ(alpha, 0.0f) << "nothing reaches GL before Use";

  IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGBA);
  fbo->Bind(4, 4);
  // QuadPainter sets "inputImageTexture" again with the same texture.
  painter.Draw(red);
  EXPECT_EQ(SamplerUnit(shader, "inputImageTexture"), 0);
  EXPECT_EQ(SamplerUnit(shader, "inputImageTexture2"), 1);
  glGetUniformfv(shader->GetProgram(), glGetUniformLocation(shader->GetProgram(), "alpha"), &alpha);
  EXPECT_EQ(alpha, 1.0f);
  uint8_t pixel[4] = {};
  // Any pixel of the target would do, as the inputs are uniform. Blue is 100/255 stored in eight
  // bits, which reads back as 100, and alpha 1.0 reads back as 255.
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 200);
  EXPECT_EQ(pixel[1], 150);
  EXPECT_EQ(pixel[2], 100);
  EXPECT_EQ(pixel[3], 255);

  // Unuse: no program, and no 2D texture bound on the active unit.
  GLint bound = -1, program = -1;
  // This query sees the active unit only; it says nothing about unit 1, which the draw also used.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(program, 0);

  // After ClearTextures nothing is bound by Use.
  shader->ClearTextures();
  // Unit 1 is emptied by hand because the draw may have left a texture there. Without this, the
  // check after Use could not tell a leftover from a new binding.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  shader->Use();
  glActiveTexture(GL_TEXTURE1);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  // Unit 0 is made active again before Unuse, since Unuse unbinds on whichever unit is active.
  glActiveTexture(GL_TEXTURE0);
  shader->Unuse();

  fbo->Unbind();
  CGLObjectFactory::DestroyFBO(fbo);
  for (GLuint t : {red, green, other}) glDeleteTextures(1, &t);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTest, CubeTexturesTakeTheUnitsAfterThe2DOnes) {
  const char* fragment =
      "#version 330\n"
      "uniform sampler2D inputImageTexture;\n"
      "uniform samplerCube sky;\n"
      "out vec4 c;\n"
      "void main() { c = texture(inputImageTexture, vec2(0.5)) + texture(sky, vec3(1.0, 0.0, 0.0)); }\n";
  IShader* shader = CGLObjectFactory::CreateShader(kPassVertex, fragment);
  ASSERT_NE(shader->GetProgram(), 0u);
  GLuint flat = SolidTexture(1, 1, 1);
  GLuint cube = 0;
  glGenTextures(1, &cube);
  // glGenTextures only reserves a name; the first bind makes it a cube map. No faces are uploaded,
  // as this test checks bindings and never draws.
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  // The cube map is set before the 2D texture, yet must get the higher unit: one 2D texture takes
  // unit 0, so the cube map takes 1.
  EXPECT_EQ(shader->SetCubeTexture("sky", cube), 0u);
  EXPECT_EQ(shader->SetTexture("inputImageTexture", flat), 0u);
  shader->Use();
  EXPECT_EQ(SamplerUnit(shader, "inputImageTexture"), 0);
  EXPECT_EQ(SamplerUnit(shader, "sky"), 1);
  GLint bound = 0;
  // Unit 1 stays active through Unuse on purpose: the unbinding acts on the active unit, and the
  // second query must look at that same unit.
  glActiveTexture(GL_TEXTURE1);
  glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
  EXPECT_EQ(bound, static_cast<GLint>(cube));
  shader->Unuse();
  glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
  EXPECT_EQ(bound, 0) << "Unuse unbinds the cube map on the active unit";
  glActiveTexture(GL_TEXTURE0);
  shader->ClearCubeTextures();
  EXPECT_EQ(shader->SetCubeTexture("sky", cube), 0u) << "forgotten: kept anew";
  CGLObjectFactory::DestroyShader(shader);
  glDeleteTextures(1, &flat);
  glDeleteTextures(1, &cube);
}

TEST_F(GLTest, UsePointsTheFourAttributesAtTheVertexLayout) {
  // All four inputs feed the output. The linker may drop an unused attribute, whose location would
  // then be -1 and stop the test at ASSERT_GE.
  const char* vertex =
      "#version 330\n"
      "in vec4 position;\nin vec4 color;\nin vec4 inputTextureCoordinate;\nin vec4 normal;\n"
      "out vec4 v;\n"
      "void main() { gl_Position = position; v = color + inputTextureCoordinate + normal; }\n";
  const char* fragment = "#version 330\nin vec4 v;\nout vec4 c;\nvoid main() { c = v; }\n";
  IShader* shader = CGLObjectFactory::CreateShader(vertex, fragment);
  ASSERT_NE(shader->GetProgram(), 0u);
  IVBO* vbo = CGLObjectFactory::CreateVBO(4, GL_STATIC_DRAW);
  // The buffer must be bound before Use, because an attribute pointer records the array buffer
  // bound at the moment it is set.
  vbo->Bind();
  shader->Use();
  const GLuint program = shader->GetProgram();
  // Byte offsets into a vertex of four groups of four floats: each group is 16 bytes, so normal,
  // the fourth, starts at 3 * 16 = 48 and the stride is 4 * 16 = 64.
  const std::pair<const char*, int> attributes[] = {
      {"position", 0}, {"color", 16}, {"inputTextureCoordinate", 32}, {"normal", 48}};
  for (auto [name, offset] : attributes) {
    SCOPED_TRACE(name);
    GLint location = glGetAttribLocation(program, name);
    ASSERT_GE(location, 0);
    GLint enabled = 0, size = 0, stride = 0;
    void* pointer = nullptr;
    glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribPointerv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(stride, 64);
    // With a buffer bound the "pointer" is really a byte offset, so it is compared as an integer
    // and never dereferenced.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), static_cast<uintptr_t>(offset));
    // The enabled flag is vertex array state, not program state, so the test switches it off
    // itself.
    glDisableVertexAttribArray(static_cast<GLuint>(location));
  }
  shader->Unuse();
  vbo->Unbind();
  CGLObjectFactory::DestroyVBO(vbo);
  CGLObjectFactory::DestroyShader(shader);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTest, DestroyShaderDeletesTheProgram) {
  IShader* shader = CGLObjectFactory::CreateShader(kPassVertex, kPassFragment);
  // The name is copied first, as the shader can't be asked for it once destroyed.
  const GLuint program = shader->GetProgram();
  ASSERT_TRUE(glIsProgram(program));
  CGLObjectFactory::DestroyShader(shader);
  // GL defers deleting a program that is current. Use is never called here, so the name stops
  // being a program at once.
  EXPECT_FALSE(glIsProgram(program));
}

}  // namespace
