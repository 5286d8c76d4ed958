// What the Win32 window shows: the framebuffer stretched over the client area through GDI with
// its 256-colour table, fullscreen, the title, the error box, the clipboard's text; and the
// millisecond clock the pacing runs on.
#include <cstddef>
#include <cstring>
#include <string>

#include "shell/host.h"
#include "platform/win32/win32.h"
#include "shell/shell_state.h"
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
  RECT client;
  GetClientRect(host.main_window, &client);
  if (!host.fullscreen) {
    // Whatever shape the user has given the window, the whole picture fills it.
    StretchDIBits(host.window_dc, 0, 0, client.right, client.bottom, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT,
                  machine.video.framebuffer, framebuffer_info(), DIB_RGB_COLORS, SRCCOPY);
    return;
  }
  // Fullscreen keeps the picture's 4:3 shape, centred between black bars.
  LONG width = client.right;
  LONG height = width * 3 / 4;
  if (height > client.bottom) {
    height = client.bottom;
    width = height * 4 / 3;
  }
  const LONG left = (client.right - width) / 2;
  const LONG top = (client.bottom - height) / 2;
  PatBlt(host.window_dc, 0, 0, left, client.bottom, BLACKNESS);
  PatBlt(host.window_dc, left + width, 0, client.right - left - width, client.bottom, BLACKNESS);
  PatBlt(host.window_dc, left, 0, width, top, BLACKNESS);
  PatBlt(host.window_dc, left, top + height, width, client.bottom - top - height, BLACKNESS);
  StretchDIBits(host.window_dc, left, top, width, height, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT,
                machine.video.framebuffer, framebuffer_info(), DIB_RGB_COLORS, SRCCOPY);
}

void host_set_fullscreen(bool on) {
  Win32Host& host = win32_host;
  if (!host.main_window || on == host.fullscreen) return;
  if (on) {
    // A borderless window over the whole monitor it is on; its old place is kept to go back to.
    host.placement.length = sizeof host.placement;
    GetWindowPlacement(host.main_window, &host.placement);
    host.style = GetWindowLongA(host.main_window, GWL_STYLE);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromWindow(host.main_window, MONITOR_DEFAULTTONEAREST), &monitor);
    SetWindowLongA(host.main_window, GWL_STYLE, (host.style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
    const RECT& area = monitor.rcMonitor;
    SetWindowPos(host.main_window, HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  } else {
    SetWindowLongA(host.main_window, GWL_STYLE, host.style);
    SetWindowPlacement(host.main_window, &host.placement);
    SetWindowPos(host.main_window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  host.fullscreen = on;
}

bool host_clipboard_text(std::string& text) {
  if (!OpenClipboard(win32_host.main_window)) return false;
  bool found = false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
      const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
      if (size > 0) {
        text.assign(static_cast<size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
        text.resize(static_cast<size_t>(size) - 1);  // without the terminating NUL
        found = true;
      }
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return found;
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
