// IShader over one GL program; settings kept in maps ordered by name, which fixes texture units.
#pragma once

#include <GL/glew.h>

#include <map>
#include <string>

#include "texelcore/IShader.h"

class CShader final : public IShader {
 public:
  // Builds the program; a null or empty source, or a stage or link failure, leaves program 0
  // (failures are logged).
  CShader(const char* vertexSource, const char* fragmentSource);
  // Deletes the program.
  ~CShader() override;

  void Use() override;
  void Unuse() override;
  unsigned SetTexture(const char* name, unsigned texture) override;
  unsigned SetCubeTexture(const char* name, unsigned texture) override;
  void SetUniform4f(const char* name, float x, float y, float z, float w) override;
  void SetUniform1f(const char* name, float value) override;
  void ClearTextures() override;
  void ClearCubeTextures() override;
  unsigned GetProgram() override;

  // 0 for a stage other than vertex or fragment, an empty source, or a compile failure (logged).
  static GLuint CompileShader(GLenum type, const char* source);
  // 0 when linking fails (logged).
  static GLuint CreateProgram(GLuint vertexShader, GLuint fragmentShader);

 private:
  struct TextureSlot {
    GLint location;
    GLuint texture;
  };
  struct Vector {
    GLint location;
    float values[4];
  };
  struct Scalar {
    GLint location;
    float value;
  };

  GLint UniformLocation(const char* name) const;
  unsigned KeepTexture(std::map<std::string, TextureSlot>& textures, const char* name, unsigned texture);

  GLuint program_ = 0;
  std::map<std::string, TextureSlot> textures_;
  std::map<std::string, TextureSlot> cubeTextures_;
  std::map<std::string, Vector> vectors_;
  std::map<std::string, Scalar> scalars_;
  GLint positionLocation_ = -1;
  GLint colorLocation_ = -1;
  GLint texCoordLocation_ = -1;
  GLint normalLocation_ = -1;
};
