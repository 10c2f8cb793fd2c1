// The base of every filter: one GL program drawn over a quad into whatever framebuffer, attachment
// and viewport the caller has set up, plus, for some filters, an operation on a 24-bit bottom-up
// picture in main memory. A plain CGPUBase is the pass-through filter.
//
// Life: created (sources set, no GL objects) -> Init (program and quad) -> drawn any number of times
// -> Uninit (Init may follow again) -> destroyed. A filter keeps its parameters in its own fields and
// sets them again in its Init, so they survive Uninit and Init.
//
// Threads: Init, Uninit, the draws and the destructor run on the thread whose GL context is current;
// when Uninit or the destructor returns, the filter's program and quad are gone. The filter's lock
// guards only its picture cache; callers serialise everything else.
#pragma once

#include <map>
#include <string>

#include "src/CCritSec.h"

class IShader;
class IVBO;

class CGPUBase {
 public:
  // GLSL 3.30: position (location 0) as the clip-space position, inputTextureCoordinate (location 1)
  // handed on as textureCoordinate.
  static const char* const kVertexShader;
  // The sample of inputImageTexture at textureCoordinate.
  static const char* const kPassThroughFragmentShader;

  CGPUBase();
  CGPUBase(const CGPUBase&) = delete;
  CGPUBase& operator=(const CGPUBase&) = delete;

  // Uninit; the textures of the picture cache are left alone.
  virtual ~CGPUBase();
  // Makes the 4-vertex quad over the whole target when there is none.
  virtual void InitVBO();
  // Uninit, then builds the program from the two sources (a failed build is logged and leaves
  // program 0), then InitVBO.
  virtual void Init();
  // Draws the quad with the program; texture 0 keeps the inputImageTexture set before.
  virtual void Draw(unsigned texture, bool blend);
  virtual void ProcessBuffer(unsigned char* pixels, int width, int height);
  virtual void Uninit();
  // Runs inside Draw with the program in use.
  virtual void ApplyUniforms();
  // Keep a sampler's texture or a float uniform in the program (nothing before Init; texture 0
  // changes nothing).
  virtual void SetTexture(const std::string& name, unsigned texture);
  virtual void SetFloat(const std::string& name, float value);
  virtual void SetSize(int width, int height);
  // Pictures for inputImageTexture2 .. inputImageTexture6, each file loaded once and kept. An empty
  // path, or one that cannot be loaded, leaves that sampler's texture as it was.
  virtual void SetInputImages(const std::string& path2, const std::string& path3, const std::string& path4,
                              const std::string& path5, const std::string& path6);
  // Filters that take their pictures from a folder load them here; nothing in the base.
  virtual void LoadResources(const std::string& path);

  // The program, 0 when there is none or it failed to build.
  unsigned GetProgram();

 protected:
  using ImageCache = std::map<std::string, unsigned>;
  // SetInputImages over a given lock and cache.
  void BindInputImages(Utils::CCritSec& lock, ImageCache& cache, const std::string* const paths[5]);

  IVBO* m_vbo = nullptr;
  IShader* m_shader = nullptr;
  std::string m_fragmentSource;
  std::string m_vertexSource;
  int m_width = 0;
  int m_height = 0;
  Utils::CCritSec m_lock;
  ImageCache m_imageCache;
};
