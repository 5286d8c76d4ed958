// The machine-state block itself.
#include "machine/state.h"

MachineState machine;

void machine_state_clear() { machine = MachineState{}; }
