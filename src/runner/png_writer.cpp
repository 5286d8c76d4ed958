// PNG pictures of the framebuffer for the headless runner, through libpng's simplified writer.
#include "runner/png_writer.h"

#include <vector>

#ifdef TOLLVANE_HAVE_PNG
#include <png.h>
#endif

bool png_write_indexed(const char* path, const uint8_t* pixels, int width, int height,
                       const PaletteEntry* colours, int scale, std::string& error) {
#ifdef TOLLVANE_HAVE_PNG
  // A zero or negative size or scale would make an empty buffer that libpng cannot write.
  if (width <= 0 || height <= 0 || scale <= 0) {
    error = "empty picture";
    return false;
  }
  // Nearest-neighbour scaling: output pixel (x, y) reads source (x / scale, y / scale). With scale
  // 2, a 320 x 240 picture becomes 640 x 480 and output (3, 5) reads source (1, 2).
  const size_t out_width = static_cast<size_t>(width) * scale;
  const size_t out_height = static_cast<size_t>(height) * scale;
  std::vector<uint8_t> scaled(out_width * out_height);
  for (size_t y = 0; y < out_height; ++y) {
    const uint8_t* source = pixels + (y / scale) * width;
    uint8_t* dest = scaled.data() + y * out_width;
    for (size_t x = 0; x < out_width; ++x) dest[x] = source[x / scale];
  }
  // The map has 256 entries, so colours must hold 256 and any byte a pixel holds has a colour.
  uint8_t colour_map[256 * 3];
  for (int i = 0; i < 256; ++i) {
    colour_map[3 * i] = colours[i].red;
    colour_map[3 * i + 1] = colours[i].green;
    colour_map[3 * i + 2] = colours[i].blue;
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(out_width);
  image.height = static_cast<png_uint_32>(out_height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  // The row stride is out_width bytes, one palette index per pixel.
  if (!png_image_write_to_file(&image, path, 0, scaled.data(), static_cast<png_int_32>(out_width),
                               colour_map)) {
    error = std::string("cannot write ") + path + ": " + image.message;
    // This frees whatever state libpng kept after the failed write.
    png_image_free(&image);
    return false;
  }
  return true;
#else
  (void)path, (void)pixels, (void)width, (void)height, (void)colours, (void)scale;
  error = "this program was built without PNG support";
  return false;
#endif
}
