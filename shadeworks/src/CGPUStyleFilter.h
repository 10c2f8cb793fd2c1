// The base of the colour styles: a filter whose extra inputs are picture files found from one
// resource path. Each picture name is appended to the path as it stands (so a folder path ends with
// its separator; an empty name stands for the path itself) and bound to inputImageTexture2, 3, ...
// in order. A style whose pictures are not all loaded must not be drawn: its samplers would read
// whatever texture is left bound.
//
// The buffer side keeps the same pictures in main memory (LoadBufferResources) and turns them into
// the tables of its buffer operation, which computes what the fragment stage computes.
//
// Threads: as CGPUBase (the thread whose GL context is current). When Uninit returns, the
// pictures are deleted and HasPictures is false; Init starts with Uninit, so the owner loads the
// pictures again after each Init. The buffer side needs no GL and survives Uninit.
#pragma once

#include <string>
#include <vector>

#include "src/BgrPicture.h"
#include "src/CGPUMulitInputBase.h"
#include "src/ColourPixelPass.h"

class CGPUStyleFilter : public CGPUMulitInputBase {
 public:
  CGPUStyleFilter(const char* fragmentSource, std::vector<std::string> pictureNames);

  void Uninit() override;
  // Loads (or takes from the cache) the pictures under path; each that cannot be loaded is logged.
  void LoadResources(const std::string& path) override;
  // Whether every picture of the last LoadResources is loaded and bound.
  bool HasPictures() const { return m_hasPictures; }
  // The names appended to the resource path, in input order: the first always (empty when the
  // path itself is the picture), then each further one the style binds.
  std::vector<std::string> PictureNames() const;

  // Decodes the pictures under path into main memory and builds the buffer operation's tables; each
  // picture that cannot be decoded is logged and leaves the buffer side without pictures.
  void LoadBufferResources(const std::string& path);
  bool HasBufferPictures() const { return m_hasBufferPictures; }
  // Frees the buffer side's pictures and tables.
  void ReleaseBufferResources();
  // Sets the style's stage of the buffer pass over pictures of width x height; nothing without
  // buffer pictures.
  void BufferStage(int width, int height, ColourPixelStages* stages);
  void ProcessBuffer(unsigned char* pixels, int width, int height) override;

 protected:
  // The tables from the decoded pictures, in the order of the picture names.
  virtual void BuildBufferTables(const std::vector<BgrPicture>& pictures) = 0;
  virtual void ReleaseBufferTables() = 0;
  virtual void SetBufferStage(int width, int height, ColourPixelStages* stages) = 0;

 private:
  std::vector<std::string> PicturePaths(const std::string& path) const;

  std::vector<std::string> m_pictureNames;
  bool m_hasPictures = false;
  bool m_hasBufferPictures = false;
};
