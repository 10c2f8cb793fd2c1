/*
 * Builds a GL program from two sources and keeps the values meant for it until a draw. The setters
 * look a uniform up the first time its name is given, remember its location and value in a map,
 * and leave the sending to Use. Use makes the program current, binds the textures, sends the
 * remembered values and points the vertex attributes into the array buffer bound at that moment.
 * So the vertex buffer has to be bound before Use, the draw comes after it, and Unuse follows the
 * draw.
 */
#include "CShader.h"

#include <cstddef>
#include <cstdint>

#include "log.h"
#include "texelcore/GLVertex.h"

namespace {

constexpr GLsizei kInfoLogSize = 1024;

bool Empty(const char* text) { return !text || text[0] == '\0'; }

// Describes four floats per vertex, one GLVertex apart, starting at offset. GL takes the pointer
// argument as a byte offset into the bound array buffer, hence the cast. A location of -1 means
// the program has no such active attribute; cast to unsigned it would be an invalid index.
void PointAttribute(GLint location, size_t offset) {
  if (location < 0) return;
  glEnableVertexAttribArray(static_cast<GLuint>(location));
  glVertexAttribPointer(static_cast<GLuint>(location), 4, GL_FLOAT, GL_FALSE, sizeof(GLVertex),
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
}

}  // namespace

// Each early return leaves program_ at 0 and the attribute locations at -1, which the other
// methods accept: lookups then find nothing and PointAttribute skips.
CShader::CShader(const char* vertexSource, const char* fragmentSource) {
  if (Empty(vertexSource) || Empty(fragmentSource)) return;
  GLuint vertexShader = CompileShader(GL_VERTEX_SHADER, vertexSource);
  if (vertexShader == 0) return;
  GLuint fragmentShader = CompileShader(GL_FRAGMENT_SHADER, fragmentSource);
  if (fragmentShader == 0) {
    glDeleteShader(vertexShader);
    return;
  }
  program_ = CreateProgram(vertexShader, fragmentShader);
  // CreateProgram has already detached both shaders, so deleting them here frees them at once,
  // whether or not the link worked.
  glDeleteShader(vertexShader);
  glDeleteShader(fragmentShader);
  if (program_ == 0) return;
  positionLocation_ = glGetAttribLocation(program_, "position");
  colorLocation_ = glGetAttribLocation(program_, "color");
  texCoordLocation_ = glGetAttribLocation(program_, "inputTextureCoordinate");
  normalLocation_ = glGetAttribLocation(program_, "normal");
}

CShader::~CShader() {
  // Needs the GL context current. The maps hold only texture ids, so the textures themselves
  // outlive this object.
  if (program_ != 0) glDeleteProgram(program_);
  textures_.clear();
  cubeTextures_.clear();
  vectors_.clear();
  scalars_.clear();
}

GLuint CShader::CompileShader(GLenum type, const char* source) {
  if ((type != GL_VERTEX_SHADER && type != GL_FRAGMENT_SHADER) || Empty(source)) return 0;
  GLuint shader = glCreateShader(type);
  if (shader == 0) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_FALSE) {
    char log[kInfoLogSize] = {};
    glGetShaderInfoLog(shader, kInfoLogSize, nullptr, log);
    WriteLog(LOG_ERROR, "shader", __LINE__, "CShader::CompileShader",
             "Compile Shader fail error log : %s \nshader code :\n%s\n", log, source);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint CShader::CreateProgram(GLuint vertexShader, GLuint fragmentShader) {
  GLuint program = glCreateProgram();
  if (program == 0) return 0;
  glAttachShader(program, vertexShader);
  glAttachShader(program, fragmentShader);
  glLinkProgram(program);
  glDetachShader(program, vertexShader);
  glDetachShader(program, fragmentShader);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_FALSE) {
    char log[kInfoLogSize] = {};
    glGetProgramInfoLog(program, kInfoLogSize, nullptr, log);
    WriteLog(LOG_ERROR, "shader", __LINE__, "CShader::CreateProgram", "create gpu program fail,link error : %s\n", log);
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

GLint CShader::UniformLocation(const char* name) const {
  // Program 0 has no uniforms; asking GL would only raise an error for the next check to log.
  if (program_ == 0) return -1;
  return glGetUniformLocation(program_, name);
}

// Returns the id that was replaced, or 0 if there was none. Setting 5 and then 7 under one name
// returns 0, then 5. A name the program has no uniform for is not stored and also gives 0.
unsigned CShader::KeepTexture(std::map<std::string, TextureSlot>& textures, const char* name, unsigned texture) {
  if (Empty(name) || texture == 0) return 0;
  auto it = textures.find(name);
  if (it != textures.end()) {
    GLuint replaced = it->second.texture;
    it->second.texture = texture;
    return replaced;
  }
  GLint location = UniformLocation(name);
  if (location >= 0) textures.emplace(name, TextureSlot{location, texture});
  return 0;
}

unsigned CShader::SetTexture(const char* name, unsigned texture) { return KeepTexture(textures_, name, texture); }

unsigned CShader::SetCubeTexture(const char* name, unsigned texture) {
  return KeepTexture(cubeTextures_, name, texture);
}

void CShader::SetUniform4f(const char* name, float x, float y, float z, float w) {
  if (Empty(name)) return;
  auto it = vectors_.find(name);
  if (it == vectors_.end()) {
    GLint location = UniformLocation(name);
    if (location < 0) return;
    // The map entry starts with zeroed values; the lines below fill it for new and known names
    // alike.
    it = vectors_.emplace(name, Vector{location, {}}).first;
  }
  it->second.values[0] = x;
  it->second.values[1] = y;
  it->second.values[2] = z;
  it->second.values[3] = w;
}

void CShader::SetUniform1f(const char* name, float value) {
  if (Empty(name)) return;
  auto it = scalars_.find(name);
  if (it == scalars_.end()) {
    GLint location = UniformLocation(name);
    if (location < 0) return;
    it = scalars_.emplace(name, Scalar{location, 0.0f}).first;
  }
  it->second.value = value;
}

void CShader::ClearTextures() { textures_.clear(); }

void CShader::ClearCubeTextures() { cubeTextures_.clear(); }

unsigned CShader::GetProgram() { return program_; }

// Texture units are handed out from 0 in map order. With 2D textures "a" and "b" and a cube
// texture "c", they get units 0, 1 and 2. The program must be current first, because glUniform
// calls act on the current program.
void CShader::Use() {
  glUseProgram(program_);
  GLint unit = 0;
  for (const auto& [name, slot] : textures_) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, slot.texture);
    glUniform1i(slot.location, unit);
    ++unit;
  }
  // The count runs on from the 2D textures, since samplers of different types may not share a unit
  // in one draw.
  for (const auto& [name, slot] : cubeTextures_) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_CUBE_MAP, slot.texture);
    glUniform1i(slot.location, unit);
    ++unit;
  }
  for (const auto& [name, vector] : vectors_) glUniform4fv(vector.location, 1, vector.values);
  for (const auto& [name, scalar] : scalars_) glUniform1f(scalar.location, scalar.value);
  PointAttribute(positionLocation_, offsetof(GLVertex, position));
  PointAttribute(colorLocation_, offsetof(GLVertex, color));
  PointAttribute(texCoordLocation_, offsetof(GLVertex, texCoord));
  PointAttribute(normalLocation_, offsetof(GLVertex, normal));
}

void CShader::Unuse() {
  if (!textures_.empty()) glBindTexture(GL_TEXTURE_2D, 0);
  if (!cubeTextures_.empty()) glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glUseProgram(0);
}
