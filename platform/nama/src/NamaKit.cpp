// Keeps the items a host creates, with their parameters and pictures, and draws their combined
// effect into frames held in memory or in GL textures. Setup has to succeed first: until then item
// creation returns 0 and both render calls refuse. A render looks its handles up in items_, runs
// the blur and colour passes, then draws makeup and pictures on top. It also records the frame
// size, from which the face queries later work out their answers. Render failures land in error_,
// which the host collects afterwards, and one mutex guards the items, settings and error state.
#define GL_GLEXT_PROTOTYPES 1
#include "NamaKit.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "NamaSmooth.h"
#include "gdiplus/CImage.h"

#ifndef NAMA_KIT_MAJOR
// A default only: a build that defines the macro itself takes precedence.
#define NAMA_KIT_MAJOR 6
#endif
// Two levels are needed because # does not expand its argument. Called directly it would give the
// text NAMA_KIT_MAJOR; through the outer macro the argument is expanded first and gives "6".
#define NAMA_STRINGIFY2(x) #x
#define NAMA_STRINGIFY(x) NAMA_STRINGIFY2(x)

namespace nama {

namespace {

constexpr const char kVersion[] = NAMA_STRINGIFY(NAMA_KIT_MAJOR) ".0.0 stand-in kit";

// Error codes of this kit.
constexpr int kErrorNotSetUp = 1;
constexpr int kErrorFormat = 2;
constexpr int kErrorArgument = 3;
constexpr int kErrorTexture = 4;

// The size is tested first so that memcmp never reads past a package shorter than the signature.
// The pointer must not be null.
bool IsPng(const void* data, int size) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

// A PNG package as a top-down RGBA picture; empty when it does not decode to 24 or 32 bits.
RgbaPicture DecodePicture(const void* data, int size) {
  RgbaPicture picture;
  CImage image;
  if (FAILED(image.LoadFromMemory(data, static_cast<size_t>(size)))) return picture;
  const int bpp = image.GetBPP();
  // The picture is still empty here, so other depths come back the same way as a failed load.
  if (bpp != 24 && bpp != 32) return picture;
  picture.width = image.GetWidth();
  picture.height = image.GetHeight();
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * 4);
  for (int y = 0; y < picture.height; ++y) {
    // The address is asked for row by row, so neither row padding nor the direction in which the
    // image stores its rows matters here.
    const auto* row = static_cast<const uint8_t*>(image.GetPixelAddress(0, y));
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* s = row + x * (bpp / 8);
      uint8_t* d = &picture.pixels[(static_cast<size_t>(y) * picture.width + x) * 4];
      // The image holds blue first, the picture red first. A 24-bit image has no alpha byte, so
      // its pixels become fully opaque.
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = bpp == 32 ? s[3] : 255;
    }
  }
  return picture;
}

// The fallback stands for a parameter that was never set. One explicitly set to 0 returns 0, which
// matters where the fallback is 1, as for makeup_intensity.
double Number(const std::map<std::string, double>& numbers, const char* key, double fallback = 0.0) {
  auto it = numbers.find(key);
  return it == numbers.end() ? fallback : it->second;
}

// The kit's own colour filters. A filter name is a family's, alone or with a number after it
// ("fennen", "fennen1"): the numbers are variants of the family's look here. Each look is a line per
// channel and a share of grey, reached at filter level 1 and mixed in below it. "origin", the empty
// name and names of no family leave the picture as it is.
struct FilterLook {
  const char* family;
  double scale[3];
  double offset[3];
  double grey;
};
constexpr FilterLook kFilters[] = {
    {"fennen", {0.85, 0.8, 0.85}, {45, 10, 45}, 0},      // pink: red and blue lifted, green held back
    {"bailiang", {0.8, 0.8, 0.8}, {60, 60, 60}, 0},      // bright and light
    {"nuansediao", {0.85, 0.95, 0.8}, {45, 10, 0}, 0},   // warm
    {"xiaoqingxin", {0.8, 0.95, 0.85}, {0, 15, 45}, 0},  // cool and fresh
    {"heibai", {1, 1, 1}, {0, 0, 0}, 1},                 // black and white
};

const FilterLook* FindFilter(const std::string& name) {
  for (const FilterLook& look : kFilters) {
    const size_t length = std::strlen(look.family);
    // A name shorter than the family fails this comparison too, so the iterator arithmetic below
    // stays within the string.
    if (name.compare(0, length, look.family) != 0) continue;
    // An empty tail passes all_of, which is how the bare family name matches. "fennen12" matches
    // as well, while "fennenx" does not and the search goes on.
    if (std::all_of(name.begin() + static_cast<long>(length), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return &look;
  }
  return nullptr;
}

// GL state the texture render changes, put back when it ends.
class SavedGLState {
 public:
  SavedGLState() {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack_);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment_);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment_);
    // With a pixel buffer bound, GL takes the pointers given to glGetTexImage and glTexImage2D as
    // offsets into that buffer instead of client memory.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // RGBA rows are multiples of 4 bytes long, so an alignment of 4 adds no padding and matches
    // the tightly packed picture.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
  ~SavedGLState() {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpack_));
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment_);
  }

 private:
  GLint texture_ = 0, pack_ = 0, unpack_ = 0, packAlignment_ = 4, unpackAlignment_ = 4;
};

// Nearest-sampled copy of a picture at another size.
RgbaPicture Resample(const RgbaPicture& src, int width, int height) {
  RgbaPicture out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // The product is formed in 64 bits so that large sizes do not overflow. As y stays below
    // height, sy stays below src.height: shrinking 4 rows to 2 reads rows 0 and 2, growing 2 to 4
    // reads 0, 0, 1, 1.
    const int sy = static_cast<int>(static_cast<int64_t>(y) * src.height / height);
    for (int x = 0; x < width; ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x) * src.width / width);
      std::memcpy(&out.pixels[(static_cast<size_t>(y) * width + x) * 4],
                  &src.pixels[(static_cast<size_t>(sy) * src.width + sx) * 4], 4);
    }
  }
  return out;
}

}  // namespace

NamaKit& NamaKit::Get() {
  // Built on the first call; the language makes that initialisation happen once even when threads
  // race to it.
  static NamaKit kit;
  return kit;
}

const char* NamaKit::GetVersion() {
  log_.Add("fuGetVersion -> %s", kVersion);
  return kVersion;
}

// Succeeds for any non-null data, whose content is not looked at; the size counts only in the
// newer form. Success drops all items and restarts the handles at 1, so handles from before must
// not be used again. A refused call changes nothing, and an earlier set-up stays in force.
int NamaKit::Setup(const void* data, int dataSize, bool legacy) {
  std::lock_guard<std::mutex> guard(lock_);
  if (legacy) {
    log_.Add("fuSetup legacy %s", data ? "data" : "null");
  } else {
    log_.Add("fuSetup %d %s", dataSize, data ? "data" : "null");
  }
  if (!data || (!legacy && dataSize < 1) || setupResult_ == 0) return 0;
  setUp_ = true;
  items_.clear();
  nextItem_ = 1;
  ForgetTextures();
  return 1;
}

// Returns 0 on failure, which is why handles start at 1. A package that is not a PNG still gets a
// handle, and so does a PNG that cannot be decoded; both have an empty picture and show as the
// mark in slots 2 to 9.
int NamaKit::CreateItemFromPackage(const void* data, int size) {
  std::lock_guard<std::mutex> guard(lock_);
  int handle = 0;
  if (setUp_ && data && size > 0) {
    handle = nextItem_++;
    Item& item = items_[handle];
    if (IsPng(data, size)) item.picture = DecodePicture(data, size);
  }
  log_.Add("fuCreateItemFromPackage %d -> %d", size, handle);
  return handle;
}

// An unknown handle is ignored. A destroyed one may stay in the caller's slot array, since each
// render looks handles up again and skips those it does not find.
void NamaKit::DestroyItem(int item) {
  std::lock_guard<std::mutex> guard(lock_);
  log_.Add("fuDestroyItem %d", item);
  items_.erase(item);
}

// The kit stays set up and nextItem_ keeps counting, so old handles are not given out again before
// the next Setup or Reset.
void NamaKit::DestroyAllItems() {
  std::lock_guard<std::mutex> guard(lock_);
  log_.Add("fuDestroyAllItems");
  items_.clear();
  ForgetTextures();
}

// After this, renders fail with kErrorNotSetUp and item creation returns 0 until Setup succeeds
// again.
void NamaKit::DestroyLibData() {
  std::lock_guard<std::mutex> guard(lock_);
  log_.Add("fuDestroyLibData");
  setUp_ = false;
  items_.clear();
  ForgetTextures();
}

// Any name is accepted and stored, and returns 1 even if no render reads it. Setting a name again
// replaces its value; 0 means an unknown item or a null name.
int NamaKit::ItemSetParamd(int item, const char* name, double value) {
  std::lock_guard<std::mutex> guard(lock_);
  log_.Add("fuItemSetParamd %d %s %g", item, name ? name : "(null)", value);
  auto it = items_.find(item);
  if (it == items_.end() || !name) return 0;
  it->second.numbers[name] = value;
  return 1;
}

int NamaKit::ItemSetParamdv(int item, const char* name, const double* values, int count) {
  std::lock_guard<std::mutex> guard(lock_);
  std::string text;
  // The null test comes before the first element is read, because the values are logged before the
  // arguments are checked.
  for (int i = 0; values && i < count; ++i) {
    char number[32];
    // The longest %g text, such as -1.23457e+308, takes 13 characters, so 32 bytes leave room for
    // the space and the terminator.
    snprintf(number, sizeof(number), " %g", values[i]);
    text += number;
  }
  log_.Add("fuItemSetParamdv %d %s%s", item, name ? name : "(null)", text.c_str());
  auto it = items_.find(item);
  if (it == items_.end() || !name || !values || count < 1) return 0;
  // The whole vector is replaced, so a shorter one leaves no old components behind.
  it->second.vectors[name].assign(values, values + count);
  return 1;
}

int NamaKit::ItemSetParams(int item, const char* name, const char* value) {
  std::lock_guard<std::mutex> guard(lock_);
  log_.Add("fuItemSetParams %d %s %s", item, name ? name : "(null)", value ? value : "(null)");
  auto it = items_.find(item);
  if (it == items_.end() || !name || !value) return 0;
  it->second.texts[name] = value;
  return 1;
}

// Reads width * height * 4 bytes without row padding, first row at the top, as DrawOver expects.
// The bytes are copied, so the caller may free its buffer afterwards. A second picture under the
// same name replaces the first.
int NamaKit::CreateTexForItem(int item, const char* name, const void* rgba, int width, int height) {
  std::lock_guard<std::mutex> guard(lock_);
  log_.Add("fuCreateTexForItem %d %s %d %d", item, name ? name : "(null)", width, height);
  auto it = items_.find(item);
  if (it == items_.end() || !name || !rgba || width < 1 || height < 1) return 0;
  RgbaPicture& picture = it->second.textures[name];
  picture.width = width;
  picture.height = height;
  const auto* bytes = static_cast<const uint8_t*>(rgba);
  picture.pixels.assign(bytes, bytes + static_cast<size_t>(width) * height * 4);
  return 1;
}

bool NamaKit::StartRender(int width, int height) {
  if (!setUp_) {
    error_ = kErrorNotSetUp;
    return false;
  }
  if (width < 1 || height < 1) {
    error_ = kErrorArgument;
    return false;
  }
  // An injected code does not stop the render: it draws and returns as usual, and only the error
  // query shows the code. It is raised again by each render until SetRenderError(0).
  if (renderError_ != 0) error_ = renderError_;
  return true;
}

// Empty slots are written too, so a handle's position in the text is its slot: "3,0,5" has handle
// 5 in slot 2.
std::string NamaKit::SlotText(const int* items, int itemCount) const {
  std::string text;
  for (int i = 0; items && i < itemCount; ++i) {
    if (i) text += ',';
    text += std::to_string(items[i]);
  }
  return text;
}

// Reads the texture back into memory, draws there, and uploads the result to a texture of its own,
// leaving the input as it was. On failure the input's name is returned, so the caller still has
// something to show.
int NamaKit::RenderItems(int texture, int width, int height, int frame, const int* items, int itemCount) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!StartRender(width, height)) {
    log_.Add("fuRenderItems %d %d %d %d %s -> %d", texture, width, height, frame, SlotText(items, itemCount).c_str(),
             texture);
    return texture;
  }
  // Made only after StartRender agrees, so a refused call makes no GL calls at all.
  SavedGLState saved;
  RgbaPicture picture;
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  GLint tw = 0, th = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
  // The name is tested as well as the size, because binding 0 selects GL's default texture, which
  // may have a size of its own.
  if (texture <= 0 || tw < 1 || th < 1) {
    error_ = kErrorTexture;
    log_.Add("fuRenderItems %d %d %d %d %s -> %d", texture, width, height, frame, SlotText(items, itemCount).c_str(),
             texture);
    return texture;
  }
  picture.width = tw;
  picture.height = th;
  picture.pixels.resize(static_cast<size_t>(tw) * th * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
  // From here on the picture is exactly width by height, which the upload below relies on.
  if (tw != width || th != height) picture = Resample(picture, width, height);

  // The view has to be taken after resampling, which replaces the pixel buffer. Render changes
  // picture.pixels through it.
  Frame view = FrameOf(picture);
  Render(view, items, itemCount, false);

  // A context seen for the first time gets an entry holding 0, a name glGenTextures never hands
  // out, so 0 means not created yet.
  unsigned& out = textures_[glXGetCurrentContext()];
  if (out == 0) {
    glGenTextures(1, &out);
    glBindTexture(GL_TEXTURE_2D, out);
    // GL's default minifying filter needs mipmaps; with only level 0 filled the texture would
    // count as incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glBindTexture(GL_TEXTURE_2D, out);
  // Storage is specified anew on each render, so the size may change between calls. The name stays
  // the same, so a result the caller still holds is overwritten by the next render in that
  // context.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
  log_.Add("fuRenderItems %d %d %d %d %s -> %u", texture, width, height, frame, SlotText(items, itemCount).c_str(),
           out);
  return static_cast<int>(out);
}

// Both buffers hold width * height * 4 bytes, bottom row first and without padding. Format 0 is
// blue first and 4 is red first. Returns 1 when drawn; on 0 the output is untouched and the reason
// is in error_.
int NamaKit::RenderItemsEx(int outFormat, void* out, int inFormat, void* in, int width, int height, int frame,
                           const int* items, int itemCount) {
  std::lock_guard<std::mutex> guard(lock_);
  log_.Add("fuRenderItemsEx %d %d %d %d %d %s", outFormat, inFormat, width, height, frame,
           SlotText(items, itemCount).c_str());
  if (!StartRender(width, height)) return 0;
  if (!out || !in) {
    error_ = kErrorArgument;
    return 0;
  }
  if ((inFormat != 0 && inFormat != 4) || (outFormat != 0 && outFormat != 4)) {
    error_ = kErrorFormat;
    return 0;
  }
  // Drawn in place: the input's bytes moved to the output first when they are not already there.
  if (out != in) std::memmove(out, in, static_cast<size_t>(width) * height * 4);
  // The frame starts in the input's channel order; Render turns it into the output's during the
  // colour pass.
  Frame target{static_cast<uint8_t*>(out), width, height, inFormat == 0};
  Render(target, items, itemCount, outFormat == 0);
  return 1;
}

// Gives pixels counted from the top-left corner of the last frame. With no rectangle set, a 640 by
// 480 frame gives left 160, top 120, width 320, height 240.
Box NamaKit::FaceBox() const {
  if (faceRight_ <= faceLeft_ || faceBottom_ <= faceTop_)
    return Box{lastWidth_ / 4, lastHeight_ / 4, lastWidth_ / 2, lastHeight_ / 2};
  const int left = static_cast<int>(faceLeft_ * lastWidth_), top = static_cast<int>(faceTop_ * lastHeight_);
  // The size is the difference of the two truncated edges, so the box ends where its right and
  // bottom fractions fall. At least one pixel is kept even when both edges land on the same one.
  return Box{left, top, std::max(1, static_cast<int>(faceRight_ * lastWidth_) - left),
             std::max(1, static_cast<int>(faceBottom_ * lastHeight_) - top)};
}

void NamaKit::Render(Frame& frame, const int* items, int itemCount, bool blueFirst) {
  // Set before FaceBox is called below, which works from these fields.
  lastWidth_ = frame.width;
  lastHeight_ = frame.height;
  // The slot is kept beside the item because slots 2 to 9 are treated differently later. The
  // pointers stay valid since the held lock keeps items_ from changing. A handle placed in two
  // slots appears twice and its levels count twice.
  std::vector<std::pair<int, const Item*>> present;
  for (int i = 0; items && i < itemCount; ++i) {
    auto it = items[i] > 0 ? items_.find(items[i]) : items_.end();
    if (it != items_.end()) present.emplace_back(i, &it->second);
  }
  double blur = 0, color = 0, red = 0;
  std::vector<std::pair<const FilterLook*, double>> filters;
  for (const auto& [slot, item] : present) {
    blur += Number(item->numbers, "blur_level");
    color += Number(item->numbers, "color_level");
    red += Number(item->numbers, "red_level");
    auto name = item->texts.find("filter_name");
    const FilterLook* look = name == item->texts.end() ? nullptr : FindFilter(name->second);
    // Filters are not summed like the levels: each keeps its own level, and they are applied one
    // after another in slot order.
    if (look) filters.emplace_back(look, Number(item->numbers, "filter_level"));
  }
  ColourSteps colour;
  // The order shapes the result, as each step works on the output of the one before: whitening,
  // warming, then the filters, each with its grey share before its tone.
  colour.Whiten(color);
  colour.Warm(red);
  for (const auto& [look, level] : filters) {
    colour.Desaturate(look->grey * level);
    colour.Tone(look->scale, look->offset, level);
  }
  // The colour pass, which also takes the output's channel order, runs on each smoothed row while
  // it is still in the cache.
  const int radius = static_cast<int>(std::lround(std::max(blur, 0.0)));
  if (radius > 0) {
    const bool from = frame.blueFirst;
    Smooth(frame, radius,
           [&](uint8_t* row) { colour.ApplyToPixels(row, static_cast<size_t>(frame.width), from, blueFirst); });
    // The rows have changed order by now, so the flag must follow; the drawing below uses it to
    // find red and blue.
    frame.blueFirst = blueFirst;
  } else {
    colour.Apply(frame, blueFirst);
  }

  // Without a face, makeup is left out and pictures are centred on the whole frame instead.
  const Box face = tracking_ ? FaceBox() : Box{0, 0, frame.width, frame.height};
  // Makeup goes on in a loop of its own first, so pictures lie over it whatever their slots.
  for (const auto& [slot, item] : present) {
    if (tracking_ && Number(item->numbers, "is_makeup_on") > 0.0) DrawMakeup(frame, *item, face);
  }
  for (const auto& [slot, item] : present) {
    if (slot < 2 || slot > 9) continue;
    if (!item->picture.pixels.empty()) {
      // Drawn at its own size, not scaled to the face. On a face at 160, 120 of 320 by 240, a 100
      // by 50 picture goes to 270, 215. Parts outside the frame are clipped by DrawOver.
      const Box box{face.left + face.width / 2 - item->picture.width / 2,
                    face.top + face.height / 2 - item->picture.height / 2, item->picture.width, item->picture.height};
      DrawOver(frame, item->picture, box, 1.0);
    } else {
      static const uint8_t kMagenta[3] = {255, 0, 255};
      // Each slot has its own place, 6 pixels wide with a gap of 2: slot 2 starts at x 2, slot 3
      // at 10 and slot 9 at 58.
      BlendBox(frame, Box{2 + 8 * (slot - 2), 2, 6, 6}, kMagenta, 1.0);
    }
  }
}

void NamaKit::DrawMakeup(const Frame& frame, const Item& item, const Box& face) {
  // Unset means full strength here, while the intensities of the single parts default to 0, so a
  // part is drawn only once its own intensity is set.
  const double overall = Number(item.numbers, "makeup_intensity", 1.0);
  // Turns fractions of the face box into pixels, at least 1 by 1: a width of 0.25 on a face 320
  // wide gives 80.
  auto part = [&](double x, double y, double w, double h) {
    return Box{face.left + static_cast<int>(face.width * x), face.top + static_cast<int>(face.height * y),
               std::max(1, static_cast<int>(face.width * w)), std::max(1, static_cast<int>(face.height * h))};
  };
  const double lip = Number(item.numbers, "makeup_intensity_lip") * overall;
  auto colour = item.vectors.find("makeup_lip_color");
  if (lip > 0.0 && colour != item.vectors.end() && colour->second.size() >= 3) {
    const std::vector<double>& c = colour->second;
    // Components on a 0..1 scale, or 0..255 when any is above 1.
    const double scale = std::max({c[0], c[1], c[2]}) > 1.0 ? 1.0 : 255.0;
    // The cast cuts off the fraction, so 0.5 on the 0..1 scale becomes 127.
    const uint8_t rgb[3] = {static_cast<uint8_t>(std::clamp(c[0] * scale, 0.0, 255.0)),
                            static_cast<uint8_t>(std::clamp(c[1] * scale, 0.0, 255.0)),
                            static_cast<uint8_t>(std::clamp(c[2] * scale, 0.0, 255.0))};
    double alpha = 1.0;
    // The alpha's scale is judged by its own value, apart from the colour's: 1 is opaque even
    // beside components such as 200, and 128 gives about 0.5.
    if (c.size() >= 4) alpha = c[3] > 1.0 ? c[3] / 255.0 : c[3];
    BlendBox(frame, part(0.35, 0.70, 0.30, 0.10), rgb, lip * alpha);
  }
  struct Part {
    const char* texture;
    const char* intensity;
    double y, h;
  };
  static const Part kParts[] = {{"tex_blusher", "makeup_intensity_blusher", 0.55, 0.10},
                                {"tex_brow", "makeup_intensity_eyeBrow", 0.25, 0.05},
                                {"tex_eye", "makeup_intensity_eye", 0.33, 0.07}};
  for (const Part& p : kParts) {
    auto texture = item.textures.find(p.texture);
    const double strength = Number(item.numbers, p.intensity) * overall;
    if (texture == item.textures.end() || strength <= 0.0) continue;
    // The same picture is laid on both sides, unmirrored. The boxes span 0.15 to 0.40 and 0.60 to
    // 0.85 of the width, symmetric about the middle of the face.
    DrawOver(frame, texture->second, part(0.15, p.y, 0.25, p.h), strength);
    DrawOver(frame, texture->second, part(0.60, p.y, 0.25, p.h), strength);
  }
}

// Answers for face 0 only, and only after a render has recorded a frame size. On 0 the output
// array is left untouched: an unknown name, too small a count, no set-up or no tracking.
int NamaKit::GetFaceInfo(int face, const char* name, float* out, int count) {
  std::lock_guard<std::mutex> guard(lock_);
  int result = 0;
  const std::string key = name ? name : "";
  if (face == 0 && out && setUp_ && tracking_ && lastWidth_ > 0) {
    const Box box = FaceBox();
    if (key == "rotation" && count >= 4) {
      // Head upright: the unit quaternion, real part first.
      const float upright[4] = {1.0f, 0.0f, 0.0f, 0.0f};
      std::copy(upright, upright + 4, out);
      result = 1;
    } else if (key == "face_rect" && count >= 4) {
      // Edges, not a size: the default face in a 640 by 480 frame gives 160, 120, 480, 360.
      out[0] = static_cast<float>(box.left);
      out[1] = static_cast<float>(box.top);
      out[2] = static_cast<float>(box.left + box.width);
      out[3] = static_cast<float>(box.top + box.height);
      result = 1;
    } else if (key == "landmarks" && count >= 150) {
      // 75 points on the ellipse inside the face rectangle.
      for (int k = 0; k < 75; ++k) {
        // Points are 4.8 degrees apart, stored as x, y pairs. Point 0 is the middle of the right
        // edge, and as y grows downwards the next ones run towards the bottom.
        const double angle = 2.0 * M_PI * k / 75.0;
        out[2 * k] = static_cast<float>(box.left + box.width * (0.5 + 0.5 * std::cos(angle)));
        out[2 * k + 1] = static_cast<float>(box.top + box.height * (0.5 + 0.5 * std::sin(angle)));
      }
      result = 1;
    }
  }
  log_.Add("fuGetFaceInfo %d %s %d -> %d", face, key.c_str(), count, result);
  return result;
}

int NamaKit::IsTracking() {
  std::lock_guard<std::mutex> guard(lock_);
  const int faces = setUp_ && tracking_ && lastWidth_ > 0 ? 1 : 0;
  log_.Add("fuIsTracking -> %d", faces);
  return faces;
}

// Reading clears the code, so a second call returns 0 until another render raises one. Only the
// latest error is kept.
int NamaKit::GetSystemError() {
  std::lock_guard<std::mutex> guard(lock_);
  const int code = error_;
  error_ = 0;
  log_.Add("fuGetSystemError -> %d", code);
  return code;
}

// The pointer leads into errorText_, so its text holds only until the next call of this method.
// The pending error is not cleared.
const char* NamaKit::GetSystemErrorString(int code) {
  std::lock_guard<std::mutex> guard(lock_);
  log_.Add("fuGetSystemErrorString %d", code);
  switch (code) {
    case kErrorNotSetUp:
      errorText_ = "kit not set up";
      break;
    case kErrorFormat:
      errorText_ = "unsupported pixel format";
      break;
    case kErrorArgument:
      errorText_ = "invalid render argument";
      break;
    case kErrorTexture:
      errorText_ = "input texture has no picture";
      break;
    default:
      errorText_ = "kit error " + std::to_string(code);
      break;
  }
  return errorText_.c_str();
}

// Recorded in the log only; items and result textures are kept.
void NamaKit::OnDeviceLost() {
  std::lock_guard<std::mutex> guard(lock_);
  log_.Add("fuOnDeviceLost");
}

// Call with lock_ held. It does not lock by itself, because the mutex is not recursive and the
// callers already own it.
void NamaKit::ForgetTextures() {
  // The host deletes the textures it was handed; a name kept past that could be reused by others.
  textures_.clear();
}

void NamaKit::SetTracking(int on) {
  std::lock_guard<std::mutex> guard(lock_);
  tracking_ = on;
}

// Only 0 has an effect, making Setup fail; with any other value a successful Setup still returns
// 1.
void NamaKit::SetSetupResult(int result) {
  std::lock_guard<std::mutex> guard(lock_);
  setupResult_ = result;
}

void NamaKit::SetRenderError(int code) {
  std::lock_guard<std::mutex> guard(lock_);
  renderError_ = code;
}

// Takes edges as fractions of the frame. A rectangle that is empty, reaches outside 0..1 or
// contains a NaN is stored as zeros, which FaceBox reads as the middle half.
void NamaKit::SetFaceBox(double left, double top, double right, double bottom) {
  std::lock_guard<std::mutex> guard(lock_);
  const bool inside = left >= 0 && top >= 0 && right <= 1 && bottom <= 1 && right > left && bottom > top;
  faceLeft_ = inside ? left : 0;
  faceTop_ = inside ? top : 0;
  faceRight_ = inside ? right : 0;
  faceBottom_ = inside ? bottom : 0;
}

int NamaKit::LiveItems() {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(items_.size());
}

// Restores the starting values the header gives these fields, so the two have to be kept in step.
// The test controls go back to their defaults too, unlike after DestroyLibData.
void NamaKit::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  setUp_ = false;
  nextItem_ = 1;
  items_.clear();
  ForgetTextures();
  error_ = 0;
  lastWidth_ = lastHeight_ = 0;
  tracking_ = 1;
  setupResult_ = 1;
  renderError_ = 0;
  faceLeft_ = faceTop_ = faceRight_ = faceBottom_ = 0;
  log_.Clear();
}

}  // namespace nama
