// The browser page as the program's window: the picture drawn into a canvas through the palette,
// the title in the document's title, errors in a small dialog, the page's timer, and files handed
// over by the page as drops.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/host.h"
#include "shell/shell.h"
#include "platform/web/web_host.h"
#include "shell/shell_state.h"
#include "media/inflate.h"
#include "video/renderer.h"

namespace {

struct WebWindow {
  uint32_t colours[256] = {};                     // the palette as RGBA bytes, little-endian
  uint32_t pixels[SCREEN_WIDTH * SCREEN_HEIGHT];  // the framebuffer through the palette
  const char* drop_path = nullptr;                // the file of the drop being handled
  bool created = false;
};

WebWindow page;

EM_JS(int, web_page_create, (int width, int height), { return tollvanePage.create(width, height); });
EM_JS(void, web_page_title, (const char* text), { tollvanePage.title(UTF8ToString(text)); });
EM_JS(void, web_page_picture, (const uint32_t* pixels, int width, int height),
      { tollvanePage.picture(pixels, width, height); });
EM_JS(void, web_page_error, (const char* text), { tollvanePage.error(UTF8ToString(text)); });
EM_JS(void, web_page_timer, (uint32_t period_ms), { tollvanePage.startTimer(period_ms); });
EM_JS(void, web_page_destroy, (), { tollvanePage.destroy(); });
EM_JS(void, web_page_fullscreen, (int on), { tollvanePage.fullscreen(on); });
// The text of the paste being handled, as a UTF-8 copy the caller frees; null when none.
EM_JS(char*, web_page_paste_text, (), {
  const text = tollvanePage.pasteText();
  return text === null ? 0 : allocateUTF8(text);
});

}  // namespace

bool host_window_create(const char* title, int client_width, int client_height) {
  if (!web_page_create(client_width, client_height)) return false;
  for (int i = 0; i < 256; ++i) {
    page.colours[i] = 0xFF000000u | uint32_t{palette[i].blue} << 16 |
                      uint32_t{palette[i].green} << 8 | palette[i].red;
  }
  page.created = true;
  web_page_title(title);
  return true;
}

void host_window_destroy() {
  page.created = false;
  web_page_destroy();
}

void host_set_title(const char* text) { web_page_title(text); }

// The canvas keeps the picture's own 320 x 240 pixels; the page's style sheet scales it.
void host_present() {
  if (!page.created) return;
  const uint8_t* source = machine.video.framebuffer;
  for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) page.pixels[i] = page.colours[source[i]];
  web_page_picture(page.pixels, SCREEN_WIDTH, SCREEN_HEIGHT);
}

void host_error_box(const char* text) { web_page_error(text); }

// The page's own element fills the screen; the style sheet keeps the picture 4:3 in it.
void host_set_fullscreen(bool on) { web_page_fullscreen(on ? 1 : 0); }

// A page may read the clipboard only while the browser hands it a paste: the page holds the
// paste key back until then (page.js).
bool host_clipboard_text(std::string& text) {
  char* pasted = web_page_paste_text();
  if (!pasted) return false;
  text = pasted;
  std::free(pasted);
  return true;
}

uint32_t host_ticks() { return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now())); }

void host_timer_start(uint32_t /*id*/, uint32_t period_ms) { web_page_timer(period_ms); }

// The page has no loop to end: web_after_event stops the program once running is cleared.
void host_post_quit() {}

bool host_drop_query(uintptr_t /*drop*/, char* buffer, uint32_t capacity) {
  if (capacity == 0) return false;
  buffer[0] = '\0';
  const char* path = page.drop_path ? page.drop_path : "";
  if (std::strlen(path) >= capacity) return false;
  std::memcpy(buffer, path, std::strlen(path) + 1);
  return true;
}

void host_drop_finish(uintptr_t /*drop*/) { page.drop_path = nullptr; }

// A character a key typed, right after the key's own key-down.
extern "C" EMSCRIPTEN_KEEPALIVE void web_char(uint32_t code_point) {
  if (code_point < 0x20 || code_point == 0x7F) return;
  window_proc(ShellMessage::char_typed, code_point);
  web_after_event();
}

// The Kempston bits every game controller on the page holds now.
extern "C" EMSCRIPTEN_KEEPALIVE void web_pad(uint32_t bits) {
  window_proc(ShellMessage::pad, bits);
  web_after_event();
}

// Opens a file as a drop does. Returns 1 when the open waits for compressed data that the page
// is to inflate (the file is then opened again), else 0.
extern "C" EMSCRIPTEN_KEEPALIVE int web_open(const char* path) {
  page.drop_path = path;
  window_proc(ShellMessage::drop_files, 1);
  page.drop_path = nullptr;
  web_after_event();
  return inflate_jobs_waiting(app.inflate_jobs) ? 1 : 0;
}
