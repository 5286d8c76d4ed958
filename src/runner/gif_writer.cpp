// Animated GIF output through giflib: a 16-colour global map, a loop extension so that browsers
// repeat the animation, and for each picture a delay and the rectangle that changed.
#include "runner/gif_writer.h"

#ifdef TOLLVANE_HAVE_GIF
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

// Sixteen entries fill the global map exactly, and four bits of colour resolution describe it.
constexpr int GIF_COLOURS = 16;  // the machine's eight colours, normal and bright
// Masking keeps every index inside the 16-entry map: a pixel of 0x1B is written as 0x0B.
constexpr uint8_t COLOUR_MASK = GIF_COLOURS - 1;

GifFileType* handle(GifRecording& gif) { return static_cast<GifFileType*>(gif.file); }

// Only the first failure is kept, so the message names what went wrong first and later failures
// leave it as it is.
void note_failure(GifRecording& gif, int code) {
  if (gif.error.empty()) {
    const char* text = GifErrorString(code);
    gif.error = std::string("cannot write the GIF file: ") + (text ? text : "unknown error");
  }
}

// Ask browsers to play the animation over and over (the Netscape application extension).
bool put_loop_extension(GifFileType* file) {
  static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // 1 marks the loop sub-block; the two zero bytes are its little-endian repeat count, and 0 means
  // no limit.
  static const GifByteType repeat_forever[] = {1, 0, 0};
  // The && chain stops at the first step that fails, so no block follows a broken one.
  return EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(file, sizeof application, application) == GIF_OK &&
         EGifPutExtensionBlock(file, sizeof repeat_forever, repeat_forever) == GIF_OK &&
         EGifPutExtensionTrailer(file) == GIF_OK;
}

struct Rect {
  int left, top, width, height;
};

// The smallest rectangle holding every pixel that differs; one pixel when nothing does, since a
// GIF picture cannot be empty.
Rect changed_rect(const uint8_t* before, const uint8_t* after, int width, int height) {
  // The bounds start inverted, so bottom stays -1 only when no row differs.
  int top = height, bottom = -1, left = width, right = -1;
  for (int y = 0; y < height; ++y) {
    const uint8_t* a = before + y * width;
    const uint8_t* b = after + y * width;
    if (std::memcmp(a, b, static_cast<size_t>(width)) == 0) continue;
    top = std::min(top, y);
    bottom = y;
    // This row is known to differ, so both scans stop inside it. A row differing at columns 5 and
    // 9 gives x0 5 and x1 9, a width of 9 - 5 + 1 = 5.
    int x0 = 0;
    while (a[x0] == b[x0]) ++x0;
    int x1 = width - 1;
    while (a[x1] == b[x1]) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  if (bottom < 0) return {0, 0, 1, 1};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

bool gif_begin(GifRecording& gif, const char* path, int width, int height, const PaletteEntry* colours,
               std::string& error) {
  int code = 0;
  // false lets an existing file at path be overwritten.
  GifFileType* file = EGifOpenFileName(path, false, &code);
  if (!file) {
    error = std::string("cannot write ") + path;
    return false;
  }
  GifColorType map_colours[GIF_COLOURS];
  for (int i = 0; i < GIF_COLOURS; ++i) map_colours[i] = {colours[i].red, colours[i].green, colours[i].blue};
  ColorMapObject* map = GifMakeMapObject(GIF_COLOURS, map_colours);
  // The GIF89 header is needed for the loop and graphics control extensions.
  EGifSetGifVersion(file, true);
  const bool ok = map && EGifPutScreenDesc(file, width, height, 4, 0, map) == GIF_OK && put_loop_extension(file);
  GifFreeMapObject(map);
  if (!ok) {
    error = std::string("cannot write ") + path;
    EGifCloseFile(file, &code);
    return false;
  }
  // The record is reset only once the file is open and its header written, which also clears the
  // error and picture count of an earlier recording.
  gif = GifRecording{};
  gif.file = file;
  gif.width = width;
  gif.height = height;
  gif.previous.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  return true;
}

void gif_add_picture(GifRecording& gif, const uint8_t* pixels, uint16_t delay_cs) {
  GifFileType* file = handle(gif);
  // After the first failure nothing more is written; gif_end reports it.
  if (!file || !gif.error.empty()) return;
  // The size comes from previous, so pixels must hold width x height bytes.
  const size_t size = gif.previous.size();
  std::vector<uint8_t> picture(size);
  for (size_t i = 0; i < size; ++i) picture[i] = pixels[i] & COLOUR_MASK;

  // The first picture has nothing under it and is written whole.
  const Rect rect = gif.pictures == 0 ? Rect{0, 0, gif.width, gif.height}
                                      : changed_rect(gif.previous.data(), picture.data(), gif.width, gif.height);
  // Each picture is drawn over the one before, which stays where the rectangle does not reach.
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  // In hundredths of a second: a delay_cs of 2 shows the picture for 20 ms.
  control.DelayTime = delay_cs;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  int code = EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension);
  if (code == GIF_OK) code = EGifPutImageDesc(file, rect.left, rect.top, rect.width, rect.height, false, nullptr);
  for (int y = 0; code == GIF_OK && y < rect.height; ++y) {
    // Each rectangle row is taken from the full picture, starting at (top + y) x width + left.
    GifPixelType* line = picture.data() + (rect.top + y) * gif.width + rect.left;
    code = EGifPutLine(file, line, rect.width);
  }
  if (code != GIF_OK) {
    note_failure(gif, file->Error);
    return;
  }
  // previous moves on only after a complete write, so the next rectangle is measured against what
  // the file holds.
  gif.previous.swap(picture);
  ++gif.pictures;
}

bool gif_end(GifRecording& gif, std::string& error) {
  GifFileType* file = handle(gif);
  // Without an open file (never begun, or already ended) this returns false and leaves error
  // untouched.
  if (!file) return false;
  int code = 0;
  if (EGifCloseFile(file, &code) != GIF_OK) note_failure(gif, code);
  // The handle is dropped even when closing failed, so a second call does nothing.
  gif.file = nullptr;
  error = gif.error;
  return gif.error.empty();
}

#else

bool gif_begin(GifRecording&, const char*, int, int, const PaletteEntry*, std::string& error) {
  error = "this build has no GIF support (giflib was not found when it was built)";
  return false;
}
void gif_add_picture(GifRecording&, const uint8_t*, uint16_t) {}
bool gif_end(GifRecording&, std::string& error) {
  error = "this build has no GIF support";
  return false;
}

#endif
