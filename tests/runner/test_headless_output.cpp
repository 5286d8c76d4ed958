// The headless runner's output files: the WAV header and samples, and the PNG picture read back
// through libpng.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runner/png_writer.h"
#include "runner/wav_writer.h"
#include "video/renderer.h"

#ifdef TOLLVANE_HAVE_PNG
#include <png.h>
#endif

namespace {

// Both tests reuse a fixed file name in the system temporary folder and delete the file once it
// has been read back.
std::string temp_path(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// Reads the whole file as raw bytes; the size assertion that follows catches a short or empty
// read.
std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Builds a little-endian 32-bit value from four bytes starting at at; the top byte is cast first
// because shifting a promoted int left by 24 would overflow for bytes of 128 or more.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Callers cast the result to int16_t to recover negative samples, so bytes 0x00 0x80 give 0x8000,
// which reads back as -32768.
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Five 16-bit samples make 10 data bytes after the 44-byte header, and the RIFF size at offset 4
// counts everything after its own 8 bytes: 36 + 10.
TEST(WavWriter, MonoSixteenBitPcmHeaderAndLittleEndianSamples) {
  const std::string path = temp_path("tollvane_test_output.wav");
  const int16_t samples[] = {0, 1, -2, 32185, -32768};
  std::string error;
  ASSERT_TRUE(wav_write_mono16(path.c_str(), samples, 5, 31200, error)) << error;
  const std::vector<uint8_t> b = read_all(path);
  std::remove(path.c_str());
  ASSERT_EQ(b.size(), 44u + 10u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(le32(b, 4), 36u + 10u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(b, 16), 16u);     // format chunk size
  EXPECT_EQ(le16(b, 20), 1);       // PCM
  EXPECT_EQ(le16(b, 22), 1);       // mono
  EXPECT_EQ(le32(b, 24), 31200u);  // samples per second
  // Derived as rate times block alignment: 31200 × 2 = 62400.
  EXPECT_EQ(le32(b, 28), 62400u);  // bytes per second
  EXPECT_EQ(le16(b, 32), 2);       // block alignment
  EXPECT_EQ(le16(b, 34), 16);      // bits per sample
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(le32(b, 40), 10u);
  // Sample i sits at offset 44 + 2i.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(static_cast<int16_t>(le16(b, 44 + 2 * i)), samples[i]) << i;
}

// The error text must name the failing path, not merely be non-empty.
TEST(WavWriter, UnwritablePathIsAnError) {
  std::string error;
  const int16_t sample = 0;
  EXPECT_FALSE(wav_write_mono16("/nonexistent-folder/x.wav", &sample, 1, 31200, error));
  EXPECT_NE(error.find("/nonexistent-folder/x.wav"), std::string::npos);
}

#ifdef TOLLVANE_HAVE_PNG
TEST(PngWriter, PaletteColoursAtEveryScale) {
  // A 3 x 2 picture of palette indices.
  const uint8_t pixels[] = {0, 7, 10, 15, 19, 2};
  // Each palette index should become a scale × scale block, so at scale 3 the picture is 9 × 6.
  for (int scale : {1, 2, 3}) {
    const std::string path = temp_path("tollvane_test_output.png");
    std::string error;
    ASSERT_TRUE(png_write_indexed(path.c_str(), pixels, 3, 2, palette, scale, error)) << error;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, 3u * scale);
    EXPECT_EQ(image.height, 2u * scale);
    image.format = PNG_FORMAT_RGB;
    // libpng converts the file to 8-bit RGB, so each pixel compares directly with a palette entry.
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    std::remove(path.c_str());

    for (int y = 0; y < 2 * scale; ++y)
      for (int x = 0; x < 3 * scale; ++x) {
        // Maps an output pixel back to its source by integer division: at scale 2, pixel (5,3)
        // reads source entry 1×3+2 = 5, palette index 2.
        const PaletteEntry& colour = palette[pixels[(y / scale) * 3 + x / scale]];
        // Output rows are 3 × scale pixels of three bytes each, packed without padding.
        const uint8_t* got = &rgb[(y * 3 * scale + x) * 3];
        EXPECT_EQ(got[0], colour.red) << "scale " << scale << " at " << x << "," << y;
        EXPECT_EQ(got[1], colour.green) << "scale " << scale << " at " << x << "," << y;
        EXPECT_EQ(got[2], colour.blue) << "scale " << scale << " at " << x << "," << y;
      }
  }
}

// Unlike the WAV case, only some error text is required here.
TEST(PngWriter, UnwritablePathIsAnError) {
  const uint8_t pixel = 0;
  std::string error;
  EXPECT_FALSE(png_write_indexed("/nonexistent-folder/x.png", &pixel, 1, 1, palette, 1, error));
  EXPECT_FALSE(error.empty());
}
#endif

}  // namespace
