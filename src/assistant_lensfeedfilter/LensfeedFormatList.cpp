/*
 * Holds the formats the camera offers, eight sizes at two frame times each, and builds RGB24 media
 * types from a size. The pin uses an entry's index as its position in enumeration, so reordering
 * the table changes what clients are offered first. MakeLensfeedMediaType does not consult the
 * table.
 */
#include "LensfeedFormatList.h"

const LensfeedFormat LensfeedFormatList[kLensfeedFormatCount] = {
    {360, 640, 666666},  {360, 640, 333333},  {540, 960, 666666},   {540, 960, 333333},
    {720, 1280, 666666}, {720, 1280, 333333}, {1080, 1920, 666666}, {1080, 1920, 333333},
    {640, 480, 666666},  {640, 480, 333333},  {960, 720, 666666},   {960, 720, 333333},
    {1280, 960, 666666}, {1280, 960, 333333}, {1920, 1440, 666666}, {1920, 1440, 333333},
};

// Width and height must match within one row: 640x480 passes, 480x640 does not.
bool IsLensfeedSize(LONG width, LONG height) {
  for (const LensfeedFormat& f : LensfeedFormatList) {
    if (f.width == width && f.height == height) return true;
  }
  return false;
}

bool MakeLensfeedMediaType(LONG width, LONG height, REFERENCE_TIME avgTimePerFrame, CMediaType* type) {
  type->InitMediaType();
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!vih) return false;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  // A positive height means the rows are stored bottom-up.
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = 24;
  vih->bmiHeader.biCompression = BI_RGB;
  vih->bmiHeader.biSizeImage = LensfeedImageSize(width, height);
  vih->AvgTimePerFrame = avgTimePerFrame;
  type->SetType(&MEDIATYPE_Video);
  type->SetSubtype(&MEDIASUBTYPE_RGB24);
  type->SetFormatType(&FORMAT_VideoInfo);
  type->SetTemporalCompression(FALSE);
  type->SetSampleSize(vih->bmiHeader.biSizeImage);
  return true;
}
