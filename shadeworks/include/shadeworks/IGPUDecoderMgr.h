// Turns a YUV picture held in GL textures into RGB on the GPU. The caller chooses the layout with
// SetFormat, asks for the input textures with GetTextures, fills them itself and hands them, with
// the same layout, to IShadeworks::ProcessYUVFrame.
//
// Layouts: 0 packed 4:2:2 (Y0 U Y1 V) in one two-channel texture, one texel per pixel: first channel
// Y, second channel U at even pixels and V at odd pixels. 1 to 4 planar: Y, U and V in three
// one-channel textures, each stretched over the whole picture (any chroma subsampling). Other
// values select no decoder.
//
// Owned by the processor and reached through IShadeworks::GetDecoderMgr. Threads: the thread whose
// GL context is current (SetFormat builds programs, GetTextures makes textures); no lock of its own.
#pragma once

#include "shadeworks/ShadeworksApi.h"

class SHADEWORKS_API IGPUDecoderMgr {
 public:
  // Chooses the decoder of the layout, building it on first use. A layout outside 0 to 4 becomes
  // the current layout but keeps the decoder chosen before.
  virtual void SetFormat(int layout) = 0;
  // The current decoder's input textures (1 for layout 0, 3 for the planar layouts) into textures,
  // their number into *count; nothing before the first SetFormat of a layout 0 to 4. The textures are
  // made on first need, have no storage until the caller gives them some, and live as long as the
  // manager.
  virtual void GetTextures(unsigned* textures, unsigned* count) = 0;

 protected:
  // Released with the processor that owns it.
  virtual ~IGPUDecoderMgr() = default;
};
