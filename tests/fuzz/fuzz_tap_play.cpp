// Fuzz target: any byte string as a TAP image, played into the ROM's loader.
#include "tape_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tape_harness_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tape_harness_play(false, data, size);
  return 0;
}
