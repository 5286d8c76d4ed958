// Real-time pacing: frames due per tick, the catch-up limit, the pause titles and the
// once-a-second frame-rate title.
#include <cstring>

#include "shell/shell.h"
#include "host_fixture.h"
#include "machine/paging.h"
#include "machine/scheduler.h"
#include "shell/audio_queue.h"

namespace {

// A program that changes the border colour at every frame interrupt (IM 0 with 0xFF on the bus
// is RST 38h): the main loop is EI; HALT; JR back, the handler INC A; OUT (0xFE),A; EI; RET.
void load_border_counter() {
  const uint8_t main_loop[] = {0xFB, 0x76, 0x18, 0xFC};
  const uint8_t handler[] = {0x3C, 0xD3, 0xFE, 0xFB, 0xC9};
  std::memcpy(machine.memory, main_loop, sizeof main_loop);
  std::memcpy(machine.memory + 0x38, handler, sizeof handler);
}

class Pacing : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_host();
    headless_record().ticks = 1000;
    set_paused(0);  // clock starts at 1000, first title due at 2000
    headless_record().titles.clear();
  }
  uint8_t frames_since(uint8_t start) const { return static_cast<uint8_t>(machine.frame_count - start); }
};

TEST_F(Pacing, PauseTitlesAndClockRestart) {
  set_paused(1);
  EXPECT_EQ(app.shell.paused, 1);
  headless_record().ticks = 5000;
  app.shell.fps_count = 7;
  set_paused(0);
  EXPECT_EQ(app.shell.paused, 0);
  EXPECT_EQ(headless_record().titles, (std::vector<std::string>{"tollvane (Paused)", "tollvane"}));
  EXPECT_EQ(app.shell.last_tick, 5000u);
  EXPECT_EQ(app.shell.next_title_tick, 6000u);
  EXPECT_EQ(app.shell.fps_count, 0);
}

TEST_F(Pacing, TickBeforeAWholeFrameRunsNothing) {
  const uint8_t start = machine.frame_count;
  frame_timer(1019);
  EXPECT_EQ(frames_since(start), 0);
  EXPECT_EQ(app.shell.last_tick, 1000u);
  EXPECT_EQ(app.shell.fps_count, 0);
  EXPECT_EQ(headless_record().presents, 0);
}

TEST_F(Pacing, LateTickRunsEveryDueFrameButRendersOnlyTheFirst) {
  // What the first of three frames draws, from a twin machine.
  load_border_counter();
  const Machine before = machine;
  run_frame(machine, 0, nullptr);
  std::vector<uint8_t> first_picture(machine.video.framebuffer, machine.video.framebuffer + 76800);
  run_frame(machine, 0, nullptr);
  run_frame(machine, 0, nullptr);
  std::vector<uint8_t> third_picture(machine.video.framebuffer, machine.video.framebuffer + 76800);
  ASSERT_NE(first_picture, third_picture) << "the fixture program should change the border";
  machine = before;

  const uint8_t start = machine.frame_count;
  frame_timer(1065);
  EXPECT_EQ(frames_since(start), 3);
  EXPECT_EQ(std::vector<uint8_t>(machine.video.framebuffer, machine.video.framebuffer + 76800),
            first_picture);
  EXPECT_EQ(headless_record().presents, 1);
  EXPECT_EQ(app.shell.fps_count, 1);
  EXPECT_EQ(app.shell.last_tick, 1060u);  // 5 ms carried over
}

TEST_F(Pacing, EveryFrameOfABatchGetsItsOwnSoundWhileSlotsLast) {
  audio_open();
  frame_timer(1200);  // ten frames, eight slots
  std::vector<const AudioHeader*> written;
  for (const HeadlessAudioCall& call : headless_audio_calls())
    if (call.op == HeadlessAudioOp::write) written.push_back(call.header);
  ASSERT_EQ(written.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(written[i], &app.audio.slots[i].header);
  EXPECT_EQ(app.shell.last_tick, 1200u);
}

TEST_F(Pacing, PausedTickDoesNothing) {
  audio_open();
  set_paused(1);
  headless_record().titles.clear();
  const uint8_t start = machine.frame_count;
  frame_timer(3500);
  EXPECT_EQ(frames_since(start), 0);
  EXPECT_EQ(headless_record().presents, 0);
  EXPECT_TRUE(headless_record().titles.empty());
  EXPECT_EQ(headless_audio_queued(), 0u);
  EXPECT_EQ(app.shell.last_tick, 1000u);
}

TEST_F(Pacing, TitleCountsPicturesOncePerSecond) {
  // A tick every 10 ms: a frame and a picture every other tick.
  for (uint32_t now = 1010; now < 2000; now += 10) frame_timer(now);
  EXPECT_TRUE(headless_record().titles.empty());
  frame_timer(2000);
  EXPECT_EQ(headless_record().titles, std::vector<std::string>{"tollvane (50 fps)"});
  EXPECT_EQ(app.shell.next_title_tick, 3000u);
  EXPECT_EQ(app.shell.fps_count, 0);

  // A late tick keeps the rhythm: the next title is still due at 3000, not 3000 + lateness.
  for (uint32_t now = 2010; now < 3000; now += 10) frame_timer(now);
  frame_timer(3004);
  EXPECT_EQ(headless_record().titles.back(), "tollvane (50 fps)");
  EXPECT_EQ(app.shell.next_title_tick, 4000u);
}

TEST_F(Pacing, TitleShowsAtMost99) {
  app.shell.fps_count = 150;
  frame_timer(2000);
  EXPECT_EQ(headless_record().titles, std::vector<std::string>{"tollvane (99 fps)"});
}

TEST_F(Pacing, CatchUpIsLimitedToOneSecondAndTheRestIsForgiven) {
  const uint8_t start = machine.frame_count;
  const uint32_t an_hour_later = 1000 + 3600 * 1000 + 7;
  frame_timer(an_hour_later);
  EXPECT_EQ(frames_since(start), MAX_CATCH_UP_FRAMES);
  EXPECT_EQ(headless_record().presents, 1);
  EXPECT_EQ(app.shell.last_tick, an_hour_later - 7);  // only the part-frame is carried
  // The title rhythm starts again from now instead of firing at every tick for an hour.
  EXPECT_EQ(headless_record().titles.size(), 1u);
  frame_timer(an_hour_later + 13);
  EXPECT_EQ(frames_since(start), MAX_CATCH_UP_FRAMES + 1);
  EXPECT_EQ(headless_record().titles.size(), 1u);

  // Just at the limit everything is still caught up.
  const uint8_t again = machine.frame_count;
  frame_timer(app.shell.last_tick + MAX_CATCH_UP_FRAMES * FRAME_MS);
  EXPECT_EQ(frames_since(again), MAX_CATCH_UP_FRAMES);
}

TEST_F(Pacing, TickStampedBeforeTheClockRestartOwesNothing) {
  const uint8_t start = machine.frame_count;
  frame_timer(995);
  EXPECT_EQ(frames_since(start), 0);
  EXPECT_EQ(app.shell.last_tick, 1000u);
}

TEST_F(Pacing, MillisecondClockWrapping) {
  headless_record().ticks = 0xFFFFFFF0u;
  set_paused(0);  // title due at 0x3D8 after the wrap
  const uint8_t start = machine.frame_count;
  frame_timer(0x14);  // 36 ms later
  EXPECT_EQ(frames_since(start), 1);
  EXPECT_EQ(app.shell.last_tick, 0x00000004u);
  // Compared as plain unsigned numbers the title would be written here at every tick.
  EXPECT_EQ(headless_record().titles, std::vector<std::string>{"tollvane"});
  frame_timer(0x3D8);
  EXPECT_EQ(headless_record().titles.back(), "tollvane (02 fps)");
}

TEST_F(Pacing, StartUpTitleNamesTheRomForAFewSecondsThenTheFrameRate) {
  shell_show_rom("48.rom");
  EXPECT_EQ(headless_record().titles, std::vector<std::string>{"tollvane (48.rom)"});
  // The once-a-second frame-rate titles wait until the ROM's name has been up for its time.
  for (uint32_t now = 1010; now < 1000 + ROM_TITLE_MS; now += 10) frame_timer(now);
  EXPECT_EQ(headless_record().titles.size(), 1u);
  for (uint32_t now = 1000 + ROM_TITLE_MS; now < 2000 + ROM_TITLE_MS; now += 10) frame_timer(now);
  ASSERT_EQ(headless_record().titles.size(), 2u);
  EXPECT_EQ(headless_record().titles[1], "tollvane (50 fps)");

  // A pause ends the ROM's title: the frame rate follows the pause as ever.
  headless_record().titles.clear();
  shell_show_rom("opense.rom");
  set_paused(1);
  set_paused(0);
  frame_timer(app.shell.next_title_tick);
  ASSERT_EQ(headless_record().titles.size(), 4u);
  EXPECT_EQ(headless_record().titles[0], "tollvane (opense.rom)");
  EXPECT_EQ(headless_record().titles[3], "tollvane (01 fps)");  // one present for the late tick

  // Started paused (a screen file), the pause's title stands.
  headless_record().titles.clear();
  set_paused(1);
  shell_show_rom("48.rom");
  EXPECT_EQ(headless_record().titles, std::vector<std::string>{"tollvane (Paused)"});
}

// The 128K's frame is 70,908 T-states of a 3,546,900 Hz clock, 19.9915 ms: a minute of ticks runs
// one frame more than the 48K's 3000 of exactly 20 ms, and the fraction of a millisecond left over
// is carried from tick to tick, never lost or gained.
TEST_F(Pacing, EachModelRunsAtItsOwnFrameRateWithoutDrift) {
  struct Case {
    Model model;
    int frames_in_a_minute;
    const char* title;
  };
  for (const Case& c : {Case{Model::Spectrum48, 3000, "tollvane (50 fps)"},
                        Case{Model::Spectrum128, 3001, "tollvane 128K (50 fps)"}}) {
    clear_host();
    headless_audio_set_backlog(-1);  // no sound device steering the clock
    machine_set_model(machine, c.model);
    headless_record().ticks = 1000;
    set_paused(0);
    int frames = 0;
    for (uint32_t now = 1010; now <= 61000; now += 10) {
      const uint8_t start = machine.frame_count;
      frame_timer(now);
      frames += frames_since(start);
    }
    EXPECT_EQ(frames, c.frames_in_a_minute) << model_name(c.model);
    EXPECT_EQ(headless_record().titles.back(), c.title);
  }
}

}  // namespace
