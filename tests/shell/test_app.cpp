// Start-up, the event loop and shutdown through the headless backend.
#include "shell/host.h"
#include "shell/shell.h"
#include "host_fixture.h"
#include "machine/rom.h"

namespace {

// What the machine looked like at each host call the start-up and shutdown made.
struct Moment {
  // The name of the host call as the headless loop reports it. The other fields are sampled at the
  // moment that call is made.
  std::string call;
  // True when the first ROM_SIZE bytes of memory match the ROM image, which is the case once the
  // machine has been reset.
  bool rom_in_memory;
  // True when all eight keyboard half-rows read 0xFF, so no key is held.
  bool keys_released;
  bool audio_open;
  int32_t paused;
  // Every window title set so far, oldest first, so back() is the current title.
  std::vector<std::string> titles;
};

// The fixture records a Moment at each host call and then runs the program through the headless
// backend.
class App : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_host();
    watch();
  }
  // Installs the hook that snapshots the machine. FilesThatLoadNothingStillStartAResetMachine
  // calls it again after each clear_host.
  void watch() {
    headless_loop().on_call = [this](const std::string& call) {
      moments.push_back({call, std::memcmp(machine.memory, machine.rom, ROM_SIZE) == 0,
                         std::all_of(machine.key_matrix, machine.key_matrix + 8,
                                     [](uint8_t row) { return row == 0xFF; }),
                         headless_audio_is_open(), app.shell.paused, headless_record().titles});
    };
    // The headless clock starts at 5000 ms, so the ticks the tests queue (5010, 5020 and so on)
    // count from there.
    headless_record().ticks = 5000;
  }
  // Inserts the program name as argv[0]. The char pointers point into args, which lives until
  // headless_run returns.
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "tollvane");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    return headless_run(static_cast<int>(argv.size()), argv.data());
  }
  // Returns the first moment recorded for that call. If there is none, the test fails and a
  // default Moment is appended, so the caller still gets a reference to read.
  const Moment& at(const std::string& call) {
    for (const Moment& m : moments)
      if (m.call == call) return m;
    ADD_FAILURE() << "no host call " << call;
    return moments.emplace_back();
  }
  std::vector<Moment> moments;
};

TEST_F(App, StartsUpInOrderRunsTheLoopAndShutsDownInOrder) {
  REQUIRE_ROM();
  headless_queue_tick(5010);
  headless_queue_tick(5020);  // one frame due
  // Runs between messages, after the 5020 tick, and checks that exactly one frame has been
  // presented by then.
  headless_queue_call([] { EXPECT_EQ(headless_record().presents, 1); });
  headless_queue_message(ShellMessage::close);
  headless_queue_tick(5040);  // never reached: closing ends the loop at once

  EXPECT_EQ(run({}), 0);

  std::vector<std::string> calls;
  for (const Moment& m : moments) calls.push_back(m.call);
  EXPECT_EQ(calls, (std::vector<std::string>{"window_create", "timer_start", "post_quit", "window_destroy"}));
  EXPECT_EQ(headless_loop().window_title, "tollvane");
  EXPECT_EQ(headless_loop().client_width, 640);
  EXPECT_EQ(headless_loop().client_height, 480);
  EXPECT_EQ(headless_loop().timer_id, 4919u);
  EXPECT_EQ(headless_loop().timer_period_ms, 10u);

  // The window is created before the reset, so memory does not yet hold the ROM.
  EXPECT_FALSE(at("window_create").rom_in_memory);
  const Moment& timer = at("timer_start");
  EXPECT_TRUE(timer.rom_in_memory) << "reset before the timer runs";
  EXPECT_TRUE(timer.audio_open);
  EXPECT_EQ(timer.paused, 0);
  EXPECT_EQ(timer.titles, std::vector<std::string>{"tollvane"});
  EXPECT_FALSE(at("window_destroy").audio_open) << "the wave device closes before the window";

  // The two ticks, the queued call and the close make four pumped items. The 5040 tick is never
  // pumped.
  EXPECT_EQ(headless_loop().messages_pumped, 4);
  // The last tick handled is 5020; the 5040 tick never ran.
  EXPECT_EQ(app.shell.last_tick, 5020u);
  EXPECT_TRUE(headless_record().errors.empty());
}

TEST_F(App, F10EndsTheLoopAndLeavesTheRestUnread) {
  REQUIRE_ROM();
  headless_queue_message(ShellMessage::key_down, VK_CODE_F10);
  headless_queue_message(ShellMessage::key_down, 'A');
  EXPECT_EQ(run({}), 0);
  // Only F10 was pumped. The 'A' after it never reached the key matrix, so half-row 1 still reads
  // 0xFF.
  EXPECT_EQ(headless_loop().messages_pumped, 1);
  EXPECT_EQ(machine.key_matrix[1], 0xFF);
  EXPECT_TRUE(headless_loop().window_destroyed);
}

TEST_F(App, ScreenFileAtStartUpStaysOnShowOverAResetMachine) {
  REQUIRE_ROM();
  ScratchFolder folder;
  write_bytes(folder.file("picture.scr"), screen_file(0xAA, 0x47));
  headless_queue_message(ShellMessage::paint);
  headless_queue_tick(6000);
  EXPECT_EQ(run({folder.file("picture.scr")}), 0);

  const Moment& timer = at("timer_start");
  EXPECT_TRUE(timer.rom_in_memory);
  EXPECT_TRUE(timer.keys_released);
  // Loading a screen file leaves the machine paused, so the frame timer cannot overwrite the
  // picture.
  EXPECT_EQ(timer.paused, 1);
  EXPECT_EQ(timer.titles.back(), "tollvane (Paused)");
  EXPECT_TRUE(timer.audio_open);
  // 0x4000 is the first pixel byte and 0x5800 the first attribute byte. Both keep the file's
  // values over the reset machine.
  EXPECT_EQ(machine.memory[0x4000], 0xAA);
  EXPECT_EQ(machine.memory[0x5800], 0x47);
  EXPECT_EQ(app.shell.paused, 1) << "the tick must not have run the machine over the picture";
  EXPECT_EQ(headless_record().presents, 2);  // the screen loader's, then the paint's
}

TEST_F(App, FilesThatLoadNothingStillStartAResetMachine) {
  REQUIRE_ROM();
  struct Case {
    std::string file;
    std::string error;
  };
  for (const Case& c : {Case{"missing.z80", "cannot open snapshot file"},
                        Case{"missing.scr", "cannot open screen file"},
                        Case{"notes.txt", "unsupported file type"}, Case{"a", "unknown file type"}}) {
    // Each case rebuilds the host state and the hook and clears moments, so at() finds this run's
    // timer_start.
    clear_host();
    watch();
    moments.clear();
    EXPECT_EQ(run({c.file}), 0);
    EXPECT_EQ(headless_record().errors, std::vector<std::string>{c.error});
    const Moment& timer = at("timer_start");
    EXPECT_TRUE(timer.rom_in_memory) << c.file;
    EXPECT_TRUE(timer.keys_released) << c.file;
    EXPECT_EQ(timer.paused, 0) << c.file;
    // The title reads Loading during start-up and returns to the plain title once the load has
    // failed.
    EXPECT_EQ(timer.titles.front(), "tollvane (Loading)");
    EXPECT_EQ(timer.titles.back(), "tollvane");
  }
}

TEST_F(App, StepsReturnAtOnceAndLeaveTheLoopToTheCaller) {
  // A browser gives no loop to wait in: start-up must come back with the machine running and
  // every queued message still waiting, and ticks must advance it only when the caller says.
  REQUIRE_ROM();
  headless_queue_message(ShellMessage::key_down, VK_CODE_F10);
  char name[] = "tollvane";
  char* argv[] = {name};
  // Only the program name is passed. app_start returns without pumping the queued F10.
  ASSERT_TRUE(app_start(1, argv));
  EXPECT_TRUE(app_running());
  EXPECT_EQ(headless_loop().messages_pumped, 0);
  EXPECT_TRUE(headless_audio_is_open());

  const uint8_t frames = machine.frame_count;
  // The clock started at 5000, so 5040 ms is 40 ms of time, which makes two frames. The difference
  // is taken as uint8_t so it stays right if frame_count wraps.
  frame_timer(5040);
  EXPECT_EQ(static_cast<uint8_t>(machine.frame_count - frames), 2);
  EXPECT_EQ(headless_record().presents, 1);

  // F10 is sent straight to window_proc rather than pumped. It stops the app, but shutting down is
  // left to the caller.
  window_proc(ShellMessage::key_down, VK_CODE_F10);
  EXPECT_FALSE(app_running());
  app_shutdown();
  EXPECT_FALSE(headless_audio_is_open());
  EXPECT_TRUE(headless_loop().window_destroyed);
}

TEST_F(App, NoWindowNoProgram) {
  // Window creation fails, so start-up returns a non-zero code before it starts the timer, pumps
  // any message or touches the wave device.
  headless_loop().fail_window = true;
  headless_queue_tick(5020);
  EXPECT_NE(run({}), 0);
  EXPECT_FALSE(headless_loop().timer_started);
  EXPECT_EQ(headless_loop().messages_pumped, 0);
  EXPECT_TRUE(headless_audio_calls().empty());
}

}  // namespace
