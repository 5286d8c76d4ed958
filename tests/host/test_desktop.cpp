// The desktop program as a person uses it: the real SDL2 window on a virtual X display (Xvfb),
// driven with xdotool and photographed with ImageMagick's import. Skipped when those tools or
// the program are missing, except under CI, where that fails.
#if defined(__unix__) && !defined(__APPLE__)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

#include "host/shell.h"
#include "host_fixture.h"
#include "video/renderer.h"

namespace {

using namespace std::chrono_literals;

const std::string PROGRAM = std::string(TOLLVANE_BINARY_DIR) + "/tollvane";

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

// Starts a program with DISPLAY set (when display is not empty); returns its pid.
pid_t spawn(const std::vector<std::string>& args, const std::string& display, int keep_fd = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // a wave device that plays into nothing, in real time
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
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
    stop(program_);
    stop(xvfb_);
  }

  // A fresh X display of its own; false if it did not come up.
  bool start_display() {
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
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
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

  void launch(const std::vector<std::string>& args) {
    std::vector<std::string> full{PROGRAM, "--rom", shared_path("roms/48.rom")};
    full.insert(full.end(), args.begin(), args.end());
    program_ = spawn(full, display_);
  }

  std::string xdotool(const std::string& args) {
    std::string out = run_output("DISPLAY=" + display_ + " xdotool " + args + " 2>/dev/null");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  bool find_window() {
    return wait_until(10s, [&] {
      std::string ids = xdotool("search --name '^tollvane'");
      window_ = ids.substr(0, ids.find('\n'));
      return !window_.empty();
    });
  }

  std::string title() { return xdotool("getwindowname " + window_); }
  const std::string& window() const { return window_; }

  void key(const std::string& name) {
    xdotool("windowfocus --sync " + window_);
    // Held for a few frames: a program that polls the keyboard once a frame must see it.
    xdotool("keydown " + name);
    std::this_thread::sleep_for(400ms);  // below the X server's auto-repeat delay
    xdotool("keyup " + name);
  }

  Picture screenshot() {
    Picture picture;
    std::string ppm = run_output("DISPLAY=" + display_ + " import -window " + window_ + " -depth 8 ppm:- 2>/dev/null");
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
  pid_t program_ = 0;
  std::string display_;
  std::string window_;
};

#define REQUIRE_DESKTOP_TOOLS()                                                                  \
  do {                                                                                           \
    for (const char* tool_ : {"Xvfb", "xdotool", "import", "zmakebas"}) {                        \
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
    return picture.width == 640 && shows(picture, 4, 4, 2) && shows(picture, 40, 40, 6);
  })) << "the program's border and paper never showed";
  EXPECT_EQ(picture.height, 480);
  // The text: character row 10 is framebuffer rows 104-111, columns 5-22 are x 72-215.
  EXPECT_GT(count_colour(picture, 1, 72, 104, 216, 112), 200);
  EXPECT_TRUE(DesktopSession::wait_until(5s, [&] { return session.title().find(" fps)") != std::string::npos; }))
      << session.title();

  session.key("Escape");
  EXPECT_TRUE(DesktopSession::wait_until(3s, [&] { return session.title() == "tollvane (Paused)"; }));

  // Help: the picture on the screen is the help picture, pixel for pixel.
  session.key("F1");
  std::vector<uint8_t> help(76800);
  help_decode(help_image, help_image_size, help.data(), help.size());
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

}  // namespace

#endif
