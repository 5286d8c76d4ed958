// The desktop program as a person uses it: the real SDL2 window on a virtual X display (Xvfb),
// driven with xdotool and photographed with ImageMagick's import. Skipped when those tools or
// the program are missing, except under CI, where that fails.
#if defined(__unix__) && !defined(__APPLE__)

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

#include "shell/shell.h"
#include "shell/host_fixture.h"
#include "video/renderer.h"

namespace {

using namespace std::chrono_literals;

const std::string PROGRAM = std::string(TOLLVANE_BINARY_DIR) + "/tollvane";
const std::string PAD_PROGRAM = std::string(TOLLVANE_BINARY_DIR) + "/tollvane-virtual-pad";

bool tool_available(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

std::string run_output(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// Starts a program with DISPLAY set (when display is not empty); returns its pid. Standard input
// is stdin_fd when given, else nothing.
pid_t spawn(const std::vector<std::string>& args, const std::string& display, int keep_fd = -1,
            const Environment& environment = {}, int stdin_fd = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // a wave device that plays into nothing, in real time
    // SDL's own software renderer: no OpenGL context to make on the virtual display, where making
    // one has been seen to wait for ever for the server's reply.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(stdin_fd >= 0 ? stdin_fd : null_fd, 0);
    if (keep_fd != 1) dup2(null_fd, 1);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The colour of framebuffer pixel (x, y) in a 640 x 480 picture of the window: each pixel is a
// 2 x 2 block.
bool shows(const Picture& picture, int x, int y, uint8_t index) {
  const uint8_t* p = picture.at(2 * x + 1, 2 * y + 1);
  return p[0] == palette[index].red && p[1] == palette[index].green && p[2] == palette[index].blue;
}

class DesktopSession {
 public:
  ~DesktopSession() {
    if (input_fd_ >= 0) close(input_fd_);
    stop(program_);
    stop(window_manager_);
    stop(xvfb_);
  }

  // A fresh X display of its own; false if it did not come up. With a window manager when
  // asked (fullscreen is the window manager's to grant).
  bool start_display(const std::string& size = "800x600x24", bool window_manager = false) {
    if (!start_server(size)) return false;
    if (window_manager) {
      window_manager_ = spawn({"openbox"}, display_);
      std::this_thread::sleep_for(1s);
    }
    return true;
  }

  bool start_server(const std::string& size) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    // Xvfb picks a free display number and writes it to the pipe.
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd wait_for{fds[0], POLLIN, 0};
    while (poll(&wait_for, 1, 10000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }

  void launch(const std::vector<std::string>& args, const Environment& environment = {},
              const std::string& program = PROGRAM) {
    std::vector<std::string> full{program, "--rom", shared_path("roms/48.rom")};
    full.insert(full.end(), args.begin(), args.end());
    program_ = spawn(full, display_, -1, environment);
  }

  // The program with a virtual game controller, driven by send().
  void launch_with_pad(const std::vector<std::string>& args) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<std::string> full{PAD_PROGRAM, "--rom", shared_path("roms/48.rom")};
    full.insert(full.end(), args.begin(), args.end());
    program_ = spawn(full, display_, -1, {}, fds[0]);
    close(fds[0]);
    input_fd_ = fds[1];
  }

  void send(const std::string& line) {
    std::string text = line + "\n";
    ASSERT_EQ(write(input_fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  std::string xdotool(const std::string& args) {
    // Every call to the X tools is bounded: one that hangs (seen with a busy server) counts as a
    // failed try, and the waits around it try again.
    std::string out = run_output("DISPLAY=" + display_ + " timeout -k 1 10 xdotool " + args + " 2>/dev/null");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  bool find_window() {
    // Generous: on a loaded machine starting SDL and the display can take several seconds.
    return wait_until(30s, [&] {
      std::string ids = xdotool("search --name '^tollvane'");
      window_ = ids.substr(0, ids.find('\n'));
      return !window_.empty();
    });
  }

  std::string title() { return xdotool("getwindowname " + window_); }
  const std::string& display() const { return display_; }
  const std::string& window() const { return window_; }

  void key(const std::string& name, std::chrono::milliseconds hold = 400ms) {
    xdotool("windowfocus --sync " + window_);
    // Held for a few frames: a program that polls the keyboard once a frame must see it.
    xdotool("keydown " + name);
    std::this_thread::sleep_for(hold);  // below the X server's auto-repeat delay
    xdotool("keyup " + name);
  }

  Picture screenshot() {
    Picture picture;
    std::string ppm =
        run_output("DISPLAY=" + display_ + " timeout -k 1 10 import -window " + window_ + " -depth 8 ppm:- 2>/dev/null");
    int maxval = 0;
    int consumed = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &picture.width, &picture.height, &maxval, &consumed) != 3)
      return Picture{};
    size_t size = static_cast<size_t>(picture.width) * picture.height * 3;
    if (ppm.size() < consumed + 1 + size) return Picture{};
    picture.rgb.assign(ppm.begin() + consumed + 1, ppm.begin() + consumed + 1 + size);
    return picture;
  }

  static bool wait_until(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return done();
  }

  // The program's exit status, or -1 if it has not ended within the limit.
  int wait_exit(std::chrono::milliseconds limit) {
    int status = 0;
    bool ended = wait_until(limit, [&] { return waitpid(program_, &status, WNOHANG) == program_; });
    if (!ended) return -1;
    program_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  static void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = 0;
  }
  pid_t xvfb_ = 0;
  pid_t window_manager_ = 0;
  pid_t program_ = 0;
  int input_fd_ = -1;
  std::string display_;
  std::string window_;
};

#define REQUIRE_DESKTOP_TOOLS()                                                                  \
  do {                                                                                           \
    for (const char* tool_ : {"Xvfb", "xdotool", "import", "zmakebas", "openbox"}) {             \
      if (!tool_available(tool_)) {                                                              \
        if (running_under_ci()) FAIL() << tool_ << " is needed under CI";                       \
        GTEST_SKIP() << tool_ << " not installed";                                               \
      }                                                                                          \
    }                                                                                            \
    if (access(PROGRAM.c_str(), X_OK) != 0) {                                                    \
      if (running_under_ci()) FAIL() << "the desktop program was not built: " << PROGRAM;      \
      GTEST_SKIP() << "the desktop program was not built";                                       \
    }                                                                                            \
  } while (0)

int count_colour(const Picture& picture, uint8_t index, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) count += shows(picture, x, y, index);
  return count;
}

// Pixels (of the framebuffer) that differ between two pictures of the window.
int difference(const Picture& a, const Picture& b) {
  int count = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      if (std::memcmp(a.at(2 * x + 1, 2 * y + 1), b.at(2 * x + 1, 2 * y + 1), 3) != 0) ++count;
  return count;
}

// Text row `row` (0-23) of the Spectrum's screen in a 640 x 480 picture of the window, read
// with the ROM's own character set: cells whose pixels match no character read '?'. Ink is
// anything darker than the white paper. Trailing spaces are dropped.
std::string text_row(const Picture& picture, int row) {
  std::string text;
  for (int column = 0; column < 32; ++column) {
    uint8_t cell[8];
    for (int y = 0; y < 8; ++y) {
      cell[y] = 0;
      for (int x = 0; x < 8; ++x) {
        const uint8_t* p = picture.at(2 * (32 + column * 8 + x) + 1, 2 * (24 + row * 8 + y) + 1);
        if (p[0] + p[1] + p[2] < 3 * 0x60) cell[y] |= static_cast<uint8_t>(0x80 >> x);
      }
    }
    char found = '?';
    for (int c = 0x20; c < 0x80; ++c) {
      if (std::memcmp(cell, machine.rom + 0x3D00 + (c - 0x20) * 8, 8) == 0) {
        found = static_cast<char>(c);
        break;
      }
    }
    text += found;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A BASIC program on a tape made with zmakebas, started at line 10 when loaded.
std::string basic_tape(const ScratchFolder& folder, const std::string& name, const std::string& program) {
  std::ofstream(folder.file(name + ".bas")) << program;
  const std::string tape = folder.file(name + ".tap");
  const std::string command = "zmakebas -a 10 -n " + name + " -o " + tape + " " + folder.file(name + ".bas");
  EXPECT_EQ(std::system(command.c_str()), 0);
  return tape;
}

TEST(Desktop, BasicTapeLoadsRunsPausesShowsHelpStretchesAndQuits) {
  REQUIRE_DESKTOP_TOOLS();
  REQUIRE_ROM();
  ScratchFolder folder;
  // Red border, yellow paper, a line of blue text in row 10 from column 5.
  std::ofstream("hello.bas") << "10 BORDER 2: PAPER 6: INK 1: CLS\n"
                                "20 PRINT AT 10,5;\"TOLLVANE TAPE TEST\"\n"
                                "30 GO TO 30\n";
  ASSERT_EQ(std::system("zmakebas -a 10 -n hello -o hello.tap hello.bas"), 0);

  DesktopSession session;
  ASSERT_TRUE(session.start_display());
  session.launch({folder.file("hello.tap")});
  ASSERT_TRUE(session.find_window());

  Picture picture;
  ASSERT_TRUE(DesktopSession::wait_until(30s, [&] {
    picture = session.screenshot();
    // The text: character row 10 is framebuffer rows 104-111, columns 5-22 are x 72-215. The
    // picture may be taken between the CLS and the PRINT, so wait for both.
    return picture.width == 640 && shows(picture, 4, 4, 2) && shows(picture, 40, 40, 6) &&
           count_colour(picture, 1, 72, 104, 216, 112) > 200;
  })) << "the program's border, paper and text never showed";
  EXPECT_EQ(picture.height, 480);
  EXPECT_TRUE(DesktopSession::wait_until(5s, [&] { return session.title().find(" fps)") != std::string::npos; }))
      << session.title();

  session.key("Escape");
  EXPECT_TRUE(DesktopSession::wait_until(3s, [&] { return session.title() == "tollvane (Paused)"; }));

  // Help: the picture on the screen is the help picture, pixel for pixel, naming the ROM.
  session.key("F1");
  std::vector<uint8_t> help(76800);
  help_decode(help_image, help_image_size, help.data(), help.size());
  help_draw_rom(help.data(), "48.rom");
  EXPECT_TRUE(DesktopSession::wait_until(5s, [&] {
    picture = session.screenshot();
    if (picture.width != 640) return false;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x)
        if (!shows(picture, x, y, help[y * 320 + x])) return false;
    return true;
  })) << "the help picture did not show";
  EXPECT_EQ(session.title(), "tollvane (Paused)");

  // F1 again: the machine's picture, still paused; Esc runs on.
  session.key("F1");
  EXPECT_TRUE(DesktopSession::wait_until(5s, [&] {
    picture = session.screenshot();
    return picture.width == 640 && shows(picture, 4, 4, 2) && shows(picture, 40, 40, 6);
  }));
  EXPECT_EQ(session.title(), "tollvane (Paused)");
  session.key("Escape");
  EXPECT_TRUE(DesktopSession::wait_until(3s, [&] { return session.title() != "tollvane (Paused)"; }));

  // Squeezed into a 500 x 100 window the whole picture still fills it: border at the corner,
  // paper in the middle.
  session.xdotool("windowsize --sync " + session.window() + " 500 100");
  auto is = [](const Picture& p, int x, int y, uint8_t index) {
    const uint8_t* c = p.at(x, y);
    return c[0] == palette[index].red && c[1] == palette[index].green && c[2] == palette[index].blue;
  };
  EXPECT_TRUE(DesktopSession::wait_until(5s, [&] {
    picture = session.screenshot();
    return picture.width == 500 && picture.height == 100 && is(picture, 3, 2, 2) &&
           is(picture, 496, 97, 2) && is(picture, 250, 50, 6);
  })) << "picture " << picture.width << " x " << picture.height;

  session.key("F10");
  EXPECT_EQ(session.wait_exit(10s), 0);
}

// The program's exit status and what it wrote to stderr, run through the shell with a time limit.
struct Finished {
  int status = -1;
  std::string err;
  double seconds = 0;
};

Finished run_limited(const std::string& environment, const std::string& args, int limit_seconds) {
  const std::string err_file = std::filesystem::temp_directory_path() / "tollvane-desktop-stderr";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system((environment + " timeout -k 1 " + std::to_string(limit_seconds) + " " + PROGRAM +
                                  " " + args + " >/dev/null 2>" + err_file)
                                     .c_str());
  Finished finished;
  finished.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  finished.err = run_output("cat " + err_file);
  return finished;
}

TEST(Desktop, WithoutADisplayItSaysSoAndEnds) {
  if (access(PROGRAM.c_str(), X_OK) != 0) {
    if (running_under_ci()) FAIL() << "the desktop program was not built: " << PROGRAM;
    GTEST_SKIP() << "the desktop program was not built";
  }
  // As over SSH or in a container: no X server, no Wayland compositor, no driver asked for.
  const Finished run = run_limited("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "--rom " + shared_path("roms/48.rom"), 20);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("no display to open a window on; use tollvane-run for runs without a window"),
            std::string::npos)
      << run.err;
  EXPECT_LT(run.seconds, 5.0);
  // Asked for by name, the off-screen driver is taken (and runs until stopped).
  const Finished asked = run_limited("env -u DISPLAY SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy",
                                     "--rom " + shared_path("roms/48.rom"), 3);
  EXPECT_EQ(asked.status, 124) << asked.err;
}

TEST(Desktop, StartsNamingItsRomAndRunsSilentWithoutASoundDevice) {
  REQUIRE_DESKTOP_TOOLS();
  REQUIRE_ROM();
  DesktopSession session;
  ASSERT_TRUE(session.start_display());
  // ALSA with a card that is not there: the library's own complaints stay off the terminal and
  // the program says once that it runs without sound.
  const std::string environment = "DISPLAY=" + session.display() +
                                  " SDL_AUDIODRIVER=alsa ALSA_CARD=nosuch SDL_RENDER_DRIVER=software";
  std::string title;
  std::thread watch([&] {
    if (!session.find_window()) return;
    DesktopSession::wait_until(5s, [&] { return (title = session.title()) == "tollvane (48.rom)"; });
  });
  const Finished run = run_limited(environment, "--rom " + shared_path("roms/48.rom"), 8);
  watch.join();
  EXPECT_EQ(run.status, 124) << "it should run on until stopped: " << run.err;
  EXPECT_EQ(run.err, "tollvane: no sound device: running without sound\n");
  EXPECT_EQ(title, "tollvane (48.rom)");
}

// --machine 128 starts the 128K (here without its ROMs: 48 BASIC, as the title says) and F3
// switches to the 48K; a model it does not know stops the program with a message.
TEST(Desktop, MachineOptionStartsThe128KAndF3SwitchesTo48K) {
  REQUIRE_DESKTOP_TOOLS();
  REQUIRE_ROM();
  const Finished refused = run_limited("env -u DISPLAY", "--machine 64", 10);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "tollvane: --machine takes 48 or 128, not \"64\"\n");

  ScratchFolder folder;  // no 128K ROM in the current folder
  const bool rom128_installed = std::filesystem::exists("/usr/share/spectrum-roms/128.rom") ||
                                std::filesystem::exists("/usr/share/spectrum-roms/128-0.rom");
  DesktopSession session;
  ASSERT_TRUE(session.start_display());
  session.launch({"--machine", "128"});
  ASSERT_TRUE(session.find_window());
  std::string title;
  EXPECT_TRUE(DesktopSession::wait_until(5s, [&] { return (title = session.title()).starts_with("tollvane 128K"); }))
      << title;
  if (!rom128_installed) {
    EXPECT_EQ(title, "tollvane 128K (48 BASIC)");
  }
  session.key("F3");
  EXPECT_TRUE(DesktopSession::wait_until(5s, [&] {
    title = session.title();
    return title == "tollvane" || (title.starts_with("tollvane (") && title.ends_with(" fps)"));
  })) << title;
  session.key("F10");
  EXPECT_EQ(session.wait_exit(10s), 0);
}

TEST(Desktop, RealGameLoadsAndTakesKeys) {
  REQUIRE_DESKTOP_TOOLS();
  REQUIRE_ROM();
  REQUIRE_SHARED_FILE("programs/sgt-helmet.tap");

  DesktopSession session;
  ASSERT_TRUE(session.start_display());
  session.launch({shared_path("programs/sgt-helmet.tap")});
  ASSERT_TRUE(session.find_window());

  // The loading screen first, then the game's menu with its bright blue bar down the left.
  Picture menu;
  ASSERT_TRUE(DesktopSession::wait_until(60s, [&] {
    menu = session.screenshot();
    return menu.width == 640 && count_colour(menu, 9, 34, 40, 42, 190) > 300;
  })) << "the game's menu did not come up; title " << session.title();
  // The load is over: the frame-rate title comes within a second or so.
  EXPECT_TRUE(DesktopSession::wait_until(5s, [&] { return session.title().find(" fps)") != std::string::npos; }))
      << session.title();

  // Key 1 picks the keyboard and starts the game: the picture changes, and the first room is
  // full of bright green foliage where the menu has a few green letters.
  session.key("1");
  Picture game;
  EXPECT_TRUE(DesktopSession::wait_until(10s, [&] {
    game = session.screenshot();
    return game.width == 640 && difference(menu, game) > 76800 / 8 &&
           count_colour(game, 12, 32, 24, 288, 216) > 3000;
  })) << "the game did not start";

  session.key("F10");
  EXPECT_EQ(session.wait_exit(10s), 0);
}

TEST(Desktop, PcKeysTypeEveryCharacterOnceAtAnyPace) {
  REQUIRE_DESKTOP_TOOLS();
  REQUIRE_ROM();
  ScratchFolder folder;
  DesktopSession session;
  ASSERT_TRUE(session.start_display());
  session.launch({});
  ASSERT_TRUE(session.find_window());
  Picture picture;
  // Under the sanitizers the start-up takes several seconds on a busy machine.
  const auto started = [&] {
    return DesktopSession::wait_until(30s, [&] {
      picture = session.screenshot();
      return picture.width == 640 && text_row(picture, 23).find("1982 Sinclair") != std::string::npos;
    });
  };
  ASSERT_TRUE(started()) << "the start-up screen did not come";

  // PRINT "HI", then PRINT of a string of every symbol ('""' in a string is one '"'), typed by
  // xdotool as a PC user types them on a US layout (the quote is Shift with the apostrophe key),
  // each key a quick tap and then a pause of `delay` ms. ('£' and '©', which the layout has no key
  // for, are left to the headless test: xdotool types them by remapping a key for a moment.)
  const std::string lines[2] = {"p\"HI\"", "p\"!@#$%&'()_<>;\"\"^-+=:?/*,.[]{}~|\\\""};
  const std::string printed[3] = {"HI", "!@#$%&'()_<>;\"^-+=:?/*,.[]{}~|\\", ""};
  for (int i = 0; i < 2; ++i) std::ofstream(folder.file("line" + std::to_string(i))) << lines[i];
  for (int delay : {12, 50, 100, 150, 200, 300}) {
    session.xdotool("windowfocus --sync " + session.window());
    // Each line, then Enter after the same pause (xdotool types a line end as Linefeed, a key
    // that PC keyboards do not have).
    for (int i = 0; i < 2; ++i) {
      session.xdotool("type --delay " + std::to_string(delay) + " --file " + folder.file("line" + std::to_string(i)));
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      session.xdotool("key --delay " + std::to_string(delay) + " Return");
    }
    std::string rows[3];
    EXPECT_TRUE(DesktopSession::wait_until(10s, [&] {
      picture = session.screenshot();
      if (picture.width != 640) return false;
      for (int row = 0; row < 3; ++row) rows[row] = text_row(picture, row);
      return rows[0] == printed[0] && rows[1] == printed[1] && rows[2] == printed[2] &&
             text_row(picture, 23) == "0 OK, 0:1";
    })) << delay << " ms between keys: \"" << rows[0] << "\" \"" << rows[1] << "\" \"" << rows[2]
        << "\", report \"" << text_row(picture, 23) << "\"";
    // F5 resets the machine for the next pace.
    session.key("F5", 100ms);
    ASSERT_TRUE(started()) << "no start-up screen after the reset";
  }
  session.key("F10");
  EXPECT_EQ(session.wait_exit(10s), 0);
}

TEST(Desktop, AGameControllerPluggedInWhileRunningIsAKempstonJoystick) {
  REQUIRE_DESKTOP_TOOLS();
  REQUIRE_ROM();
  ScratchFolder folder;
  const std::string tape = basic_tape(folder, "stick", "10 PRINT AT 0,0;IN 31;\"  \": GO TO 10\n");
  DesktopSession session;
  ASSERT_TRUE(session.start_display());
  session.launch_with_pad({tape});
  ASSERT_TRUE(session.find_window());
  Picture picture;
  auto reads = [&](const std::string& value) {
    return DesktopSession::wait_until(5s, [&] {
      picture = session.screenshot();
      return picture.width == 640 && text_row(picture, 0) == value;
    });
  };
  ASSERT_TRUE(DesktopSession::wait_until(30s, [&] {
    picture = session.screenshot();
    return picture.width == 640 && text_row(picture, 0) == "0";
  })) << "the reader did not start: \"" << text_row(picture, 0) << "\"";

  session.send("attach");
  // SDL's game-controller buttons: A 0, B 1, X 2, Y 3, d-pad up 11, down 12, left 13, right 14;
  // axes: left stick x 0, y 1.
  struct Case {
    std::string press;
    std::string release;
    std::string reads;
  };
  const Case cases[] = {{"button 14 1", "button 14 0", "1"}, {"button 13 1", "button 13 0", "2"},
                        {"button 12 1", "button 12 0", "4"}, {"button 11 1", "button 11 0", "8"},
                        {"button 0 1", "button 0 0", "16"},  {"button 3 1", "button 3 0", "16"},
                        {"axis 0 32767", "axis 0 0", "1"},   {"axis 1 -32768", "axis 1 0", "8"}};
  for (const Case& c : cases) {
    session.send(c.press);
    EXPECT_TRUE(reads(c.reads)) << c.press << ": \"" << text_row(picture, 0) << "\"";
    session.send(c.release);
    EXPECT_TRUE(reads("0")) << c.release << ": \"" << text_row(picture, 0) << "\"";
  }
  // Diagonal with fire; pulling the pad out lets go of everything.
  session.send("button 11 1");
  session.send("button 14 1");
  session.send("button 1 1");
  EXPECT_TRUE(reads("25")) << text_row(picture, 0);
  session.send("detach");
  EXPECT_TRUE(reads("0")) << text_row(picture, 0);
  session.key("F10");
  EXPECT_EQ(session.wait_exit(10s), 0);
}

TEST(Desktop, F11FillsTheScreenKeepingTheShapeAndComesBack) {
  REQUIRE_DESKTOP_TOOLS();
  REQUIRE_ROM();
  DesktopSession session;
  ASSERT_TRUE(session.start_display("1000x600x24", true));
  session.launch({});
  ASSERT_TRUE(session.find_window());
  // SDL may replace its first window with another when it sets up the renderer; on a loaded
  // machine the search can find the first one before that, which then answers nothing.
  auto geometry = [&] {
    std::string shape = session.xdotool("getwindowgeometry --shell " + session.window());
    if (shape.empty() && session.find_window()) shape = session.xdotool("getwindowgeometry --shell " + session.window());
    return shape;
  };
  ASSERT_TRUE(DesktopSession::wait_until(5s, [&] { return geometry().find("WIDTH=640") != std::string::npos; }))
      << geometry();
  const std::string windowed = geometry();

  session.key("F11");
  Picture picture;
  // 1000 x 600 shows the 4:3 picture as 800 x 600 between black bars 100 wide: the ROM's white
  // border inside, black outside.
  auto colour = [&](int x, int y) {
    const uint8_t* p = picture.at(x, y);
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  EXPECT_TRUE(DesktopSession::wait_until(10s, [&] {
    picture = session.screenshot();
    return picture.width == 1000 && picture.height == 600 && colour(50, 300) == 0 && colour(950, 300) == 0 &&
           colour(110, 5) == 0xB4B4B4 && colour(890, 595) == 0xB4B4B4;
  })) << "picture " << picture.width << " x " << picture.height;

  session.key("F11");
  EXPECT_TRUE(DesktopSession::wait_until(10s, [&] { return geometry() == windowed; })) << geometry();
  picture = session.screenshot();
  EXPECT_EQ(picture.width, 640);
  session.key("F10");
  EXPECT_EQ(session.wait_exit(10s), 0);
}

// Half-periods of a square wave between silences: the lengths of the runs of equal samples
// from one change of level to the next, without the first and the last such run (the silence
// before the tone and the ROM's own output once the tone has ended).
// The runs between crossings of the level halfway between the wave's lowest and highest: a
// sample in which the beeper turned holds its average, between the two.
std::vector<int> half_periods(const std::vector<int16_t>& samples) {
  if (samples.empty()) return {};
  const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
  const int middle = (*low + *high) / 2;
  std::vector<int> runs;
  size_t start = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if ((samples[i] > middle) != (samples[i - 1] > middle)) {
      if (start > 0) runs.push_back(static_cast<int>(i - start));
      start = i;
    }
  }
  if (runs.size() < 2) return {};
  return std::vector<int>(runs.begin() + 1, runs.end() - 1);
}

struct ToneFigures {
  int slowest_fps = 0;  // the lowest frame rate the title showed while the tone played
  size_t half_periods = 0;
  double tone = 0;       // mean half-period, samples
  size_t broken = 0;     // half-periods more than one sample off it
  int worst = 0;         // samples off, the worst
};

// Plays BEEP 8,0 in the desktop program through SDL's disk driver, which writes what it plays to
// a file, pulling 512 samples at a time by a clock of its own, as a sound card does.
ToneFigures record_beep(const ScratchFolder& folder, const std::string& tape, int attempt) {
  const std::string recording = folder.file("sound" + std::to_string(attempt) + ".raw");
  DesktopSession session;
  ToneFigures figures;
  // A window that does not come at all on a busy machine makes a run that does not count.
  if (!session.start_display()) return figures;
  session.launch({tape}, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", recording}});
  if (!session.find_window()) return figures;
  // Loading, eight seconds of tone, and a little more; the frame rate noted meanwhile.
  figures.slowest_fps = 99;
  const auto end = std::chrono::steady_clock::now() + 12s;
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(500ms);
    int fps = 0;
    if (std::sscanf(session.title().c_str(), "tollvane (%d fps)", &fps) == 1)
      figures.slowest_fps = std::min(figures.slowest_fps, fps);
  }
  session.key("F10");
  EXPECT_EQ(session.wait_exit(10s), 0);

  const std::vector<uint8_t> bytes = read_bytes(recording);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  const std::vector<int> runs = half_periods(samples);
  figures.half_periods = runs.size();
  if (runs.empty()) return figures;
  long total = 0;
  for (int run : runs) total += run;
  figures.tone = static_cast<double>(total) / static_cast<double>(runs.size());
  for (int run : runs) {
    const double off = std::abs(run - figures.tone);
    if (off > 1.0) ++figures.broken;
    figures.worst = std::max(figures.worst, static_cast<int>(std::ceil(off)));
  }
  std::printf("tone, run %d: %zu half-periods of %.2f samples (%.1f Hz), %zu off by more than one "
              "sample, the worst %d samples off; the slowest second %d fps\n",
              attempt, figures.half_periods, figures.tone, 31200.0 / (2 * figures.tone), figures.broken,
              figures.worst, figures.slowest_fps);
  return figures;
}

TEST(Desktop, ABeepHeldForEightSecondsPlaysWithoutAGap) {
  REQUIRE_DESKTOP_TOOLS();
  REQUIRE_ROM();
  ScratchFolder folder;
  const std::string tape = basic_tape(folder, "beep", "10 BEEP 8,0\n");
  // A machine shared by several builds at once can hold the program off the processor for
  // longer than any sound queue lasts. So up to three runs, the first whole one decides; when
  // none is whole and in each the title fell below 45 pictures a second, the machine could not
  // keep up at all and the test is skipped with the figures. Without the queue's reserve every
  // run breaks dozens of half-periods, however idle the machine.
  ToneFigures figures;
  bool kept_up = false;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    figures = record_beep(folder, tape, attempt);
    kept_up = kept_up || figures.slowest_fps >= 45;
    if (figures.broken == 0 && figures.half_periods > 0) break;
  }
  if ((figures.broken != 0 || figures.half_periods == 0) && !kept_up) GTEST_SKIP() << "the machine is too busy to play sound in real time";
  ASSERT_GT(figures.half_periods, 2u * 255 * 7) << "not eight seconds of middle C";
  EXPECT_EQ(figures.broken, 0u);
  EXPECT_NEAR(31200.0 / (2 * figures.tone), 261.6, 2.0) << "middle C";
}

}  // namespace

#endif
