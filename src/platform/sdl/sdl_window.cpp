// The SDL2 window: creation, title, the stretched picture, error boxes, the millisecond clock,
// and the event loop's step that turns SDL events into the shell's window messages and runs the
// 10 ms frame timer between them.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "data/utf8.h"
#include "shell/host.h"
#include "platform/sdl/sdl_host.h"
#include "shell/shell.h"
#include "shell/shell_state.h"
#include "video/renderer.h"

namespace {

struct SdlWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  uint32_t colours[256] = {};                     // the palette as ARGB8888
  uint32_t pixels[SCREEN_WIDTH * SCREEN_HEIGHT];  // the framebuffer through the palette
  bool timer_running = false;
  uint32_t timer_period = 0;
  uint32_t next_tick = 0;
  bool quit_posted = false;
  bool drop_taken = false;  // the first file of the current drop has been opened
  bool fullscreen = false;
};

SdlWindow host;

// Sends each character of a UTF-8 text as a text message.
void dispatch_text(const char* text) {
  const std::string_view utf8(text);
  for (size_t offset = 0; offset < utf8.size();) {
    char32_t c = 0;
    const size_t length = utf8_decode(utf8, offset, &c);
    offset += length == 0 ? 1 : length;  // a broken byte is passed over
    if (c >= 0x20 && c != 0x7F) window_proc(ShellMessage::char_typed, c);
  }
}

// One SDL event as a window message; false when it means nothing to the shell.
bool dispatch(SDL_Event& event) {
  uint32_t pad_bits = 0;
  if (sdl_pad_event(event, pad_bits)) {
    window_proc(ShellMessage::pad, pad_bits);
    return true;
  }
  ShellMessage message = ShellMessage::none;
  uintptr_t wparam = 0;
  switch (event.type) {
    case SDL_QUIT:
      message = ShellMessage::quit;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: message = ShellMessage::close; break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED: message = ShellMessage::paint; break;
        default: return false;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      wparam = sdl_virtual_key(event.key.keysym.sym, event.key.keysym.scancode);
      if (wparam == 0) return false;
      // Keys with Alt held, and F10, are system keys, as on Windows.
      bool system = (event.key.keysym.mod & KMOD_ALT) || wparam == VK_CODE_F10;
      if (event.type == SDL_KEYDOWN)
        message = system ? ShellMessage::sys_key_down : ShellMessage::key_down;
      else
        message = system ? ShellMessage::sys_key_up : ShellMessage::key_up;
      break;
    }
    case SDL_TEXTINPUT:
      dispatch_text(event.text.text);
      return true;
    case SDL_DROPBEGIN:
      host.drop_taken = false;
      return false;
    case SDL_DROPCOMPLETE:
      host.drop_taken = false;
      return false;
    case SDL_DROPFILE:
      // Several files dropped together arrive one by one; only the first is opened.
      if (host.drop_taken) {
        SDL_free(event.drop.file);
        return false;
      }
      host.drop_taken = true;
      message = ShellMessage::drop_files;
      wparam = reinterpret_cast<uintptr_t>(event.drop.file);  // freed by host_drop_finish
      break;
    default:
      return false;
  }
  window_proc(message, wparam);  // SDL has no default processing that matters here
  if (message == ShellMessage::key_down || message == ShellMessage::sys_key_down) {
    // The character a key typed comes as an event of its own right behind the key's; it is
    // handed on at once, so that no frame runs with the key's own meaning in its place. Only
    // the one right behind: a character further on belongs to a later key (a Shift's key-down
    // is followed by the key-down of the key it shifts, then that key's character).
    SDL_Event text;
    while (SDL_PeepEvents(&text, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 &&
           text.type == SDL_TEXTINPUT) {
      SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
      dispatch_text(text.text.text);
    }
  }
  return true;
}

}  // namespace

bool host_window_create(const char* title, int client_width, int client_height) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // plain pixel stretching
  host.window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                 client_width, client_height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  if (!host.window) {
    std::fprintf(stderr, "tollvane: cannot create the window: %s\n", SDL_GetError());
    return false;
  }
  host.renderer = SDL_CreateRenderer(host.window, -1, 0);
  if (!host.renderer) host.renderer = SDL_CreateRenderer(host.window, -1, SDL_RENDERER_SOFTWARE);
  if (host.renderer) {
    host.texture = SDL_CreateTexture(host.renderer, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
  }
  if (!host.renderer || !host.texture) {
    std::fprintf(stderr, "tollvane: cannot draw into the window: %s\n", SDL_GetError());
    host_window_destroy();
    return false;
  }
  for (int i = 0; i < 256; ++i) {
    host.colours[i] = 0xFF000000u | uint32_t{palette[i].red} << 16 | uint32_t{palette[i].green} << 8 |
                      palette[i].blue;
  }
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
  SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
  // Text input gives the characters keys type on the user's own layout.
  SDL_StartTextInput();
  // Game controllers are optional: without them the keypad is the joystick.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  return true;
}

void host_window_destroy() {
  if (host.texture) SDL_DestroyTexture(host.texture);
  if (host.renderer) SDL_DestroyRenderer(host.renderer);
  if (host.window) SDL_DestroyWindow(host.window);
  host.texture = nullptr;
  host.renderer = nullptr;
  host.window = nullptr;
  host.timer_running = false;
}

void host_set_title(const char* text) {
  if (host.window) SDL_SetWindowTitle(host.window, text);
}

void host_present() {
  if (!host.texture) return;
  const uint8_t* source = machine.video.framebuffer;
  for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) host.pixels[i] = host.colours[source[i]];
  SDL_UpdateTexture(host.texture, nullptr, host.pixels, SCREEN_WIDTH * sizeof(uint32_t));
  if (host.fullscreen) {
    // Fullscreen keeps the picture's 4:3 shape, centred between black bars.
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(host.renderer, &width, &height);
    SDL_Rect target{0, 0, width, width * 3 / 4};
    if (target.h > height) target = SDL_Rect{0, 0, height * 4 / 3, height};
    target.x = (width - target.w) / 2;
    target.y = (height - target.h) / 2;
    SDL_SetRenderDrawColor(host.renderer, 0, 0, 0, 255);
    SDL_RenderClear(host.renderer);
    SDL_RenderCopy(host.renderer, host.texture, nullptr, &target);
  } else {
    // The whole client area, whatever its shape: the aspect ratio is not kept.
    SDL_RenderCopy(host.renderer, host.texture, nullptr, nullptr);
  }
  SDL_RenderPresent(host.renderer);
}

void host_set_fullscreen(bool on) {
  if (!host.window) return;
  // The desktop's own mode: no mode switch; SDL gives the window its old size back afterwards.
  SDL_SetWindowFullscreen(host.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  host.fullscreen = on;
}

bool host_clipboard_text(std::string& text) {
  if (!SDL_HasClipboardText()) return false;
  char* clipboard = SDL_GetClipboardText();
  if (!clipboard) return false;
  text = clipboard;
  SDL_free(clipboard);
  return true;
}

void host_error_box(const char* text) {
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, host.window) != 0) {
    std::fprintf(stderr, "Error: %s\n", text);  // no way to show a box: say it somewhere
  }
}

uint32_t host_ticks() { return SDL_GetTicks(); }

void host_timer_start(uint32_t /*id*/, uint32_t period_ms) {
  host.timer_period = period_ms;
  host.next_tick = SDL_GetTicks() + period_ms;
  host.timer_running = true;
}

bool sdl_pump_event() {
  for (;;) {
    if (host.quit_posted) return false;
    if (host.timer_running) {
      uint32_t now = SDL_GetTicks();
      int32_t wait = static_cast<int32_t>(host.next_tick - now);
      if (wait <= 0) {
        // One tick however late it is, as a system timer does; frame_timer catches up.
        host.next_tick += host.timer_period;
        if (static_cast<int32_t>(host.next_tick - now) <= 0) host.next_tick = now + host.timer_period;
        frame_timer(now);
        return true;
      }
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, wait) && dispatch(event)) return true;
    } else {
      SDL_Event event;
      if (!SDL_WaitEvent(&event)) return false;
      if (dispatch(event)) return true;
    }
  }
}

void host_post_quit() { host.quit_posted = true; }

bool host_drop_query(uintptr_t drop, char* buffer, uint32_t capacity) {
  if (capacity == 0) return false;
  const char* path = reinterpret_cast<const char*>(drop);
  if (!path) path = "";
  buffer[0] = '\0';
  if (SDL_strlen(path) >= capacity) return false;
  SDL_strlcpy(buffer, path, capacity);
  return true;
}

void host_drop_finish(uintptr_t drop) { SDL_free(reinterpret_cast<void*>(drop)); }
