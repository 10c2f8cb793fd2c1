// TIFF encoding: no decoder of this layer reads TIFF, so the files are read back by the ffmpeg
// tool, an independent reader.
#include <gtest/gtest.h>
#include <tiffio.h>

#include "test_audio_support.h"
#include "tests/PictureFixtures.h"

using namespace fixtures;

namespace {

// The picture as ffmpeg decodes it, top row first, `format` rgb24 or rgba.
Bytes DecodeWithFfmpeg(const std::filesystem::path& file, const std::filesystem::path& raw, const char* format) {
  // A failed run yields an empty buffer, which the caller's size check turns into a test failure.
  if (!audiotest::RunFfmpeg({"-i", file.string(), "-f", "rawvideo", "-pix_fmt", format, raw.string()})) return {};
  return ReadBytes(raw);
}

// One row of the depth table. bpp / 8 must equal channels, because the same pixels are written by
// bpp and read back by channels.
struct TiffCase {
  int bpp;
  const char* format;
  int channels;
};

class TiffSave : public ::testing::TestWithParam<TiffCase> {};

// Each depth goes through three checks in turn: the signature bytes, the tags as libtiff reports
// them, and the pixels as the outside decoder returns them. src stays alive to the end because it
// holds the expected values.
TEST_P(TiffSave, AnotherReaderSeesTheSamePixels) {
  const TiffCase& c = GetParam();
  TempFolder dir;
  CImage src;
  ASSERT_TRUE(src.Create(13, 6, c.bpp));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 13; ++x) {
      // No value wraps at this size: at x = 12, y = 5 the bytes are 228, 205, 180 and 80. The
      // channels vary differently, so swapped channels or shifted rows show up. At 24 bits the
      // copy takes three bytes and leaves the fourth value out.
      const uint8_t px[4] = {static_cast<uint8_t>(x * 19), static_cast<uint8_t>(y * 41),
                             static_cast<uint8_t>(x * y * 3), static_cast<uint8_t>(200 - x * 10)};
      std::memcpy(src.GetPixelAddress(x, y), px, static_cast<size_t>(c.bpp / 8));
    }
  // Save gets nothing but this path, and the extension is in capitals.
  const std::filesystem::path path = dir / "picture.TIFF";
  ASSERT_EQ(src.Save(Wide(path).c_str()), S_OK);
  const Bytes file = ReadBytes(path);
  ASSERT_GE(file.size(), 8u);
  // "II" marks little-endian order and '*' is 42, the TIFF magic number stored low byte first.
  EXPECT_EQ(std::memcmp(file.data(), "II*\0", 4), 0);
  {
    // The layout files have always had: one uncompressed strip of 8-bit samples, 96 dots an inch.
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    // TIFFGetField returns 0 for a tag it can't supply, so each check below requires the tag to be
    // there as well as to hold the right value.
    uint16_t bits = 0, samples = 0, compression = 0, photometric = 0, planar = 0, unit = 0;
    float xres = 0, yres = 0;
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits) && bits == 8);
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) && samples == c.channels);
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression) && compression == COMPRESSION_NONE);
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_RGB);
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &planar) && planar == PLANARCONFIG_CONTIG);
    EXPECT_EQ(TIFFNumberOfStrips(tiff), 1u);
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres) && xres == 96.0f);
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yres) && yres == 96.0f);
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit) && unit == RESUNIT_INCH);
    uint16_t extras = 0;
    uint16_t* kinds = nullptr;
    if (c.channels == 4) {
      // libtiff hands this tag back as a count and a pointer into memory owned by the handle, so
      // kinds must be read before TIFFClose. The two asserts guard the access to kinds[0].
      ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extras, &kinds));
      ASSERT_EQ(extras, 1);
      EXPECT_EQ(kinds[0], EXTRASAMPLE_UNASSALPHA);
    }
    TIFFClose(tiff);
  }

  const Bytes raw = DecodeWithFfmpeg(path, dir / "picture.raw", c.format);
  // Raw video has no row padding: 13 * 6 pixels make 234 bytes at three channels and 312 at four.
  ASSERT_EQ(raw.size(), static_cast<size_t>(13 * 6 * c.channels));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 13; ++x) {
      const uint8_t* want = static_cast<const uint8_t*>(src.GetPixelAddress(x, y));
      const uint8_t* got = &raw[static_cast<size_t>((y * 13 + x) * c.channels)];
      // CImage keeps blue first and the decoder writes red first, so bytes 0 and 2 trade places.
      ASSERT_EQ(got[0], want[2]) << x << "," << y;
      ASSERT_EQ(got[1], want[1]) << x << "," << y;
      ASSERT_EQ(got[2], want[0]) << x << "," << y;
      if (c.channels == 4) {
        // Alpha is stored unassociated, so neither it nor the colours above may come back scaled.
        ASSERT_EQ(got[3], want[3]) << x << "," << y;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, TiffSave, ::testing::Values(TiffCase{24, "rgb24", 3}, TiffCase{32, "rgba", 4}),
                         [](const ::testing::TestParamInfo<TiffCase>& info) {
                           return "Bpp" + std::to_string(info.param.bpp);
                         });

}  // namespace
