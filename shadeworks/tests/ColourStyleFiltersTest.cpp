// The colour styles drawn on a real context against a plain reference of their arithmetic: every
// style of the registry over pictures written to a temporary folder, the lookup table with tables of
// every kind, and styles whose pictures are missing or unreadable. Each style's buffer operation is
// held to its texture pass.
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "src/CGPUImageLookupFilter.h"
#include "src/ColourStyles.h"
#include "src/GPUImageHudsonFilter.h"
#include "src/GPUImageSierraFilter.h"
#include "tests/ColourReference.h"

using namespace shadetest;
using colourref::AnyLineHas;
using colourref::Draw;
using colourref::Picture;
using colourref::Rgb;

namespace {

class ColourStyleTest : public GLTest {
 protected:
  TempFolder dir_;
  const Picture input_ = colourref::Pattern(16, 9, 1);
};

// Lookup tables of every kind: affine ones (which the sampler's interpolation reproduces exactly,
// so any misplaced tile or axis shows), a grey one, and curved ones that mix the channels.
struct NamedTable {
  const char* name;
  std::function<Rgb(double, double, double)> table;
  bool affine;
};
const std::vector<NamedTable>& LookupTables() {
  static const std::vector<NamedTable> tables = {
      {"identity",
       [](double r, double g, double b) {
         return Rgb{r, g, b};
       },
       true},
      {"swap",
       [](double r, double g, double b) {
         return Rgb{g, b, 1 - r};
       },
       true},
      {"grey",
       [](double r, double g, double b) {
         const double l = 0.299 * r + 0.587 * g + 0.114 * b;
         return Rgb{l, l, l};
       },
       false},
      {"film",
       [](double r, double g, double b) {
         return Rgb{std::pow(r, 0.7) * 0.9 + 0.1 * b, g * g * (3 - 2 * g), 0.15 + 0.6 * b * (1 - 0.4 * r)};
       },
       false},
      {"steep",
       [](double r, double g, double b) {
         return Rgb{std::sin(9 * r) * 0.5 + 0.5, g * b, std::sqrt(b)};
       },
       false},
  };
  return tables;
}

TEST_F(ColourStyleTest, LookupTableMapsEveryColourThroughItsTiles) {
  for (const NamedTable& c : LookupTables()) {
    if (!c.affine) continue;
    SCOPED_TRACE(c.name);
    const Picture table = colourref::LookupTable(c.table);
    const std::string path = dir_ / (std::string(c.name) + ".png");
    ASSERT_TRUE(table.Save(path));
    CGPUImageLookupFilter filter;
    filter.Init();
    filter.LoadResources(path);
    ASSERT_TRUE(filter.HasPictures());
    // Init starts over from Uninit, which deletes the pictures; they are set again after it.
    filter.Init();
    EXPECT_FALSE(filter.HasPictures());
    filter.LoadResources(path);
    ASSERT_TRUE(filter.HasPictures());
    const std::vector<uint8_t> out = Draw(filter, input_);
    const Picture want = colourref::Map(input_, [&](const Rgb& px, int, int) { return colourref::Lookup(px, table); });
    EXPECT_LE(colourref::MaxDifference(want, out), 1);
    if (std::string(c.name) == "identity") {
      EXPECT_LE(colourref::MaxDifference(input_, out), 1);
    }
  }
}

// Smooth maps, so the GPU's filtering weights and the reference's agree within a step.
Picture OverlayMap() { return colourref::Pattern(64, 64, 7); }
Picture ChannelMap(int seed) {
  return Picture::Make(256, 3, [&](int x, int row) {
    const double s = (x + 0.5) / 256;
    return Rgb{std::pow(s, 0.7 + 0.2 * row + 0.1 * seed), 1 - std::pow(1 - s, 1.3 + 0.3 * row),
               0.2 + 0.6 * s * s + 0.05 * row};
  });
}

// What the reference test knows of each registered style: the pictures to write under its resource
// path, by the names the style appends, and the arithmetic they give for a frame as large as them.
struct StyleReference {
  std::vector<std::pair<std::string, const Picture*>> files;
  std::function<Rgb(const Rgb&, int, int)> reference;
};

// Every style of the registry is drawn from its resource path as its reference says, and its buffer
// operation draws what its texture pass draws. A style registered without a reference here fails.
TEST_F(ColourStyleTest, EveryRegisteredStyleFollowsItsReferenceInBothPasses) {
  const Picture table = colourref::LookupTable([](double r, double g, double b) { return Rgb{g, b, 1 - r}; });
  const Picture background = colourref::Pattern(input_.width, input_.height, 3);
  const Picture overlay = OverlayMap();
  const Picture map = ChannelMap(0);
  const Picture gradient = colourref::Pattern(64, 64, 11);
  // Each picture's centre pixels are sampled at the same texture coordinate as the frame's.
  auto curves = [&](const Rgb& c, int x, int y) { return colourref::Curves(c, background.Texel(x, y), overlay, map); };
  const std::map<std::string, StyleReference> references = {
      {"", {{{"", &table}}, [&](const Rgb& c, int, int) { return colourref::Lookup(c, table); }}},
      {"HudsonFilter",
       {{{"hudsonBackground.png", &background}, {"overlayMap.png", &overlay}, {"hudsonMap.png", &map}}, curves}},
      {"SierraFilter",
       {{{"sierraVignette.png", &background}, {"overlayMap.png", &overlay}, {"sierraMap.png", &map}}, curves}},
      {"ValenciaFilter",
       {{{"valenciaMap.png", &map}, {"valenciaGradientMap.png", &gradient}},
        [&](const Rgb& c, int, int) { return colourref::Valencia(c, map, gradient); }}},
  };
  ASSERT_FALSE(ColourStyles().empty());
  for (const ColourStyleRow& row : ColourStyles()) {
    const std::string name = row.name;
    SCOPED_TRACE("style \"" + name + "\"");
    const auto found = references.find(name);
    ASSERT_NE(found, references.end()) << "a registered colour style needs its reference in this test";
    std::unique_ptr<CGPUStyleFilter> filter = row.make();
    std::vector<std::string> written;
    for (const auto& file : found->second.files) written.push_back(file.first);
    ASSERT_EQ(filter->PictureNames(), written) << "the reference writes other pictures than the style reads";
    // A style whose first picture is the path itself takes a file; the others a folder.
    std::string path = dir_ / ("style" + std::to_string(ColourStyleIndex(name)));
    if (written.front().empty()) {
      path += ".png";
    } else {
      std::filesystem::create_directory(path);
      path += "/";
    }
    for (const auto& [file, picture] : found->second.files) ASSERT_TRUE(picture->Save(path + file));
    filter->Init();
    filter->LoadResources(path);
    ASSERT_TRUE(filter->HasPictures());
    const std::vector<uint8_t> out = Draw(*filter, input_);
    EXPECT_LE(colourref::MaxDifference(colourref::Map(input_, found->second.reference), out), 2);
    filter->LoadBufferResources(path);
    ASSERT_TRUE(filter->HasBufferPictures());
    EXPECT_TRUE(colourref::PassesAgree(*filter));
    filter->Uninit();
  }
  // Names select their rows; any other name selects none.
  for (size_t i = 0; i < ColourStyles().size(); ++i)
    EXPECT_EQ(ColourStyleIndex(ColourStyles()[i].name), static_cast<int>(i));
  EXPECT_EQ(ColourStyleIndex("NoSuchFilter"), -1);
}

// The buffer's lattice follows every kind of table, at several intensities.
TEST_F(ColourStyleTest, LookupBufferOperationDrawsWhatTheTexturePassDraws) {
  for (const NamedTable& table : LookupTables()) {
    const std::string path = dir_ / (std::string(table.name) + ".png");
    ASSERT_TRUE(colourref::LookupTable(table.table).Save(path));
    CGPUImageLookupFilter filter;
    filter.Init();
    filter.LoadResources(path);
    filter.LoadBufferResources(path);
    ASSERT_TRUE(filter.HasPictures() && filter.HasBufferPictures()) << table.name;
    for (float intensity : {1.0f, 0.7f, 0.35f, 0.0f}) {
      SCOPED_TRACE(std::string(table.name) + " at " + std::to_string(intensity));
      filter.SetIntensity(intensity);
      EXPECT_TRUE(colourref::PassesAgree(filter));
    }
  }
}

// The curves styles stretch a background of another size over the frame in both passes.
TEST_F(ColourStyleTest, CurvesStylesStretchASmallBackgroundInBothPasses) {
  const Picture overlay = OverlayMap();
  const Picture map = ChannelMap(1);
  const Picture small = colourref::Pattern(37, 23, 5);
  const std::string folder = dir_ / "stretched" + "/";
  std::filesystem::create_directory(folder);
  for (const auto& [file, picture] : std::vector<std::pair<std::string, const Picture*>>{
           {"sierraVignette.png", &small}, {"overlayMap.png", &overlay}, {"sierraMap.png", &map}}) {
    ASSERT_TRUE(picture->Save(folder + file));
  }
  GPUImageSierraFilter filter;
  filter.Init();
  filter.LoadResources(folder);
  filter.LoadBufferResources(folder);
  ASSERT_TRUE(filter.HasPictures() && filter.HasBufferPictures());
  EXPECT_TRUE(colourref::PassesAgree(filter));
  filter.Uninit();
}

TEST_F(ColourStyleTest, MissingOrUnreadablePicturesLeaveTheStyleWithoutPicturesAndAreLogged) {
  LogCapture log;
  const std::string folder = dir_ / "broken" + "/";
  std::filesystem::create_directory(folder);
  ASSERT_TRUE(OverlayMap().Save(folder + "hudsonBackground.png"));
  {
    std::ofstream junk(folder + "overlayMap.png");
    junk << "not a picture";
  }
  // A palette picture is not taken either.
  auto palette = [](int x, int) { return std::vector<uint8_t>{static_cast<uint8_t>(x)}; };
  ASSERT_TRUE(WritePicture(folder + "hudsonMap.png", 4, 4, 8, palette));

  GPUImageHudsonFilter hudson;
  hudson.Init();
  hudson.LoadResources(folder);
  EXPECT_FALSE(hudson.HasPictures());
  const std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(AnyLineHas(lines, "[ERROR]", "overlayMap.png"));
  EXPECT_TRUE(AnyLineHas(lines, "[ERROR]", "hudsonMap.png"));
  EXPECT_FALSE(AnyLineHas(lines, "hudsonBackground.png"));

  CGPUImageLookupFilter lookup;
  lookup.Init();
  lookup.LoadResources(dir_ / "no-such-table.png");
  EXPECT_FALSE(lookup.HasPictures());
  EXPECT_TRUE(colourref::ErrorLogged(log, "no-such-table.png"));
  // Repaired on disk, the same path loads at the next LoadResources (failures are not cached).
  ASSERT_TRUE(colourref::LookupTable([](double r, double g, double b) {
                return Rgb{r, g, b};
              }).Save(dir_ / "no-such-table.png"));
  lookup.LoadResources(dir_ / "no-such-table.png");
  EXPECT_TRUE(lookup.HasPictures());
}

}  // namespace
