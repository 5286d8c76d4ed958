// The shell's audio queue: eight one-frame sample buffers and the
// headers through which they travel to the wave device and back.
#pragma once
#include <cstdint>

#include "sound/beeper.h"

inline constexpr int AUDIO_SLOTS = 8;

// Slot states, kept in the header's user word.
inline constexpr uint32_t SLOT_QUEUED = 0;    // prepared and written to the device, not yet played
inline constexpr uint32_t SLOT_RETURNED = 1;  // played and handed back; still prepared
inline constexpr uint32_t SLOT_FRESH = 2;     // never handed to the device since start-up

// The wave header as the queue sees it; a backend maps it onto its platform's own record.
struct AudioHeader {
  int16_t* data;
  uint32_t buffer_length;   // bytes
  uint32_t bytes_recorded;
  uint32_t user;            // slot state; touched only through single atomic loads and stores
  uint32_t flags;
  uint32_t loops;
  AudioHeader* next;
  uint32_t reserved;
};

struct AudioSlot {
  int16_t samples[SAMPLES_PER_FRAME];
  AudioHeader header;
};

struct AudioState {
  AudioSlot slots[AUDIO_SLOTS];
  uint32_t device_open;  // 1 once the host's wave device has been opened
};
