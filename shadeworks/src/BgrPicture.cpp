/*
 * Brings pictures from files and GL textures into main memory and samples them there with the
 * arithmetic of a linear, edge-clamped texture lookup. Both loaders empty the output before their
 * first check, so a false return leaves an empty picture. SampleLinear works in doubles for one
 * point, while ResampleLinear has Taps work out each axis once and then blends in integers.
 */
#include "src/BgrPicture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdiplus/CImage.h"
#include "src/TextConvert.h"
#include "wgl/wgl.h"
#include "win32/base.h"

namespace {

// Where a full-frame draw of `size` pixels samples a picture of `source` texels along one axis:
// for pixel i, the two texels and the second one's weight in 1/256.
struct Tap {
  int first, second, weight;
};
std::vector<Tap> Taps(int source, int size) {
  std::vector<Tap> taps(static_cast<size_t>(size));
  // Pixel centres map to texel centres. Stretching 2 texels over 4 pixels, pixel 1 gives u = 1.5 *
  // 2 / 4 - 0.5 = 0.25, so texels 0 and 1 with weight 64.
  for (int i = 0; i < size; ++i) {
    const double u = (i + 0.5) * source / size - 0.5;
    const double floor = std::floor(u);
    int weight = static_cast<int>(std::lround((u - floor) * 256.0));
    int first = static_cast<int>(floor);
    // A fraction just below 1 rounds up to 256; it becomes the next texel with weight 0, which
    // keeps weights in 0 to 255.
    if (weight == 256) {
      ++first;
      weight = 0;
    }
    // Each index is clamped on its own, so beyond an edge both name the edge texel and the weight
    // no longer matters. The source must have at least one texel.
    taps[static_cast<size_t>(i)] = {std::clamp(first, 0, source - 1), std::clamp(first + 1, 0, source - 1), weight};
  }
  return taps;
}

}  // namespace

bool LoadBgrPicture(const char* path, BgrPicture* out) {
  *out = BgrPicture();
  if (!path) return false;
  wchar_t widePath[MAX_PATH];
  if (!Utils::AnsiToUnicode(path, widePath, MAX_PATH)) return false;
  CImage image;
  if (FAILED(image.Load(widePath)) || image.IsNull()) return false;
  const int bpp = image.GetBPP();
  // The copy below takes the bytes as colour directly, so palette and 16-bit pictures are refused.
  if (bpp != 24 && bpp != 32) return false;
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  if (width < 1 || height < 1) return false;

  out->width = width;
  out->height = height;
  const size_t stride = out->Stride();
  out->bytes.assign(stride * static_cast<size_t>(height), 0);
  for (int i = 0; i < height; ++i) {
    // Image rows count from the top, so they are taken in reverse to put the bottom row first.
    const auto* src = static_cast<const uint8_t*>(image.GetPixelAddress(0, height - 1 - i));
    uint8_t* dst = out->bytes.data() + stride * static_cast<size_t>(i);
    if (bpp == 24) {
      std::memcpy(dst, src, static_cast<size_t>(width) * 3);
    } else {
      // The fourth byte is skipped, not blended in.
      for (int x = 0; x < width; ++x, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      }
    }
  }
  return true;
}

bool ReadTexturePicture(unsigned texture, BgrPicture* out) {
  *out = BgrPicture();
  // Without a current context there is nothing to read from (and no GL entry points to call); a
  // name no longer a texture must not be bound, which would make it one.
  if (texture == 0 || !wglGetCurrentContext() || !glIsTexture(texture)) return false;
  // The caller's bindings and pack alignment are remembered here and put back after the read.
  GLint bound = 0, packBuffer = 0, packAlignment = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  if (width > 0 && height > 0) {
    out->width = width;
    out->height = height;
    out->bytes.assign(out->Stride() * static_cast<size_t>(height), 0);
    // With a pack buffer bound, GL would take the pointer below as an offset into that buffer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Matches Stride: a row 5 pixels wide takes 15 bytes, padded to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, out->bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return !out->Empty();
}

void SampleLinear(const BgrPicture& picture, double s, double t, double rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 0.0;
  if (picture.Empty()) return;
  const double u = s * picture.width - 0.5, v = t * picture.height - 0.5;
  const double fu = std::floor(u), fv = std::floor(v);
  const double a = u - fu, b = v - fv;
  // Clamping before the cast keeps far-off coordinates from overflowing an int.
  const int x0 = static_cast<int>(std::clamp(fu, 0.0, picture.width - 1.0));
  const int x1 = static_cast<int>(std::clamp(fu + 1.0, 0.0, picture.width - 1.0));
  const int y0 = static_cast<int>(std::clamp(fv, 0.0, picture.height - 1.0));
  const int y1 = static_cast<int>(std::clamp(fv + 1.0, 0.0, picture.height - 1.0));
  const uint8_t *p00 = picture.At(x0, y0), *p10 = picture.At(x1, y0), *p01 = picture.At(x0, y1),
                *p11 = picture.At(x1, y1);
  for (int k = 0; k < 3; ++k) {
    const int byte = 2 - k;  // red is byte 2
    const double top = p00[byte] * (1 - a) + p10[byte] * a;
    const double bottom = p01[byte] * (1 - a) + p11[byte] * a;
    rgb[k] = (top * (1 - b) + bottom * b) / 255.0;
  }
}

void ResampleLinear(const BgrPicture& picture, int width, int height, std::vector<uint8_t>* out) {
  // A negative size counts as 0 here, or it would wrap to a huge unsigned one.
  const size_t stride = (static_cast<size_t>(std::max(width, 0)) * 3 + 3) & ~static_cast<size_t>(3);
  out->assign(stride * static_cast<size_t>(std::max(height, 0)), 0);
  if (picture.Empty() || width < 1 || height < 1) return;
  const std::vector<Tap> columns = Taps(picture.width, width);
  const std::vector<Tap> rows = Taps(picture.height, height);
  for (int y = 0; y < height; ++y) {
    const Tap& row = rows[static_cast<size_t>(y)];
    const uint8_t* top = picture.At(0, row.first);
    const uint8_t* bottom = picture.At(0, row.second);
    uint8_t* dst = out->data() + stride * static_cast<size_t>(y);
    for (int x = 0; x < width; ++x) {
      const Tap& column = columns[static_cast<size_t>(x)];
      const int a = 3 * column.first, b = 3 * column.second;
      for (int k = 0; k < 3; ++k) {
        const int upper = top[a + k] * (256 - column.weight) + top[b + k] * column.weight;
        const int lower = bottom[a + k] * (256 - column.weight) + bottom[b + k] * column.weight;
        // Both weights sum to 256, so the sum is scaled by 65536 and peaks at 255 * 65536, which
        // fits an int. Adding 32768 rounds to nearest: halfway between 0 and 255 gives 128.
        dst[3 * x + k] = static_cast<uint8_t>((upper * (256 - row.weight) + lower * row.weight + 32768) >> 16);
      }
    }
  }
}
