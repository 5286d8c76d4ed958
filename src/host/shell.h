// The platform-neutral host shell: pause state and titles, presentation, pacing, key handling.
#pragma once
#include <cstdint>

void set_paused(int p);
void present();
