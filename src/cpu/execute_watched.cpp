// The processor's loop while an address is watched: the plain loop plus a look at pc before
// every instruction.
#include "cpu/execute_slice.h"

void cpu_execute_watched(Machine& m) { execute_slice<true>(m); }
