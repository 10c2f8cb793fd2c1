#include "src/CGPUChromaKeyBlendFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "src/BgrPixels.h"
#include "src/LoadTextureFromFile.h"

#include "log.h"

namespace {

// The soft edge is computed by hand: GLSL's smoothstep is undefined for a width of 0 or less, which
// a smoothing slider at 0 gives. Such a width makes a hard edge at the threshold.
const char* const kChromaKeyFragment =
    "#version 330 core\n"
    "in vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D inputImageTexture2;\n"
    "uniform float redColor;\n"
    "uniform float greenColor;\n"
    "uniform float blueColor;\n"
    "uniform float thresholdSensitivity;\n"
    "uniform float smoothing;\n"
    "uniform float colorMatch;\n"
    "out vec4 fragColor;\n"
    "vec2 Chroma(vec3 c) {\n"
    "  float y = dot(c, vec3(0.2989, 0.5866, 0.1145));\n"
    "  return vec2(0.7132 * (c.r - y), 0.5647 * (c.b - y));\n"
    "}\n"
    "void main() {\n"
    "  vec4 c = texture(inputImageTexture, textureCoordinate);\n"
    "  vec4 background = texture(inputImageTexture2, textureCoordinate);\n"
    "  vec3 key = vec3(redColor, greenColor, blueColor);\n"
    "  if (colorMatch == 1.0 && abs(c.g - c.r) > 0.31 && abs(c.g - c.b) > 0.31) key = c.rgb;\n"
    "  float d = distance(Chroma(c.rgb), Chroma(key));\n"
    "  float t = smoothing > 0.0 ? clamp((d - thresholdSensitivity) / smoothing, 0.0, 1.0)\n"
    "                            : step(thresholdSensitivity, d);\n"
    "  float blend = 1.0 - t * t * (3.0 - 2.0 * t);\n"
    "  fragColor = mix(c, background, blend);\n"
    "}\n";

}  // namespace

CGPUChromaKeyBlendFilter::CGPUChromaKeyBlendFilter() { m_fragmentSource = kChromaKeyFragment; }

void CGPUChromaKeyBlendFilter::Init() {
  CGPUBase::Init();
  SetFloat("redColor", m_red);
  SetFloat("greenColor", m_green);
  SetFloat("blueColor", m_blue);
  SetFloat("thresholdSensitivity", m_threshold);
  SetFloat("smoothing", m_smoothing);
  SetFloat("colorMatch", m_colorMatch);
  ApplyBackground();
}

void CGPUChromaKeyBlendFilter::SetColor(float r, float g, float b) {
  m_red = r;
  m_green = g;
  m_blue = b;
  SetFloat("redColor", r);
  SetFloat("greenColor", g);
  SetFloat("blueColor", b);
}

void CGPUChromaKeyBlendFilter::SetThreshold(float value) {
  m_threshold = value;
  SetFloat("thresholdSensitivity", value);
}

void CGPUChromaKeyBlendFilter::SetSmoothing(float value) {
  m_smoothing = value;
  SetFloat("smoothing", value);
}

void CGPUChromaKeyBlendFilter::SetColorMatch(float value) {
  m_colorMatch = value;
  SetFloat("colorMatch", value);
}

void CGPUChromaKeyBlendFilter::SetBackground(const std::string& path, unsigned texture) {
  if (IsFlashPath(path)) {
    SetBackgroundTexture(texture);
  } else {
    LoadResources(path);
  }
}

void CGPUChromaKeyBlendFilter::SetBackgroundTexture(unsigned texture) {
  m_background = Background::kTexture;
  m_backgroundTexture = texture;
  ApplyBackground();
}

void CGPUChromaKeyBlendFilter::LoadResources(const std::string& path) {
  m_background = Background::kPicture;
  m_backgroundPath = path;
  ApplyBackground();
  if (!m_hasBackground) LOGE("chroma-key background cannot be loaded: \"%s\"", path.c_str());
}

void CGPUChromaKeyBlendFilter::SetBackgroundPicture(const std::string& path, const BgrPicture* picture) {
  m_background = Background::kPicture;
  m_backgroundPath = picture ? path : std::string();
  if (picture && !picture->Empty()) {
    std::lock_guard<Utils::CCritSec> hold(m_lock);
    if (!m_imageCache.count(path)) {
      const unsigned texture = TextureFromPicture(*picture);
      if (texture != 0) m_imageCache.emplace(path, texture);
    }
  }
  ApplyBackground();
}

void CGPUChromaKeyBlendFilter::ApplyBackground() {
  switch (m_background) {
    case Background::kNone:
      m_hasBackground = false;
      break;
    case Background::kTexture:
      SetTexture("inputImageTexture2", m_backgroundTexture);
      m_hasBackground = m_backgroundTexture != 0;
      break;
    case Background::kPicture: {
      SetInputImages(m_backgroundPath, "", "", "", "");
      std::lock_guard<Utils::CCritSec> hold(m_lock);
      m_hasBackground = !m_backgroundPath.empty() && m_imageCache.count(m_backgroundPath) != 0;
      break;
    }
  }
}

bool CGPUChromaKeyBlendFilter::IsFlashPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && name.compare(dot, std::string::npos, ".swf") == 0;
}

// ---- buffer operation ----

namespace {

// Channels in byte units with 16 fractional bits: 1.0 of the texture pass is 255 x 65536.
constexpr double kUnit = 255.0 * 65536.0;
constexpr int kEdgeBits = 10;
constexpr int kEdgeSteps = 1 << kEdgeBits;
constexpr int kEdgeOctaves = 32;

// Cr and Cb weights of red, green and blue (Y = 0.2989 R + 0.5866 G + 0.1145 B).
constexpr double kCr[3] = {0.7132 * (1 - 0.2989), -0.7132 * 0.5866, -0.7132 * 0.1145};
constexpr double kCb[3] = {-0.5647 * 0.2989, -0.5647 * 0.5866, 0.5647 * (1 - 0.1145)};

int64_t Weight(double w) { return std::llround(w * 65536.0); }

// The form's values the loop over a picture reads, in locals: its byte stores could change anything
// reached through a pointer, as far as the compiler knows.
struct Key {
  int64_t cr, cb, low, high;
  int lowAlpha, lowBit;
  bool hard;
  const uint16_t* edge;

  // The background's share (of 256) at a squared distance past the edge's start, within its width.
  int EdgeAlpha(int64_t squared) const {
    const uint64_t past = static_cast<uint64_t>(squared - low);
    const int bit = 63 - __builtin_clzll(past);
    // Below the lowest octave kept the distance is the edge's start within far less than a step.
    if (bit < lowBit) return edge[0];
    const uint64_t step = (bit >= kEdgeBits ? past >> (bit - kEdgeBits) : past << (kEdgeBits - bit)) & (kEdgeSteps - 1);
    return edge[static_cast<size_t>(bit - lowBit) * kEdgeSteps + step];
  }
};

}  // namespace

void CGPUChromaKeyBlendFilter::SetBufferBackground(const std::string& path, unsigned texture) {
  if (IsFlashPath(path)) {
    m_bufferPicture.reset();
    m_bufferPlaceWidth = m_bufferPlaceHeight = 0;
    m_bufferKind = Background::kTexture;
    m_bufferTexture = texture;
    return;
  }
  auto picture = std::make_shared<BgrPicture>();
  if (!LoadBgrPicture(path.c_str(), picture.get())) {
    LOGE("chroma-key background cannot be loaded: \"%s\"", path.c_str());
    picture.reset();
  }
  SetBufferBackgroundPicture(std::move(picture));
}

void CGPUChromaKeyBlendFilter::SetBufferBackgroundPicture(std::shared_ptr<const BgrPicture> picture) {
  m_bufferPlaceWidth = m_bufferPlaceHeight = 0;
  m_bufferTexture = 0;
  m_bufferKind = picture && !picture->Empty() ? Background::kPicture : Background::kNone;
  m_bufferPicture = m_bufferKind == Background::kPicture ? std::move(picture) : nullptr;
}

bool CGPUChromaKeyBlendFilter::HasBufferBackground() const {
  return m_bufferKind == Background::kTexture ? m_bufferTexture != 0
                                              : m_bufferKind == Background::kPicture && m_bufferPicture;
}

void CGPUChromaKeyBlendFilter::ReadBufferBackground() {
  auto frame = std::make_shared<BgrPicture>();
  if (!ReadTexturePicture(m_bufferTexture, frame.get())) {
    m_bufferPicture.reset();
    return;
  }
  // A player that showed the same picture again needs no new stretch.
  if (m_bufferPicture && frame->width == m_bufferPicture->width && frame->height == m_bufferPicture->height &&
      frame->bytes == m_bufferPicture->bytes)
    return;
  m_bufferPicture = std::move(frame);
  m_bufferPlaceWidth = m_bufferPlaceHeight = 0;
}

void CGPUChromaKeyBlendFilter::BuildKeyForm() {
  KeyForm& k = m_key;
  if (k.built && k.red == m_red && k.green == m_green && k.blue == m_blue && k.threshold == m_threshold &&
      k.smoothing == m_smoothing && k.colorMatch == m_colorMatch)
    return;
  k.built = true;
  k.red = m_red;
  k.green = m_green;
  k.blue = m_blue;
  k.threshold = m_threshold;
  k.smoothing = m_smoothing;
  k.colorMatch = m_colorMatch;
  const double key[3] = {m_red, m_green, m_blue};
  k.keyCr = std::llround((kCr[0] * key[0] + kCr[1] * key[1] + kCr[2] * key[2]) * kUnit);
  k.keyCb = std::llround((kCb[0] * key[0] + kCb[1] * key[1] + kCb[2] * key[2]) * kUnit);
  const double threshold = m_threshold, smoothing = m_smoothing;
  // The texture pass's share of the background at chroma distance d (in 0..1 units).
  auto share = [&](double d) {
    const double t = std::clamp((d - threshold) / smoothing, 0.0, 1.0);
    return 1.0 - t * t * (3.0 - 2.0 * t);
  };
  k.edge.clear();
  k.hard = !(smoothing > 0.0);
  // No two colours lie 2 apart, so distances beyond that change nothing (and stay in range).
  auto limited = [](double d) { return d > 0.0 ? std::min(d, 2.0) : 0.0; };
  if (k.hard) {
    // A pixel nearer than the threshold shows the background.
    const double start = limited(threshold);
    k.low = static_cast<int64_t>(std::ceil(start * kUnit * start * kUnit));
    k.high = k.low;
    return;
  }
  const double start = limited(threshold), end = limited(threshold + smoothing);
  k.low = static_cast<int64_t>(std::llround(start * kUnit * start * kUnit));
  k.high = std::max(k.low, static_cast<int64_t>(std::llround(end * kUnit * end * kUnit)));
  k.lowAlpha = static_cast<int>(std::lround(share(start) * 256.0));
  if (k.high <= k.low) return;
  // The edge is read at the squared distance past low, v, on steps of 1 / 1024 of v's own size (its
  // highest bit and the ten below it): the distance then moves by at most 1 / 1024 of the edge's
  // width within a step, wherever the edge starts (also at a distance of 0, where the squared
  // distance crowds together).
  const uint64_t range = static_cast<uint64_t>(k.high - k.low);
  k.topBit = 63 - __builtin_clzll(range);
  k.lowBit = std::max(k.topBit - kEdgeOctaves + 1, 0);
  k.edge.resize(static_cast<size_t>(k.topBit - k.lowBit + 1) * kEdgeSteps);
  for (int bit = k.lowBit; bit <= k.topBit; ++bit) {
    for (int step = 0; step < kEdgeSteps; ++step) {
      const double past = std::ldexp(1.0 + (step + 0.5) / kEdgeSteps, bit);
      const double distance = std::sqrt(static_cast<double>(k.low) + past) / kUnit;
      k.edge[static_cast<size_t>(bit - k.lowBit) * kEdgeSteps + static_cast<size_t>(step)] =
          static_cast<uint16_t>(std::lround(share(distance) * 256.0));
    }
  }
}

void CGPUChromaKeyBlendFilter::ProcessBuffer(unsigned char* pixels, int width, int height) {
  if (!pixels || width < 1 || height < 1) return;
  if (m_bufferKind == Background::kTexture) ReadBufferBackground();
  if (m_bufferKind == Background::kNone || !m_bufferPicture || m_bufferPicture->Empty()) return;
  if (width != m_bufferPlaceWidth || height != m_bufferPlaceHeight) {
    ResampleLinear(*m_bufferPicture, width, height, &m_bufferPlace);
    m_bufferPlaceWidth = width;
    m_bufferPlaceHeight = height;
  }
  BuildKeyForm();
  const Key k{m_key.keyCr,    m_key.keyCb,  m_key.low,  m_key.high,
              m_key.lowAlpha, m_key.lowBit, m_key.hard, m_key.edge.empty() ? nullptr : m_key.edge.data()};
  const int64_t cr[3] = {Weight(kCr[0]), Weight(kCr[1]), Weight(kCr[2])};
  const int64_t cb[3] = {Weight(kCb[0]), Weight(kCb[1]), Weight(kCb[2])};
  // colorMatch exactly 1: a pixel whose green is more than 0.31 from both red and blue (79.05 in
  // bytes) is its own key.
  const bool match = m_colorMatch == 1.0f;
  const size_t stride = BgrPixels::Stride(width);
  for (int y = 0; y < height; ++y) {
    uint8_t* p = pixels + stride * static_cast<size_t>(y);
    const uint8_t* back = m_bufferPlace.data() + stride * static_cast<size_t>(y);
    for (int x = 0; x < width; ++x, p += 3, back += 3) {
      const int b = p[0], g = p[1], r = p[2];
      int64_t squared = 0;
      if (!(match && std::abs(g - r) > 79 && std::abs(g - b) > 79)) {
        const int64_t dr = cr[0] * r + cr[1] * g + cr[2] * b - k.cr;
        const int64_t db = cb[0] * r + cb[1] * g + cb[2] * b - k.cb;
        squared = dr * dr + db * db;
      }
      int alpha;
      if (k.hard) {
        alpha = squared < k.low ? 256 : 0;
      } else if (squared <= k.low) {
        alpha = k.lowAlpha;
      } else if (squared >= k.high) {
        alpha = 0;
      } else {
        alpha = k.EdgeAlpha(squared);
      }
      if (alpha == 0) continue;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * (256 - alpha) + back[c] * alpha + 128) >> 8);
    }
  }
}
