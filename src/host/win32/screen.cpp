// What the Win32 window shows: the framebuffer stretched over the client area through GDI with
// its 256-colour table, the title, the error box; and the millisecond clock the pacing runs on.
#include <cstddef>
#include <cstring>

#include "host/host.h"
#include "host/win32/win32.h"
#include "machine/state.h"
#include "video/renderer.h"

namespace {

// GDI takes the bitmap header and the colour table as one block; the renderer keeps both in
// the platform's own layout, so they are laid side by side here unchanged.
struct BitmapWithPalette {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

static_assert(sizeof(BitmapHeader) == sizeof(BITMAPINFOHEADER));
static_assert(sizeof(PaletteEntry) == sizeof(RGBQUAD));
static_assert(offsetof(BitmapWithPalette, colours) == sizeof(BITMAPINFOHEADER));

BitmapWithPalette bitmap_info;
bool bitmap_info_ready = false;

const BITMAPINFO* framebuffer_info() {
  if (!bitmap_info_ready) {
    std::memcpy(&bitmap_info.header, &bitmap_header, sizeof bitmap_info.header);
    std::memcpy(bitmap_info.colours, palette, sizeof bitmap_info.colours);
    bitmap_info_ready = true;
  }
  return reinterpret_cast<const BITMAPINFO*>(&bitmap_info);
}

}  // namespace

void host_present() {
  const Win32Host& host = win32_host;
  if (!host.window_dc) return;
  // Whatever shape the user has given the window, the whole picture fills it.
  RECT client;
  GetClientRect(host.main_window, &client);
  StretchDIBits(host.window_dc, 0, 0, client.right, client.bottom, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT,
                machine.video.framebuffer, framebuffer_info(), DIB_RGB_COLORS, SRCCOPY);
}

void host_set_title(const char* text) {
  if (win32_host.main_window) SetWindowTextA(win32_host.main_window, text);
}

void host_error_box(const char* text) {
  Win32Host& host = win32_host;
  // Modal: the window takes no input until it is dismissed, and no frames run meanwhile.
  const bool was_modal = host.modal;
  host.modal = true;
  MessageBoxA(host.main_window, text, "Error", MB_OK | MB_ICONERROR);
  host.modal = was_modal;
}

uint32_t host_ticks() { return GetTickCount(); }
