// Draws a texture into a rectangle of the bound target: whole, cropped to fill, or fitted with bars
// in the fill colour, with a global alpha. Rectangles are RECT values (y growing downwards) in
// pixels of a target of targetWidth x targetHeight.
//
// Made and released by CProcessorFactory; creating it touches no GL. Threads: Init, Uninit and
// every draw and setter run on the thread whose GL context is current (the context must offer
// immediate mode for the bars); no lock of its own, callers serialise its use. When Uninit returns
// the combiner's GL objects are gone (Init may follow again).
#pragma once

#include "shadeworks/ShadeworksApi.h"
#include "win32/base.h"

class SHADEWORKS_API IGPUCombiner {
 public:
  // Builds the program and the quad, and the fill filter of the bars.
  virtual void Init() = 0;
  // Uploads the alpha; Draw runs it with the program in use.
  virtual void ApplyUniforms() = 0;
  virtual void Uninit() = 0;
  // Colour of the bars (COLORREF 0x00BBGGRR); nothing before Init.
  virtual void SetFillColor(int colorref) = 0;
  // The whole texture into dst.
  virtual void DrawTextureInRect(unsigned texture, const RECT* dst, int targetWidth, int targetHeight, bool blend) = 0;
  // The texture (srcWidth x srcHeight) into dst keeping its aspect: mode 0 crops it centred to fill
  // dst, mode 1 fills dst with the fill colour and fits the texture centred inside; any other mode
  // draws with the quad as it stands.
  virtual void DrawTextureAspect(unsigned texture, int srcWidth, int srcHeight, int mode, const RECT* dst,
                                 int targetWidth, int targetHeight, bool blend) = 0;
  // Draws with the current quad; blend mixes by source alpha.
  virtual void Draw(unsigned texture, bool blend) = 0;
  // Multiplies the texture's alpha in the next draws (1.0 at creation).
  virtual void SetAlpha(float alpha) = 0;
  // Places the quad at rect; resetTexCoords maps the whole texture onto it.
  virtual void SetDstRect(const RECT* rect, int targetWidth, int targetHeight, bool resetTexCoords) = 0;
  // Takes rect of the texture (y growing downwards in the picture) as the texture coordinates;
  // resetPositions spreads the quad over the whole target.
  virtual void SetSrcRect(const RECT* rect, int textureWidth, int textureHeight, bool resetPositions) = 0;

 protected:
  // Released only through CProcessorFactory::DestroyCombiner.
  virtual ~IGPUCombiner() = default;
  friend class CProcessorFactory;
};
