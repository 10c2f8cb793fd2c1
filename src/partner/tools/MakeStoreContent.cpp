// Writes the store's items a first start offers without a server: for every effect list (scenes,
// widgets, dress parts, gestures, sounds, animations, game backgrounds, subtitle templates, and the
// board's Common list) the list file and, per item, its thumbnail and package, in the forms the pages
// read: Flash movies (scenes that frame the picture and widgets of a shape, each a picture with alpha
// on a clear stage; animations whose stage colour and size tell them apart), face-kit bundles (PNG
// pictures the kit draws centred on the face), tones as WAV files, animation and template archives
// holding their configuration, and background pictures. The board's own key list stays empty: its first use
// fills it from Common.
// Usage: MakeStoreContent <content folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include "DrawPicture.h"
#include "SwfFixture.h"
#include "ZipWriter.h"
#include "swfhost/SwfHeader.h"
#include "win32/base.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Item {
  const char* name;
  const char* showName;
  uint32_t colour;  // 0xRRGGBB
  int width;        // stage, bundle or picture size
  int height;
};

uint32_t Mix(uint32_t colour, double towardsWhite) {
  auto part = [&](int shift) {
    const double c = (colour >> shift) & 255;
    return static_cast<uint32_t>(std::lround(c + (255.0 - c) * towardsWhite)) << shift;
  };
  return part(16) | part(8) | part(0);
}

// A thumbnail: the item's colour on a dark tile, lighter towards the top, with a frame; the shape
// says what kind of item it is.
enum class Mark { kBlock, kFrame, kRing, kNote, kStar };
bool Thumbnail(const std::string& path, uint32_t colour, Mark mark, int w = 96, int h = 72) {
  return Draw(path, w, h, [&](int x, int y) -> uint32_t {
    if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) return 0xFF000000 | Mix(colour, 0.55);
    const double dx = x - w / 2.0, dy = y - h / 2.0, r = std::sqrt(dx * dx + dy * dy);
    bool inside = false;
    switch (mark) {
      case Mark::kBlock:
        inside = std::abs(dx) < 30 && std::abs(dy) < 20;
        break;
      case Mark::kFrame:
        inside = std::abs(dx) < 30 && std::abs(dy) < 20 && (std::abs(dx) > 22 || std::abs(dy) > 12);
        break;
      case Mark::kRing:
        inside = r < 24 && r > 12;
        break;
      case Mark::kNote:
        inside = (r < 10 && dy > 0) || (dx > 6 && dx < 10 && dy > -22 && dy < 2) ||
                 (dy > -22 && dy < -16 && dx > 6 && dx < 20);
        break;
      case Mark::kStar: {
        const double angle = std::atan2(dy, dx);
        inside = r < 14 + 10 * std::cos(5 * angle);
        break;
      }
    }
    if (inside) return 0xFF000000 | Mix(colour, 0.1 * y / h);
    return 0xFF000000 | Mix(0x202428, 0.08 * (h - y) / h);
  });
}

// A face-kit bundle: a picture with alpha the kit lays over the face, a disc of the item's colour
// with a lighter rim, its size the item's size.
bool Bundle(const std::string& path, const Item& item) {
  const double cx = item.width / 2.0, cy = item.height / 2.0;
  // The picture writer goes by the name's extension: the PNG is written under a ".png" name first.
  const std::string png = path + ".png";
  const bool drawn = Draw(png, item.width, item.height, [&](int x, int y) -> uint32_t {
    const double dx = (x + 0.5 - cx) / cx, dy = (y + 0.5 - cy) / cy, r = std::sqrt(dx * dx + dy * dy);
    if (r > 1.0) return 0;
    return 0xFF000000 | (r > 0.85 ? Mix(item.colour, 0.5) : item.colour);
  });
  std::error_code error;
  std::filesystem::rename(png, path, error);
  return drawn && !error;
}

// A game background: the colour with a darker band along the bottom.
bool Background(const std::string& path, const Item& item) {
  return Draw(path, item.width, item.height, [&](int, int y) -> uint32_t {
    if (y < item.height * 3 / 4) return 0xFF000000 | item.colour;
    auto half = [&](int shift) { return (((item.colour >> shift) & 255) / 2) << shift; };
    return 0xFF000000 | half(16) | half(8) | half(0);
  });
}

// A template's thumbnail, as wide as the template window's cells: its bar with a line of its text
// colour.
bool TemplateThumbnail(const std::string& path, uint32_t bar, uint32_t text) {
  return Draw(path, 120, 60, [&](int x, int y) -> uint32_t {
    if (y < 15 || y >= 45) return 0;
    return 0xFF000000 | ((y >= 27 && y < 33 && x >= 20 && x < 100) ? text : bar);
  });
}

// 16-bit PCM WAV, 44100 Hz stereo, the same sample on both channels.
bool Wave(const std::string& path, const std::vector<int16_t>& samples) {
  std::string bytes;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    bytes.push_back(static_cast<char>(v));
    bytes.push_back(static_cast<char>(v >> 8));
  };
  const uint32_t data = static_cast<uint32_t>(samples.size() * 4);
  bytes += "RIFF";
  put32(36 + data);
  bytes += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(2);
  put32(44100);
  put32(44100 * 4);
  put16(4);
  put16(16);
  bytes += "data";
  put32(data);
  for (int16_t s : samples) {
    put16(static_cast<uint16_t>(s));
    put16(static_cast<uint16_t>(s));
  }
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Notes (Hz, seconds) one after another, each with a short fade in and out so nothing clicks.
std::vector<int16_t> Tune(const std::vector<std::pair<double, double>>& notes) {
  std::vector<int16_t> samples;
  for (const auto& [hz, seconds] : notes) {
    const int count = static_cast<int>(seconds * 44100);
    const int fade = std::min(count / 4, 441);
    for (int i = 0; i < count; ++i) {
      const double envelope = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(count - i) / fade});
      samples.push_back(static_cast<int16_t>(std::lround(12000.0 * envelope * std::sin(2 * kPi * hz * i / 44100.0))));
    }
  }
  return samples;
}

struct Sound {
  const char* name;
  const char* showName;
  uint32_t colour;
  std::vector<std::pair<double, double>> notes;
};

using ziptest::WriteZip;

std::string MovieBytes(const Item& item, int frames) {
  const std::vector<uint8_t> movie = swftest::Movie('F', item.width, item.height, 20 * 256, frames, item.colour);
  return std::string(movie.begin(), movie.end());
}

// A movie of one picture with alpha over a clear stage of the item's size: the picture is a
// lossless bitmap filling a shape placed at the stage's corner, which the movie host draws.
std::vector<uint8_t> PictureMovie(const Item& item, int frames, const std::function<uint32_t(int, int)>& argbAt) {
  swftest::Bitmap art{item.width, item.height, {}};
  art.argb.reserve(static_cast<size_t>(item.width) * static_cast<size_t>(item.height));
  for (int y = 0; y < item.height; ++y) {
    for (int x = 0; x < item.width; ++x) art.argb.push_back(argbAt(x, y));
  }
  return swftest::MovieBuilder(item.width, item.height, 20 * 256, frames)
      .Background(kSwfClearStageColour)
      .DefineBitmap(1, art)
      .DefineBitmapShape(2, 1, item.width, item.height)
      .PlaceAt(1, 2, 0, 0)
      .Bytes('F');
}

// The colour with a coverage: how much of a pixel lies inside a shape whose edge is `distance`
// pixels away (positive inside), so that edges are smooth.
uint32_t Covered(uint32_t rgb, double distance) {
  const double alpha = std::clamp(distance + 0.5, 0.0, 1.0);
  return static_cast<uint32_t>(std::lround(alpha * 255)) << 24 | rgb;
}

uint32_t Darker(uint32_t colour, double by) {
  auto part = [&](int shift) {
    return static_cast<uint32_t>(std::lround(((colour >> shift) & 255) * (1.0 - by))) << shift;
  };
  return part(16) | part(8) | part(0);
}

// A scene: a band of the item's colour round the stage with a darker rim and lights along it; its
// inner edge (straight, wavy or scalloped by style) has rounded corners and fades into the clear
// middle, where the picture shows.
uint32_t SceneArt(const Item& item, int style, int x, int y) {
  const int w = item.width, h = item.height, band = 40;
  const double px = x + 0.5, py = y + 0.5;
  // Distance into the band from the clear middle, a rounded rectangle.
  const double radius = 36, hx = w / 2.0 - band - radius, hy = h / 2.0 - band - radius;
  const double qx = std::max(std::abs(px - w / 2.0) - hx, 0.0), qy = std::max(std::abs(py - h / 2.0) - hy, 0.0);
  double depth = std::hypot(qx, qy) - radius;
  // The inner edge follows the band: along it runs y beside the sides, x along the top and bottom.
  const double along = std::abs(px - w / 2.0) / (w / 2.0) > std::abs(py - h / 2.0) / (h / 2.0) ? py : px;
  if (style == 1) depth += 6 * std::sin(along / 18.0);                            // waves
  if (style == 2) depth += 8 * std::abs(std::sin(along / 24.0 * kPi / 2.0)) - 4;  // scallops
  if (depth <= -6) return 0;
  const double toSide = std::min(px, w - px), toTopOrBottom = std::min(py, h - py);
  const double edge = std::min(toSide, toTopOrBottom);
  uint32_t colour = edge < 5 ? Darker(item.colour, 0.35) : item.colour;
  // Lights on the band's middle line, every 64 pixels along it, none in the corners.
  const double middle = band / 2.0;
  const double run = toSide < toTopOrBottom ? py : px, length = toSide < toTopOrBottom ? h : w;
  if (std::abs(edge - middle) < 8 && run > band && run < length - band) {
    const double phase = std::fmod(run, 64.0) - 32.0;
    if (std::hypot(phase, edge - middle) < 7) colour = Mix(item.colour, 0.65);
  }
  // The last six pixels towards the middle fade out.
  return static_cast<uint32_t>(std::lround(std::clamp((depth + 6) / 6, 0.0, 1.0) * 255)) << 24 | colour;
}

enum class Prop { kSun, kLeaf, kBerries };

// A widget: a shape of the item's colour on a clear stage, with a lighter detail.
uint32_t PropArt(const Item& item, Prop prop, int x, int y) {
  const double px = x + 0.5 - item.width / 2.0, py = y + 0.5 - item.height / 2.0;
  const uint32_t light = Mix(item.colour, 0.55);
  switch (prop) {
    case Prop::kSun: {
      // A disc with ten rays round it.
      const double r = std::hypot(px, py), angle = std::atan2(py, px);
      if (r < 28.5) return Covered(r > 22 ? light : item.colour, 28 - r);
      const double ray = std::abs(std::remainder(angle, 2 * kPi / 10)) * r;  // off the ray's middle
      if (r > 32 && r < 43) return Covered(item.colour, std::min({4 - ray, r - 32, 43 - r}));
      return 0;
    }
    case Prop::kLeaf: {
      // Two arcs meeting in points on the diagonal, with a lighter middle vein.
      const double u = (px + py) / std::sqrt(2.0), v = (py - px) / std::sqrt(2.0);
      const double bulge = 26, reach = 52, round = (reach * reach - bulge * bulge) / (2 * bulge);
      const double inside = round + bulge - std::hypot(u, std::abs(v) + round);
      if (inside <= -0.5 || std::abs(u) > reach) return 0;
      return Covered(std::abs(v) < 2 && std::abs(u) < reach - 8 ? light : item.colour, inside);
    }
    case Prop::kBerries: {
      // Three berries in a row, each with a shine.
      double best = -1e9;
      uint32_t colour = item.colour;
      for (const double cx : {-60.0, 0.0, 60.0}) {
        const double r = std::hypot(px - cx, py), inside = 26 - r;
        if (inside > best) {
          best = inside;
          colour = std::hypot(px - cx + 9, py + 9) < 6 ? light : item.colour;
        }
      }
      return best > -0.5 ? Covered(colour, best) : 0;
    }
  }
  return 0;
}

// A colour of a package's configuration. The configuration reader packs "R" into the lowest byte of
// the colour, where the subtitle renderer reads blue: the components are written so that the
// renderer shows the colour meant.
Json::Value Colour(uint32_t rgb) {
  rgb = (rgb & 0x00FF00) | (rgb >> 16 & 0xFF) | (rgb & 0xFF) << 16;
  Json::Value c;
  c["R"] = (rgb >> 16) & 255;
  c["G"] = (rgb >> 8) & 255;
  c["B"] = rgb & 255;
  return c;
}

// The movement of an element inside its width x height rectangle: still, or rolling in from the
// right and around again (as the plain template does) at 60 pixels a second.
Json::Value Moving(int width, int height, bool rolling = false) {
  Json::Value moving;
  moving["moving_rect"]["left"] = 0;
  moving["moving_rect"]["top"] = 0;
  moving["moving_rect"]["right"] = width;
  moving["moving_rect"]["bottom"] = height;
  moving["start_pos"]["x"] = 0;
  moving["start_pos"]["y"] = 0;
  moving["direction"] = rolling ? 2 : 0;
  moving["speed_in_pixels_per_sec"] = rolling ? 60 : 0;
  moving["is_cyclically_moving"] = rolling;
  return moving;
}

Json::Value Font(int size, uint32_t colour) {
  Json::Value font;
  font["face"] = "";
  font["face_size"] = size;
  font["bold"] = true;
  font["font_color"]["color"] = Colour(colour);
  font["font_color"]["color2"] = Colour(colour);
  font["font_color"]["opacity"] = 100;
  font["font_color"]["opacity2"] = 100;
  font["font_color"]["gradient_dir"] = 0;
  return font;
}

std::string JsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value) + "\n";
}

// An animation package: one movie of the item's stage and colour played once, with a caption over it.
std::string AnimationConfig(const Item& item, const char* caption) {
  Json::Value root;
  root["config"]["version"] = "1";
  root["config"]["product"] = "";
  Json::Value entry;
  entry["play_times"] = 1;
  entry["flash"]["file"] = std::string(item.name) + ".swf";
  entry["flash"]["is_cyclically_playing"] = false;
  entry["flash"]["moving_info"] = Moving(item.width, item.height);
  entry["subtitle"]["text"] = caption;
  entry["subtitle"]["font_info"] = Font(28, 0xFFFFFF);
  entry["subtitle"]["moving_info"] = Moving(item.width, item.height);
  root["flash_subtitle"].append(entry);
  return JsonText(root);
}

bool Animation(const std::string& folder, const Item& item, const char* caption) {
  // Four seconds a play: long enough to be seen, short enough for a live moment.
  return WriteZip(folder + item.name + ".zip", {{"config.json", AnimationConfig(item, caption)},
                                                {std::string(item.name) + ".swf", MovieBytes(item, 80)}});
}

// A subtitle template: the single-line subtitle in the item's text colour on a bar of its colour.
bool Template(const std::string& folder, const Item& item, uint32_t textColour) {
  Json::Value root;
  root["config"]["version"] = "1";
  Json::Value entry;
  entry["play_times"] = 0;
  entry["subtitle"]["text"] = "";
  entry["subtitle"]["font_info"] = Font(item.height / 2, textColour);
  // Rolling text enters at the right edge: it must move to be seen.
  entry["subtitle"]["moving_info"] = Moving(item.width, item.height, true);
  entry["bkground"]["color"] = Colour(item.colour);
  entry["bkground"]["opacity"] = 100;
  entry["bkground"]["is_overspread"] = false;
  root["flash_subtitle"].append(entry);
  return WriteZip(folder + item.name + ".zip", {{std::string(item.name) + "/config.json", JsonText(root)}});
}

class ListWriter {
 public:
  ListWriter(std::string root, const char* key, const char* folder)
      : m_root(std::move(root)), m_key(key), m_folder(folder) {
    m_list["config"]["version"] = "1";
    m_list["config"]["product"] = "";
    m_list[m_key]["data"] = Json::Value(Json::arrayValue);
    Win32CreateDirectories(Folder());
  }
  // The folder of the list's packages and thumbnails.
  std::string Folder() const {
    std::string folder = m_folder;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return m_root + "/" + folder;
  }
  void Add(const char* name, const char* showName, const std::string& effect) {
    Json::Value entry;
    entry["name"] = name;
    entry["showName"] = showName;
    entry["thumbnail"] = std::string(name) + ".png";  // every thumbnail is named after its item
    entry["effect"] = effect;
    entry["path"] = m_folder;
    m_list[m_key]["data"].append(entry);
  }
  bool Write() const {
    Win32CreateDirectories(m_root + "/EffectList");
    std::ofstream out(m_root + "/EffectList/" + m_key + ".json", std::ios::binary);
    out << JsonText(m_list);
    return static_cast<bool>(out);
  }

 private:
  std::string m_root;
  std::string m_key;
  std::string m_folder;
  Json::Value m_list;
};

// ---- the items ---------------------------------------------------------------------------------

// Scenes play over landscape outputs only, whose drawing space for scenes is 640 x 480 at every size.
const Item kScenes[] = {{"scene_sunrise", "朝霞", 0xE0783C, 640, 480},
                        {"scene_lagoon", "泻湖", 0x1C8CA0, 640, 480},
                        {"scene_dusk", "暮色", 0x5A3C9C, 640, 480}};
const Item kWidgets[] = {{"widget_sun", "小太阳", 0xF0C020, 160, 90},
                         {"widget_leaf", "绿叶", 0x38B048, 120, 120},
                         {"widget_berry", "莓果", 0xC82864, 200, 60}};
struct DressList {
  const char* key;
  const char* folder;
  Item items[3];
};
const DressList kDress[] = {
    {"Suite",
     "Effects\\VirtualDress\\Suite\\",
     {{"suite_gold", "金色套装", 0xE0B030, 220, 220},
      {"suite_ice", "冰蓝套装", 0x70C8F0, 180, 180},
      {"suite_rose", "玫瑰套装", 0xE05080, 140, 140}}},
    {"Headwear",
     "Effects\\VirtualDress\\Headwear\\",
     {{"headwear_crown", "王冠", 0xF0D040, 160, 80},
      {"headwear_cap", "帽子", 0x3050C0, 140, 70},
      {"headwear_bow", "蝴蝶结", 0xF070B0, 120, 60}}},
    {"Head",
     "Effects\\VirtualDress\\Head\\",
     {{"head_cat", "猫耳", 0x907060, 200, 120},
      {"head_bunny", "兔耳", 0xF0F0F0, 180, 140},
      {"head_halo", "光环", 0xFFF080, 160, 60}}},
    {"Face",
     "Effects\\VirtualDress\\Face\\",
     {{"face_blush", "腮红", 0xF08080, 150, 100},
      {"face_mask", "面具", 0x404040, 170, 110},
      {"face_paint", "彩绘", 0x40C0A0, 130, 90}}},
    {"Eye",
     "Effects\\VirtualDress\\Eye\\",
     {{"eye_glasses", "眼镜", 0x202020, 160, 50},
      {"eye_stars", "星星眼", 0xFFE040, 140, 44},
      {"eye_hearts", "爱心眼", 0xF03050, 120, 40}}},
    {"Mouth",
     "Effects\\VirtualDress\\Mouth\\",
     {{"mouth_smile", "微笑", 0xE04040, 80, 40},
      {"mouth_beard", "胡子", 0x503020, 110, 50},
      {"mouth_candy", "棒棒糖", 0xF080F0, 60, 60}}},
    {"Gesture",
     "Effects\\Gesture\\",
     {{"gesture_heart", "比心", 0xFF4070, 100, 100},
      {"gesture_ok", "OK", 0x40D060, 90, 90},
      {"gesture_wave", "挥手", 0x4090FF, 80, 80}}},
};
struct SoundList {
  const char* key;
  std::vector<Sound> sounds;
};
const SoundList kSounds[] = {
    {"Mc",
     {{"mc_bell", "铃声", 0xE0A040, {{880, 0.6}, {660, 0.9}}},
      {"mc_welcome", "欢迎", 0x60A0E0, {{523, 0.3}, {659, 0.3}, {784, 0.6}}},
      {"mc_thanks", "感谢", 0xE06080, {{784, 0.3}, {659, 0.3}, {523, 0.6}}}}},
    {"Music",
     {{"music_calm", "舒缓", 0x6080C0, {{392, 0.8}, {440, 0.8}, {494, 0.8}, {523, 1.6}}},
      {"music_bright", "明快", 0xF0B040, {{523, 0.4}, {659, 0.4}, {784, 0.4}, {1047, 0.4}, {784, 0.4}, {659, 0.4}}},
      {"music_march", "进行曲", 0xC04040, {{392, 0.5}, {392, 0.5}, {523, 0.5}, {659, 1.0}, {523, 0.5}}}}},
    {"Ambience",
     {{"ambience_hum", "低鸣", 0x506070, {{110, 2.5}}},
      {"ambience_drone", "风声", 0x70A0B0, {{165, 1.2}, {147, 1.3}}},
      {"ambience_glow", "暖场", 0xC09060, {{220, 1.0}, {247, 1.0}}}}},
    {"Funny",
     {{"funny_boing", "弹簧", 0x90D040, {{300, 0.15}, {450, 0.15}, {600, 0.15}, {900, 0.3}}},
      {"funny_oops", "哎呀", 0xF08040, {{700, 0.25}, {500, 0.25}, {300, 0.5}}},
      {"funny_ding", "叮", 0x40C0F0, {{1319, 0.5}}}}},
};
const Sound kCommonSounds[] = {{"common_applause", "鼓掌", 0xF0A030, {{660, 0.2}, {880, 0.2}, {660, 0.2}, {880, 0.4}}},
                               {"common_cheer", "欢呼", 0x50B0F0, {{523, 0.3}, {784, 0.6}}},
                               {"common_drum", "鼓点", 0xA05030, {{98, 0.3}, {98, 0.3}, {131, 0.6}}}};
const Item kCommonAnimations[] = {{"common_hearts", "爱心", 0xF04070, 480, 270},
                                  {"common_stars", "星光", 0xF0D050, 400, 300}};
const Item kAnimations[] = {{"anim_confetti", "彩带", 0xF06030, 640, 360},
                            {"anim_bubbles", "泡泡", 0x40B0E0, 480, 320},
                            {"anim_fireworks", "烟花", 0xB050E0, 560, 300}};
const Item kGames[] = {{"game_night", "夜空", 0x283C78, 640, 360},
                       {"game_forest", "森林", 0x2C8040, 640, 360},
                       {"game_desert", "沙漠", 0xC89650, 640, 360}};
struct TemplateItem {
  Item item;
  uint32_t text;
};
const TemplateItem kTemplates[] = {{{"template_ocean", "海洋", 0x1460A0, 640, 80}, 0xFFFFFF},
                                   {{"template_sunny", "阳光", 0xF0C030, 640, 80}, 0x302010}};

// The scene and widget stores: flash movies.
bool WriteFlashStores(const std::string& root) {
  bool ok = true;
  ListWriter scenes(root, "Scenes", "Effects\\Scenes\\");
  int style = 0;
  for (const Item& item : kScenes) {
    swftest::WriteFile(scenes.Folder() + item.name + ".swf",
                       PictureMovie(item, 20, [&](int x, int y) { return SceneArt(item, style, x, y); }));
    ok = Thumbnail(scenes.Folder() + item.name + ".png", item.colour, Mark::kFrame) && ok;
    scenes.Add(item.name, item.showName, std::string(item.name) + ".swf");
    ++style;
  }
  ListWriter widgets(root, "Widgets", "Effects\\Widgets\\");
  const Prop props[] = {Prop::kSun, Prop::kLeaf, Prop::kBerries};
  for (size_t i = 0; i < std::size(kWidgets); ++i) {
    const Item& item = kWidgets[i];
    swftest::WriteFile(widgets.Folder() + item.name + ".swf",
                       PictureMovie(item, 20, [&](int x, int y) { return PropArt(item, props[i], x, y); }));
    ok = Thumbnail(widgets.Folder() + item.name + ".png", item.colour, Mark::kRing) && ok;
    widgets.Add(item.name, item.showName, std::string(item.name) + ".swf");
  }
  return scenes.Write() && widgets.Write() && ok;
}

bool WriteDressStores(const std::string& root) {
  bool ok = true;
  for (const DressList& dress : kDress) {
    ListWriter list(root, dress.key, dress.folder);
    for (const Item& item : dress.items) {
      ok = Bundle(list.Folder() + item.name + ".bundle", item) && ok;
      // The dress page's cells are narrower than the other stores'.
      ok = Thumbnail(list.Folder() + item.name + ".png", item.colour, Mark::kRing, 72, 60) && ok;
      list.Add(item.name, item.showName, std::string(item.name) + ".bundle");
    }
    ok = list.Write() && ok;
  }
  return ok;
}

// The sound stores and the live-effect board's first keys.
bool WriteSoundStores(const std::string& root) {
  bool ok = true;
  for (const SoundList& sounds : kSounds) {
    ListWriter list(root, sounds.key, (std::string("Effects\\") + sounds.key + "\\").c_str());
    for (const Sound& sound : sounds.sounds) {
      ok = Wave(list.Folder() + sound.name + ".wav", Tune(sound.notes)) && ok;
      ok = Thumbnail(list.Folder() + sound.name + ".png", sound.colour, Mark::kNote) && ok;
      list.Add(sound.name, sound.showName, std::string(sound.name) + ".wav");
    }
    ok = list.Write() && ok;
  }

  // The board's first keys, in this order: sounds, then animations.
  ListWriter common(root, "Common", "Effects\\Common\\");
  for (const Sound& sound : kCommonSounds) {
    ok = Wave(common.Folder() + sound.name + ".wav", Tune(sound.notes)) && ok;
    ok = Thumbnail(common.Folder() + sound.name + ".png", sound.colour, Mark::kNote) && ok;
    common.Add(sound.name, sound.showName, std::string(sound.name) + ".wav");
  }
  for (const Item& item : kCommonAnimations) {
    ok = Animation(common.Folder(), item, item.showName) && ok;
    ok = Thumbnail(common.Folder() + item.name + ".png", item.colour, Mark::kStar) && ok;
    common.Add(item.name, item.showName, std::string(item.name) + ".zip");
  }
  return common.Write() && ok;
}

// The animation, game background and subtitle template stores.
bool WritePictureStores(const std::string& root) {
  bool ok = true;
  ListWriter animations(root, "Airanimation", "Effects\\Airanimation\\");
  for (const Item& item : kAnimations) {
    ok = Animation(animations.Folder(), item, item.showName) && ok;
    ok = Thumbnail(animations.Folder() + item.name + ".png", item.colour, Mark::kStar) && ok;
    animations.Add(item.name, item.showName, std::string(item.name) + ".zip");
  }
  ok = animations.Write() && ok;

  ListWriter games(root, "Game", "Effects\\Game\\");
  for (const Item& item : kGames) {
    ok = Background(games.Folder() + item.name + "_bk.png", item) && ok;
    ok = Thumbnail(games.Folder() + item.name + ".png", item.colour, Mark::kBlock) && ok;
    games.Add(item.name, item.showName, std::string(item.name) + "_bk.png");
  }
  ok = games.Write() && ok;

  // The plain template (its archive is packed beside this tool's output) comes first.
  ListWriter templates(root, "Subtitle", "Effects\\Subtitle\\");
  templates.Add("putong", "普通", "putong.zip");
  for (const TemplateItem& entry : kTemplates) {
    ok = Template(templates.Folder(), entry.item, entry.text) && ok;
    ok = TemplateThumbnail(templates.Folder() + entry.item.name + ".png", entry.item.colour, entry.text) && ok;
    templates.Add(entry.item.name, entry.item.showName, std::string(entry.item.name) + ".zip");
  }
  return templates.Write() && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <content folder>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  bool ok = WriteFlashStores(root);
  ok = WriteDressStores(root) && ok;
  ok = WriteSoundStores(root) && ok;
  ok = WritePictureStores(root) && ok;
  return ok ? 0 : 1;
}
