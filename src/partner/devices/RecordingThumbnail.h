// The small picture on a recording's tile: the recording's cover picture letterboxed (or
// pillarboxed) into 96 x 72 pixels on a landscape output, 80 x 104 otherwise, saved as JPEG.
//
// Threads: any thread; no state is kept between calls.
#pragma once

#include <string>

#include "win32/base.h"

struct ThumbnailPlacement {
  int width, height;                           // of the thumbnail
  int left, top, pictureWidth, pictureHeight;  // where the cover goes; empty when it does not fit
};

// Where a cover of coverWidth x coverHeight lands in the thumbnail of an output of `output` size.
ThumbnailPlacement PlaceRecordingThumbnail(int coverWidth, int coverHeight, SIZE output);

// Writes `thumbnailPath` (overwriting it): black margins around the cover, or all black when the
// cover is missing, cannot be decoded or is too wide or too tall to leave a picture. A failed save
// is not reported.
void MakeRecordingThumbnail(const std::wstring& coverPath, const std::wstring& thumbnailPath, SIZE output);
