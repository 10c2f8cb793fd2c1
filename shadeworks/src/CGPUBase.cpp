/*
 * Compiles a vertex and fragment source pair into a program and draws it over a four-corner quad.
 * The constructor only stores the default sources, so a derived class can replace them before Init
 * hands them to the object factory. Draw does nothing but check for GL errors until both the
 * program and the quad exist, and the setters forward to the current program alone. Pictures pass
 * from a file path through a cache to a numbered sampler.
 */
#include "src/CGPUBase.h"

#include <GL/glew.h>

#include <mutex>

#include "src/LoadTextureFromFile.h"
#include "texelcore/CGLObjectFactory.h"

const char* const CGPUBase::kVertexShader =
    "#version 330 core\n"
    "layout(location = 0) in vec4 position;\n"
    "layout(location = 1) in vec4 inputTextureCoordinate;\n"
    "out vec2 textureCoordinate;\n"
    "void main() {\n"
    "  gl_Position = position;\n"
    "  textureCoordinate = inputTextureCoordinate.xy;\n"
    "}\n";

const char* const CGPUBase::kPassThroughFragmentShader =
    "#version 330 core\n"
    "in vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  fragColor = texture(inputImageTexture, textureCoordinate);\n"
    "}\n";

CGPUBase::CGPUBase() : m_fragmentSource(kPassThroughFragmentShader), m_vertexSource(kVertexShader) {}

// In a destructor the call can't reach a derived override, so a subclass with its own Uninit must
// release its extra resources itself.
CGPUBase::~CGPUBase() { CGPUBase::Uninit(); }

void CGPUBase::InitVBO() {
  if (m_vbo) return;
  m_vbo = CGLObjectFactory::CreateVBO(4, GL_STREAM_DRAW);
  if (!m_vbo) return;
  // Triangle strip order: bottom left, bottom right, top left, top right. Clip coordinate -1 pairs
  // with texture coordinate 0 and 1 with 1, so the picture is neither flipped nor cropped.
  static const float kPositions[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  static const float kTexCoords[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    m_vbo->SetPosition(i, kPositions[i][0], kPositions[i][1], 0.0f, 1.0f);
    m_vbo->SetTexCoord(i, kTexCoords[i][0], kTexCoords[i][1]);
  }
  m_vbo->Update();
}

void CGPUBase::Init() {
  // Releases the old program and quad before their pointers are overwritten; it also nulls m_vbo,
  // without which InitVBO would return early.
  Uninit();
  m_shader = CGLObjectFactory::CreateShader(m_vertexSource.c_str(), m_fragmentSource.c_str());
  InitVBO();
}

void CGPUBase::Draw(unsigned texture, bool blend) {
  CGLObjectFactory::GetGLError("ProcessTexImage2D::before using program");
  if (m_shader && m_vbo) {
    if (texture != 0) m_shader->SetTexture("inputImageTexture", texture);
    m_vbo->Bind();
    m_shader->Use();
    if (blend) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glDisable(GL_CULL_FACE);
    // Must follow Use, since plain glUniform calls write to the program in use.
    ApplyUniforms();
    CGLObjectFactory::GetGLError("ProcessTexImage2D::setting params");
    glDrawArrays(GL_TRIANGLE_STRIP, 0, m_vbo->GetVertexCount());
    CGLObjectFactory::GetGLError("ProcessTexImage2D::drawing");
    glDisable(GL_BLEND);
    m_shader->Unuse();
    m_vbo->Unbind();
  }
  CGLObjectFactory::GetGLError("ProcessTexImage2D::after using program");
}

void CGPUBase::ProcessBuffer(unsigned char* pixels, int width, int height) {}

// The nulled pointers let InitVBO build again and turn the setters into no-ops. The picture cache
// stays, so later binds of the same paths need no reload.
void CGPUBase::Uninit() {
  CGLObjectFactory::DestroyShader(m_shader);
  m_shader = nullptr;
  CGLObjectFactory::DestroyVBO(m_vbo);
  m_vbo = nullptr;
}

void CGPUBase::ApplyUniforms() {}

void CGPUBase::SetTexture(const std::string& name, unsigned texture) {
  if (m_shader) m_shader->SetTexture(name.c_str(), texture);
}

void CGPUBase::SetFloat(const std::string& name, float value) {
  if (m_shader) m_shader->SetUniform1f(name.c_str(), value);
}

void CGPUBase::SetSize(int width, int height) {
  m_width = width;
  m_height = height;
}

void CGPUBase::SetInputImages(const std::string& path2, const std::string& path3, const std::string& path4,
                              const std::string& path5, const std::string& path6) {
  const std::string* const paths[5] = {&path2, &path3, &path4, &path5, &path6};
  BindInputImages(m_lock, m_imageCache, paths);
}

void CGPUBase::LoadResources(const std::string& path) {}

unsigned CGPUBase::GetProgram() { return m_shader ? m_shader->GetProgram() : 0; }

void CGPUBase::BindInputImages(Utils::CCritSec& lock, ImageCache& cache, const std::string* const paths[5]) {
  // Held across the lookup and the load, so two threads can't both load the same path into one
  // cache.
  std::lock_guard<Utils::CCritSec> hold(lock);
  for (int i = 0; i < 5; ++i) {
    const std::string name = "inputImageTexture" + std::to_string(i + 2);
    const std::string& path = *paths[i];
    unsigned texture = 0;
    if (!path.empty()) {
      auto cached = cache.find(path);
      if (cached != cache.end()) {
        texture = cached->second;
      } else {
        texture = LoadTextureFromFile(path.c_str());
        // A failed load isn't remembered, so the next call with that path tries the file again.
        if (texture != 0) cache.emplace(path, texture);
      }
    }
    SetTexture(name, texture);
  }
}
