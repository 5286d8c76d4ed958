// The Win32 wave device: the default waveform output at 31200 Hz, mono, 16-bit, fed with the
// audio queue's one-frame buffers through one real WAVEHDR per slot. The device is held paused
// until a reserve of three buffers is queued behind the first, so that the timer's uneven ticks
// do not leave it without the next buffer in the first seconds.
#include "platform/win32/win32.h"  // <windows.h> first: the multimedia header builds on it

#include <mmsystem.h>


#include "shell/host.h"
#include "shell/shell_state.h"
#include "shell/audio_state.h"

namespace {

constexpr WORD SAMPLE_BYTES = sizeof(int16_t);
constexpr int RESERVE_BUFFERS = 3;
constexpr WAVEFORMATEX WAVE_FORMAT{WAVE_FORMAT_PCM, 1, SAMPLE_RATE, SAMPLE_RATE * SAMPLE_BYTES,
                                   SAMPLE_BYTES, 16, 0};

struct WaveDevice {
  HWAVEOUT handle = nullptr;
  // Set before the device opens and never changed after: the device's thread reads it.
  HostAudioDone done = nullptr;
  // Slot i's header as the device sees it. Its user word carries the queue's own header, so
  // that the completion finds the slot whose state word it must set.
  WAVEHDR headers[AUDIO_SLOTS] = {};
  int written = 0;     // buffers written since the device was opened, up to the reserve
  bool held = false;   // paused while the reserve fills
};

WaveDevice wave;

WAVEHDR* device_header(const AudioHeader* header) {
  for (int i = 0; i < AUDIO_SLOTS; ++i) {
    if (&app.audio.slots[i].header == header) return &wave.headers[i];
  }
  return nullptr;
}

// Runs on a thread of the system's own. It hands the finished buffer back and does nothing
// else: calling the wave functions from here may deadlock the device. Open and close
// notifications carry no header.
void CALLBACK wave_done(HWAVEOUT, UINT, DWORD_PTR, DWORD_PTR first, DWORD_PTR) {
  if (!first) return;
  wave.done(reinterpret_cast<AudioHeader*>(reinterpret_cast<WAVEHDR*>(first)->dwUser));
}

}  // namespace

bool host_audio_open(HostAudioDone done) {
  wave.done = done;
  const MMRESULT result = waveOutOpen(&wave.handle, WAVE_MAPPER, &WAVE_FORMAT,
                                      reinterpret_cast<DWORD_PTR>(wave_done), 0, CALLBACK_FUNCTION);
  if (result != MMSYSERR_NOERROR) wave.handle = nullptr;
  wave.written = 0;
  wave.held = false;
  return wave.handle != nullptr;
}

void host_audio_prepare(AudioHeader* header) {
  WAVEHDR* device = device_header(header);
  if (!wave.handle || !device) return;
  // The queue only prepares a header that the device does not hold, so it is rewritten whole.
  *device = WAVEHDR{};
  device->lpData = reinterpret_cast<LPSTR>(header->data);
  device->dwBufferLength = header->buffer_length;
  device->dwBytesRecorded = header->bytes_recorded;
  device->dwUser = reinterpret_cast<DWORD_PTR>(header);
  device->dwFlags = header->flags;
  device->dwLoops = header->loops;
  waveOutPrepareHeader(wave.handle, device, sizeof(WAVEHDR));
}

// waveOut cannot tell: a buffer comes back once the system's mixer has copied it, long before it
// is heard, and the play position follows the copying too. The pacing then keeps to the timer.
int32_t host_audio_backlog() { return -1; }

void host_audio_write(AudioHeader* header) {
  WAVEHDR* device = device_header(header);
  if (!wave.handle || !device) return;
  // The first buffer: hold the device until the reserve is queued behind it.
  if (wave.written == 0) {
    waveOutPause(wave.handle);
    wave.held = true;
  }
  if (wave.written < RESERVE_BUFFERS) ++wave.written;
  waveOutWrite(wave.handle, device, sizeof(WAVEHDR));
  if (wave.held && wave.written >= RESERVE_BUFFERS) {
    waveOutRestart(wave.handle);
    wave.held = false;
  }
}

void host_audio_unprepare(AudioHeader* header) {
  WAVEHDR* device = device_header(header);
  if (wave.handle && device) waveOutUnprepareHeader(wave.handle, device, sizeof(WAVEHDR));
}

// Buffers still queued are neither reset nor unprepared: the process ends right after.
void host_audio_close() {
  if (!wave.handle) return;
  waveOutClose(wave.handle);
  wave.handle = nullptr;
}
