// The Win32 window: its class, creation at a 640 x 480 client area, the message loop's step with
// the 10 ms frame timer, dropped files, and the order in which it is all given back at the end.
#include "platform/win32/win32.h"  // <windows.h> first: the shell and multimedia headers build on it

#include <mmsystem.h>
#include <shellapi.h>

#include <cstring>
#include <string>

#include "shell/host.h"
#include "shell/shell.h"
#include "shell/shell_state.h"

Win32Host win32_host;

namespace {

constexpr DWORD WINDOW_STYLE = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
constexpr DWORD WINDOW_EX_STYLE = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
constexpr WORD ICON_RESOURCE = 48;  // none is linked in: the system's default icon shows

// The path of a dropped file with its NUL must fit the shell's buffer.
constexpr UINT DROP_PATH_CAPACITY = static_cast<UINT>(sizeof(ShellState::drop_path));

// The first dropped path, in UTF-8 as the shell takes file names.
std::string first_drop_path(HDROP drop) {
  const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
  std::wstring wide(length + 1, L'\0');
  if (length == 0 || DragQueryFileW(drop, 0, wide.data(), length + 1) != length) return {};
  return win32_utf8(wide.c_str(), static_cast<int>(length));
}

// Whether a drop is refused before the shell sees it, and why (null: it is not).
const char* drop_refusal(HDROP drop) {
  // Under an error box a loader is still waiting for the user: a second file would be loaded
  // inside the first one's load.
  if (win32_host.modal) return "";
  // A path too long for the shell's buffer would arrive cut short and could name another file
  // that happens to exist.
  if (first_drop_path(drop).size() >= DROP_PATH_CAPACITY) return "file name too long";
  return nullptr;
}

// With NumLock off the keypad sends the cursor keys' codes; the keypad's own keys are the ones
// not flagged as extended. The shell wants the keypad's codes either way (it is a joystick).
WPARAM keypad_as_numpad(WPARAM vk, LPARAM lparam) {
  if (lparam & (1 << 24)) return vk;  // the cursor block and the keys above it
  switch (vk) {
    case VK_INSERT: return VK_NUMPAD0;
    case VK_END: return VK_NUMPAD1;
    case VK_DOWN: return VK_NUMPAD2;
    case VK_NEXT: return VK_NUMPAD3;
    case VK_LEFT: return VK_NUMPAD4;
    case VK_CLEAR: return VK_NUMPAD5;
    case VK_RIGHT: return VK_NUMPAD6;
    case VK_HOME: return VK_NUMPAD7;
    case VK_UP: return VK_NUMPAD8;
    case VK_PRIOR: return VK_NUMPAD9;
    default: return vk;
  }
}

// The window is an ANSI one: a typed character arrives in the system's code page.
uint32_t code_point_of(WPARAM character) {
  const char byte = static_cast<char>(character & 0xFF);
  wchar_t wide = 0;
  if (MultiByteToWideChar(CP_ACP, 0, &byte, 1, &wide, 1) != 1) return 0;
  return wide;
}

// The window messages the shell takes, as its own; every other one has only default processing.
ShellMessage shell_message_of(UINT message) {
  switch (message) {
    case WM_DESTROY: return ShellMessage::destroy;
    case WM_PAINT: return ShellMessage::paint;
    case WM_CLOSE: return ShellMessage::close;
    case WM_QUIT: return ShellMessage::quit;
    case WM_KEYDOWN: return ShellMessage::key_down;
    case WM_KEYUP: return ShellMessage::key_up;
    case WM_SYSKEYDOWN: return ShellMessage::sys_key_down;
    case WM_SYSKEYUP: return ShellMessage::sys_key_up;
    case WM_DROPFILES: return ShellMessage::drop_files;
    default: return ShellMessage::none;
  }
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      wparam = keypad_as_numpad(wparam, lparam);
      break;
    case WM_CHAR: {
      const uint32_t code_point = code_point_of(wparam);
      if (code_point >= 0x20 && code_point != 0x7F) window_proc(ShellMessage::char_typed, code_point);
      return 0;
    }
    case WM_SYSCHAR:
      // Alt+Enter is the fullscreen key: no menu to look for, so no beep.
      if (wparam == '\r') return 0;
      break;
    default:
      break;
  }
  if (message == WM_DROPFILES) {
    HDROP drop = reinterpret_cast<HDROP>(wparam);
    if (const char* refusal = drop_refusal(drop)) {
      DragFinish(drop);
      if (*refusal) host_error_box(refusal);
      return 0;
    }
  }
  const ShellMessage shell_message = shell_message_of(message);
  if (shell_message == ShellMessage::none || window_proc(shell_message, static_cast<uintptr_t>(wparam))) {
    return DefWindowProcA(window, message, wparam, lparam);
  }
  return 0;
}

// The system stamps each tick with its millisecond count (the GetTickCount clock).
void CALLBACK timer_procedure(HWND, UINT, UINT_PTR, DWORD now) {
  // An error box's own message loop dispatches ticks too; a loader is waiting under it.
  if (win32_host.modal) return;
  uint32_t pad_bits = 0;
  if (win32_poll_joysticks(now, pad_bits)) window_proc(ShellMessage::pad, pad_bits);
  frame_timer(now);
}

}  // namespace

bool host_window_create(const char* title, int client_width, int client_height) {
  Win32Host& host = win32_host;
  host.instance = GetModuleHandleA(nullptr);
  HCURSOR cursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  HICON icon = LoadIconA(host.instance, MAKEINTRESOURCEA(ICON_RESOURCE));

  // The window is as large as it must be for its client area to hold the picture at twice its
  // size; the user may resize it freely afterwards.
  RECT frame{0, 0, client_width, client_height};
  AdjustWindowRectEx(&frame, WINDOW_STYLE, FALSE, WINDOW_EX_STYLE);

  WNDCLASSA window_class{};
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = host.instance;
  window_class.hIcon = icon;
  window_class.hCursor = cursor;
  window_class.lpszClassName = WIN32_CLASS_NAME;
  RegisterClassA(&window_class);

  host.main_window = CreateWindowExA(WINDOW_EX_STYLE, WIN32_CLASS_NAME, title, WINDOW_STYLE,
                                     CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                     frame.bottom - frame.top, nullptr, nullptr, host.instance, nullptr);
  if (!host.main_window) return false;
  ShowWindow(host.main_window, SW_SHOW);
  DragAcceptFiles(host.main_window, TRUE);
  host.window_dc = GetDC(host.main_window);
  // The 10 ms timer is only as fine as the system's timer resolution, 15.6 ms unless asked:
  // at that, frames come in uneven batches and the title falls short of 50 fps.
  timeBeginPeriod(1);
  return true;
}

void host_timer_start(uint32_t id, uint32_t period_ms) {
  SetTimer(win32_host.main_window, id, period_ms, timer_procedure);
}

bool win32_pump_message() {
  MSG message;
  // 0 is the quit message; -1 means the window is gone, and no message will ever come.
  const BOOL result = GetMessageA(&message, win32_host.main_window, 0, 0);
  if (result == 0 || result == -1) return false;
  TranslateMessage(&message);
  DispatchMessageA(&message);
  return true;
}

void host_post_quit() { PostQuitMessage(0); }

bool host_drop_query(uintptr_t drop, char* buffer, uint32_t capacity) {
  if (capacity == 0) return false;
  HDROP handle = reinterpret_cast<HDROP>(drop);
  buffer[0] = '\0';
  // Never a cut path: one that does not fit is refused.
  const std::string path = first_drop_path(handle);
  if (path.size() >= capacity) return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

void host_drop_finish(uintptr_t drop) { DragFinish(reinterpret_cast<HDROP>(drop)); }

void host_window_destroy() {
  Win32Host& host = win32_host;
  timeEndPeriod(1);
  ReleaseDC(host.main_window, host.window_dc);
  host.window_dc = nullptr;
  DragAcceptFiles(host.main_window, FALSE);
  DestroyWindow(host.main_window);  // already gone when the user closed it; that is harmless
  host.main_window = nullptr;
  UnregisterClassA(WIN32_CLASS_NAME, host.instance);
}
